# Compares what Blender made of each file (blender_import.py's JSON) with
# what `sym2asc --info --json` says the input holds: every object's name,
# vertex and face counts, and its bounding box as Blender should place it.
#
# Blender's importers put Y-up formats (OBJ, glTF, GLB) Z up, (x, y, z) ->
# (x, -z, y), and take PLY and STL as they are. With --up, sym2asc turned
# the data first (glTF by its root node): the data's up axis to +Y (OBJ,
# glTF, GLB) or +Z (PLY, STL), so that it ends along Blender's Z, which is
# checked on its own too.
#   blender_check.py MANIFEST BLENDER_JSON
# MANIFEST: a line per file: path, info JSON of its input, "object" or
# "file" (a mesh per object, or one of all the file's objects), the axis
# --up turns the data's up axis to (both readers.txt's), "each" or
# "single", --up given ("-" for none), the data's own up axis.
import json
import sys


def turn(up, target, p):
    x, y, z = p
    if target == "y" and up == "z":
        return (x, z, -y)
    if target == "y" and up == "x":
        return (-y, x, z)
    if target == "z" and up == "y":
        return (x, -z, y)
    if target == "z" and up == "x":
        return (-z, y, x)
    return p


def placed(up_to, up, box):
    """The box as Blender places the file's data."""
    y_up = up_to == "y"
    corners = [(a, b, c) for a in (box["min"][0], box["max"][0]) for b in (box["min"][1], box["max"][1])
               for c in (box["min"][2], box["max"][2])]
    if up != "-":
        corners = [turn(up, "y" if y_up else "z", p) for p in corners]
    if y_up:
        corners = [(x, -z, y) for x, y, z in corners]
    return {"min": [min(p[i] for p in corners) for i in range(3)],
            "max": [max(p[i] for p in corners) for i in range(3)]}


def union(boxes):
    return {"min": [min(b["min"][i] for b in boxes) for i in range(3)],
            "max": [max(b["max"][i] for b in boxes) for i in range(3)]}


def close(a, b):
    return all(abs(x - y) <= 1e-5 * max(1.0, abs(x)) for x, y in zip(a, b))


failures = []
blender = json.load(open(sys.argv[2]))
checked = 0
for line in open(sys.argv[1]):
    if not line.strip():
        continue
    path, info_path, meshes_of, up_to, mode, up, data_up = line.split()
    objects = [o for f in json.load(open(info_path))["files"] for o in f["objects"] if o["type"] == "POLYHEDRON"]
    got = blender.get(path, {"error": "not imported"})
    if "error" in got:
        failures.append(f"{path}: Blender refused it: {got['error']}")
        continue
    meshes = got["meshes"]
    if mode == "single" and meshes_of == "file":
        # one mesh of every object, named after the file
        stem = path.rsplit("/", 1)[1].rsplit(".", 1)[0]
        want = [{"name": stem, "vertices": sum(o["vertices"]["listed"] for o in objects),
                 "faces": sum(o["faces"]["listed"] for o in objects), "bbox": union([o["bbox"] for o in objects])}]
    else:
        want = [{"name": o["name"], "vertices": o["vertices"]["listed"], "faces": o["faces"]["listed"],
                 "bbox": o["bbox"]} for o in objects]
        if mode == "each":
            stem = path.rsplit("/", 1)[1].rsplit(".", 1)[0]
            want = [w for w in want if w["name"] == stem]
    by_name = {m["name"]: m for m in meshes}
    if len(meshes) != len(want):
        failures.append(f"{path}: Blender made {len(meshes)} meshes, not {len(want)}")
        continue
    for w in want:
        m = by_name.get(w["name"])
        if m is None:
            failures.append(f"{path}: no mesh named {w['name']!r} among {sorted(by_name)}")
            continue
        if (m["vertices"], m["faces"]) != (w["vertices"], w["faces"]):
            failures.append(f"{path} {w['name']}: {m['vertices']} vertices, {m['faces']} faces in Blender, "
                            f"--info says {w['vertices']}, {w['faces']}")
        box = placed(up_to, up, w["bbox"])
        if not (close(m["bbox"]["min"], box["min"]) and close(m["bbox"]["max"], box["max"])):
            failures.append(f"{path} {w['name']}: Blender's box {m['bbox']}, expected {box}")
        if up == data_up:
            axis = "xyz".index(data_up)
            tall = w["bbox"]["max"][axis] - w["bbox"]["min"][axis]
            if abs((m["bbox"]["max"][2] - m["bbox"]["min"][2]) - tall) > 1e-5 * max(1.0, tall):
                failures.append(f"{path} {w['name']}: the data's up axis ({data_up}) is not along Blender's Z")
        checked += 1

for f in failures:
    print("FAIL:", f)
print(f"{checked} meshes checked in Blender, {len(failures)} failures")
sys.exit(1 if failures or checked == 0 else 0)
