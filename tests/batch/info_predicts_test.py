"""--info predicts the conversion: for every object the conversion writes,
the faces --info --json counts as out of range are the faces the conversion
leaves out, and the objects it names as lost are the ones the conversion's
log names. Over the examples, the fixtures, a fuzz corpus when given, and
inputs made here by breaking those at random (seeded, so a failure
repeats).

  python3 info_predicts_test.py SYM2ASC WORKDIR DIR... [--corpus DIR]
"""
import json
import os
import random
import shutil
import subprocess
import sys

HAND_MADE = {
    # A face of four vertices: its list runs on over "B", which is lost.
    "swallows.sym": """(define-body :name "A" :body POLYHEDRON
:description (:vertices 4 :faces 2)
:numbered-vertices ((1 0 0 0) (2 1 0 0) (3 1 1 0) (4 0 1 0))
:numbered-faces-by-vertex ((1 1 2 3 4) (2 1 3 4)))
(define-body :name "B" :body POLYHEDRON
:description (:vertices 3 :faces 1)
:numbered-vertices ((1 0 0 0) (2 1 0 0) (3 1 1 0))
:numbered-faces-by-vertex ((1 1 2 3)))
(define-body :name "C" :body POLYHEDRON
:description (:vertices 3 :faces 1)
:numbered-vertices ((1 0 0 0) (2 1 0 0) (3 1 1 0))
:numbered-faces-by-vertex ((1 1 2 3)))
""",
    # Indices past the vertices.
    "outside.sym": """(define-body :name "D" :body POLYHEDRON
:description (:vertices 3 :faces 3)
:numbered-vertices ((1 0 0 0) (2 1 0 0) (3 1 1 0))
:numbered-faces-by-vertex ((1 1 2 3) (2 1 2 9) (3 0 1 2)))
""",
}


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def breaks(text, rng):
    """`text` broken in one to three places: a word doubled or dropped, a
    number made large or zero, a name put inside a list, the end cut."""
    words = text.split(" ")
    for _ in range(rng.randint(1, 3)):
        if len(words) < 2:
            break
        k = rng.randrange(len(words))
        op = rng.randrange(6)
        if op == 0:
            words.insert(k, words[k])
        elif op == 1:
            del words[k]
        elif op == 2:
            words[k] = words[k].replace("1", "99", 1)
        elif op == 3:
            words[k] = words[k].replace("2", "0", 1)
        elif op == 4:
            words.insert(k, ':name "LOST-%d"' % k)
        else:
            words = words[:k]
    return " ".join(words)


def lost_text(objects):
    s = "%d %s read as entries of its lists and lost: " % (len(objects), "object" if len(objects) == 1 else "objects")
    return s + ", ".join('"%s" (line %d)' % (o["name"], o["line"]) for o in objects)


def check(sym2asc, path, work):
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    log = os.path.join(work, "run.log")
    if os.path.exists(log):
        os.remove(log)
    info = subprocess.run([sym2asc, "--info", "--json", path], capture_output=True)
    doc = json.loads(info.stdout.decode("utf-8"))
    subprocess.run([sym2asc, "-q", "-t", "obj", "-o", out, "--log", log, path], capture_output=True)
    predicted = {}
    for o in doc["files"][0]["objects"]:
        if o["type"] != "POLYHEDRON":
            continue
        probs = {p["kind"]: p for p in o["problems"]}
        faces = probs.get("face-out-of-range", {}).get("count", 0)
        lost = probs.get("objects-lost", {}).get("objects", [])
        predicted.setdefault((o["line"], o["name"]), []).append((faces, lost_text(lost) if lost else None))
    compared = [0, 0]  # objects, of them with faces left out or objects lost
    with open(log, encoding="utf-8") as f:
        for line in f:
            rec = json.loads(line)
            if rec.get("status") not in ("written", "renamed"):
                continue
            warnings = {w["kind"]: w for w in rec.get("warnings", [])}
            told = (warnings.get("faces-left-out", {}).get("count", 0),
                    warnings.get("objects-lost", {}).get("detail"))
            key = (rec.get("line", 0), rec["name"])
            if not predicted.get(key):
                fail("%s: %s written but not in --info" % (path, key))
            want = predicted[key].pop(0)
            if want != told:
                fail("%s: %s: --info predicts %s, the conversion told %s" % (path, key, want, told))
            compared[0] += 1
            compared[1] += want != (0, None)
    return compared


def main():
    args = sys.argv[1:]
    sym2asc, work = os.path.abspath(args[0]), args[1]
    dirs, corpus = [], None
    rest = args[2:]
    while rest:
        if rest[0] == "--corpus":
            corpus = rest[1]
            rest = rest[2:]
        else:
            dirs.append(rest.pop(0))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "in"))
    inputs = []
    for name, text in HAND_MADE.items():
        p = os.path.join(work, "in", name)
        with open(p, "w") as f:
            f.write(text)
        inputs.append(p)
    seeds = []
    for d in dirs:
        for name in sorted(os.listdir(d)):
            if name.endswith(".sym"):
                seeds.append(os.path.join(d, name))
    inputs += seeds
    rng = random.Random(39)
    texts = [open(p, encoding="latin-1").read() for p in seeds] + list(HAND_MADE.values())
    for k in range(200):
        p = os.path.join(work, "in", "broken%03d.sym" % k)
        with open(p, "w", encoding="latin-1") as f:
            f.write(breaks(rng.choice(texts), rng))
        inputs.append(p)
    if corpus and os.path.isdir(corpus):
        inputs += [os.path.join(corpus, n) for n in sorted(os.listdir(corpus))]
    compared, losing = 0, 0
    for p in inputs:
        c = check(sym2asc, p, work)
        compared += c[0]
        losing += c[1]
        if os.path.basename(p) in HAND_MADE and c[1] == 0:
            fail("%s: nothing lost was told" % p)
    # Enough of what is compared was seen at all.
    if losing < 20:
        fail("only %d objects with faces left out or objects lost" % losing)
    print("%d objects of %d inputs (%d losing faces or objects): --info predicted each" % (compared, len(inputs), losing))
    shutil.rmtree(work, ignore_errors=True)


main()
