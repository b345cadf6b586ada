#include "batch/options.hpp"

#include <getopt.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "convert/files/placement.hpp"
#include "convert/formats/format_table.hpp"

namespace tarvolen {

const char* const kBatchUsage =
    "usage: sym2asc [-fnqhV] [-t FORMAT] [-s NAME] [-o DIR] [--by-file] [--size N] [-j N] [--keep-partial]\n"
    "               [--exact-numbers] [--up AXIS] [--view AZ,EL] [--log FILE] [--quiet-renames] FILE...\n"
    "       sym2asc --info [--json] FILE...\n"
    "       sym2asc --catalog DIR [--size N] [-j N] [--up AXIS] [--view AZ,EL] [-q] FILE...";

// The help after the usage lines.
const char* const kHelpText =
    "\n"
    "Converts Symbolics geometry files into 3D Studio ASCII scene files (.asc), or\n"
    "into %KINDS%.\n"
    "Every POLYHEDRON body becomes one mesh, written as a file named after the\n"
    "object (\"BOX\" -> BOX.asc). FILE - reads standard input.\n"
    "\n"
    "  -t, --format FORMAT    the files' format (default asc):\n"
    "%FORMATS%"
    "                         Coordinates are copied as they stand (but see --up); a\n"
    "                         face naming a vertex outside its object is left out,\n"
    "                         with a warning.\n"
    "  -s, --single NAME      write every object of every FILE into NAME (no .asc added;\n"
    "                         its extension picks the format when -t is not given);\n"
    "                         - writes to standard output\n"
    "  -o, --output-dir DIR   write the files into DIR (made if missing), and a\n"
    "                         relative --single NAME too\n"
    "      --by-file          put each FILE's objects in a folder of its own, named\n"
    "                         after FILE without its extension (a/b.sym -> DIR/a/b/),\n"
    "                         numbering names per FILE: any split of the FILEs into\n"
    "                         runs gives the same tree\n"
    "  -f, --force            replace output files that exist (never done without it)\n"
    "  -n, --no-clobber       keep output files that exist and skip their objects\n"
    "                         quietly (a re-run converts only what is missing)\n"
    "      --up x|y|z         the axis that points up in the data, so that every output\n"
    "                         shows it up: pictures and the catalogue draw it upwards\n"
    "                         (without --up: z); glTF and GLB get a root node turning\n"
    "                         it to +Y; OBJ's vertices are turned to +Y, PLY's and\n"
    "                         STL's to +Z (a quarter turn: exact). Without --up these\n"
    "                         hold the data as they are. .asc files always do.\n"
    "      --size N           a picture's side in pixels, 16 to 8192 (default 512): a\n"
    "                         picture is seen from (+1,-1,+1) with Z up, flat-shaded,\n"
    "                         on a transparent background; -s NAME.png holds every\n"
    "                         object of every FILE in one picture\n"
    "      --view AZ,EL       see pictures from another side: the viewer's direction in\n"
    "                         degrees around the up axis from +X towards +Y (AZ) and\n"
    "                         above the ground (EL, -90 to 90); the default side is\n"
    "                         -45,35.26\n"
    "  -j, --jobs N           draw pictures on N threads, 1 to 256 (default: every\n"
    "                         core this process may use): -t png and --catalog draw\n"
    "                         N objects at once, -s NAME.png deals its picture out\n"
    "                         in bands; the pictures are the same whatever N\n"
    "      --keep-partial     keep an object that an input cut short, as far as it was\n"
    "                         read (else its file is not kept, and a single file keeps\n"
    "                         only the whole objects)\n"
    "  -q, --quiet            print nothing but errors\n"
    "      --quiet-renames    count renamed objects without a warning for each\n"
    "      --log FILE         append a JSON line for every object (written, renamed,\n"
    "                         kept, skipped or failed, and why) and every FILE (its\n"
    "                         problems) as the run goes, and the summary last\n"
    "  -i, --info             write nothing: tell what each FILE holds, body by body\n"
    "                         (name, type, line; a POLYHEDRON's vertices and faces as\n"
    "                         listed, bounding box and problems), with totals\n"
    "      --json             the --info report as one JSON document\n"
    "      --catalog DIR      write DIR/index.html, a page with a card per object\n"
    "                         (picture, name, counts, bounding box, problems),\n"
    "                         its pictures in DIR/pictures/ and the --info --json\n"
    "                         document as DIR/info.json; DIR is made if missing\n"
    "      --exact-numbers    format every number through its value (slower; the\n"
    "                         same text: for checking the fast path)\n"
    "      --list-formats     list the formats' names, one a line, and exit\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "A file's name comes from the run alone: the object's name, with '/', '\\', ':'\n"
    "and control characters as '_', '_' before an empty name or one beginning with\n"
    "'.', cut to fit 255 bytes; NAME-2, NAME-3, ... when an earlier object of the run\n"
    "had the name. What exists decides only whether it is skipped, kept (-n) or\n"
    "replaced (-f). Each file appears under its name only once complete. Each\n"
    "converted object is reported on standard output (a.sym: \"BOX\" -> BOX.asc);\n"
    "errors, warnings, a summary and, on a terminal, a progress line go to standard\n"
    "error. An object whose file cannot be made is skipped and the run goes on. No\n"
    "output is ever written over one of the FILEs.\n"
    "\n"
    "Exit status: 0 every object of every FILE written, 1 anything skipped or failed\n"
    "(reported on stderr), 2 a usage error.\n";

const std::string& BatchHelp() {
  static const std::string help = [] {
    std::string table = "     FORMAT     stores                          memory        opened by\n";
    char line[160];
    for (const FormatInfo& f : Formats()) {
      std::snprintf(line, sizeof line, "     %-10s %-31s %-13s %s\n", f.name, f.stores, f.memory, f.opened_by);
      table += line;
    }
    std::string text = std::string(kBatchUsage) + "\n" + kHelpText;
    text.replace(text.find("%FORMATS%"), 9, table);
    text.replace(text.find("%KINDS%"), 7, FormatKinds(" or "));
    return text;
  }();
  return help;
}

namespace {

// "a, b, c" with `last_joiner` before the last ("a, b or c").
std::string Joined(const std::vector<std::string>& words, const char* last_joiner) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i)
    text += (i == 0 ? "" : i + 1 == words.size() ? last_joiner : ", ") + words[i];
  return text;
}

}  // namespace

std::string FormatKinds(const char* last_joiner) {
  std::vector<std::string> kinds;
  for (const FormatInfo& f : Formats().subspan(1))
    if (std::find(kinds.begin(), kinds.end(), f.kind) == kinds.end()) kinds.push_back(f.kind);
  return Joined(kinds, last_joiner);
}

std::string FormatNames(const char* last_joiner) {
  std::vector<std::string> names;
  for (const FormatInfo& f : Formats()) names.push_back(f.name);
  return Joined(names, last_joiner);
}

namespace {

enum LongOnly {
  kExactNumbers = 256,
  kKeepPartial,
  kJson,
  kSize,
  kCatalog,
  kByFile,
  kListFormats,
  kLog,
  kQuietRenames,
  kUp,
  kView
};

// --view AZ,EL: two numbers in degrees, the elevation within -90..90, into
// `frame`; false when the text is not that.
bool ParseView(const char* text, PictureFrame& frame) {
  char* end = nullptr;
  errno = 0;
  const double az = std::strtod(text, &end);
  double el = NAN;
  if (end != text && *end == ',') {
    const char* rest = end + 1;
    el = std::strtod(rest, &end);
    if (end == rest || *end != '\0') el = NAN;
  }
  if (errno != 0 || !std::isfinite(az) || !(el >= -90 && el <= 90)) return false;
  frame.turned = true;
  frame.azimuth = az;
  frame.elevation = el;
  return true;
}

// The format a --single NAME's extension names (any case); false for none.
bool FormatOfName(const std::string& name, MeshFormat& format) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
  const FormatInfo* f = FormatOfExtension(std::string_view(name).substr(dot));
  if (f) format = f->format;
  return f != nullptr;
}

const option kLongOptions[] = {
    {"single", required_argument, nullptr, 's'},
    {"output-dir", required_argument, nullptr, 'o'},
    {"by-file", no_argument, nullptr, kByFile},
    {"force", no_argument, nullptr, 'f'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"keep-partial", no_argument, nullptr, kKeepPartial},
    {"info", no_argument, nullptr, 'i'},
    {"json", no_argument, nullptr, kJson},
    {"size", required_argument, nullptr, kSize},
    {"jobs", required_argument, nullptr, 'j'},
    {"catalog", required_argument, nullptr, kCatalog},
    {"quiet", no_argument, nullptr, 'q'},
    {"quiet-renames", no_argument, nullptr, kQuietRenames},
    {"log", required_argument, nullptr, kLog},
    {"up", required_argument, nullptr, kUp},
    {"view", required_argument, nullptr, kView},
    {"exact-numbers", no_argument, nullptr, kExactNumbers},
    {"format", required_argument, nullptr, 't'},
    {"help", no_argument, nullptr, 'h'},
    {"list-formats", no_argument, nullptr, kListFormats},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The threads that draw each picture: -j as given, else the cores this
// process may run on.
int PictureThreads(const BatchOptions& o) {
  if (o.jobs > 0) return o.jobs;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// What is wrong with the options taken together, or "" when nothing is.
// Sets the format from a --single NAME's extension when -t is not given.
std::string CombinationError(BatchOptions& o, const std::string& format_arg, bool has_size) {
  if (o.files.empty()) return "no input file";
  if (o.force && o.no_clobber) return "--force and --no-clobber exclude each other";
  if (o.json && !o.info) return "--json goes with --info";
  if (o.info && (o.has_single || !o.settings.output_dir.empty() || !format_arg.empty() || o.force || o.no_clobber ||
                 o.settings.keep_partial || o.settings.exact_numbers || o.by_file))
    return "--info writes nothing: it takes no -s, -o, -t, -f, -n, --by-file, --keep-partial or --exact-numbers";
  if (o.has_catalog && (o.info || o.has_single))
    return "--catalog links each card to its object's own file: it takes no --info or -s";
  // With -t or -o the FILEs are converted as they are catalogued.
  o.catalog_only = o.has_catalog && format_arg.empty() && o.settings.output_dir.empty();
  if (o.catalog_only && (o.force || o.no_clobber || o.settings.keep_partial || o.settings.exact_numbers || o.by_file || o.has_log ||
                         o.quiet_renames))
    return "--catalog alone writes only the catalogue: -f, -n, --by-file, --keep-partial, --exact-numbers, --log "
           "and --quiet-renames go with -t or -o (a conversion that catalogues)";
  if (o.by_file && o.has_single) return "--by-file makes a folder per FILE: it takes no -s";
  if (o.by_file)
    for (const std::string& f : o.files)
      if (std::string folder; !FolderOfFile(f, folder))
        return "--by-file: '" + f + "' names a folder outside the output directory ('..')";
  // The single file's extension picks the format, and must not contradict -t.
  if (MeshFormat named; o.has_single && FormatOfName(o.single, named)) {
    if (format_arg.empty()) {
      o.settings.format = named;
    } else if (std::string(MeshExtension(named)) != MeshExtension(o.settings.format)) {
      return "--format " + format_arg + " writes " + MeshExtension(o.settings.format) + " files, but --single " + o.single +
             " names a " + MeshExtension(named) + " file";
    }
  }
  if (has_size && !o.has_catalog && o.settings.format != MeshFormat::Png)
    return "--size goes with -t png or --catalog";
  if (o.jobs > 0 && !o.has_catalog && o.settings.format != MeshFormat::Png) return "--jobs goes with -t png or --catalog";
  if (o.settings.picture.up >= 0 && !o.has_catalog && o.settings.format == MeshFormat::Asc)
    return "--up goes with -t (every format but asc, whose files keep the coordinates as they stand) or --catalog";
  if (o.settings.picture.frame.turned && !o.has_catalog && o.settings.format != MeshFormat::Png)
    return "--view goes with -t png or --catalog";
  if (o.info && (o.has_log || o.quiet_renames)) return "--log and --quiet-renames go with a conversion, not --info";
  return "";
}

}  // namespace

BatchOptions ParseBatchOptions(const std::vector<std::string>& args) {
  BatchOptions o;
  // getopt_long wants a writable argv; it permutes the FILEs to the end.
  std::vector<std::unique_ptr<char[]>> store;
  std::vector<char*> argv;
  auto keep = [&](const std::string& s) {
    store.emplace_back(new char[s.size() + 1]);
    s.copy(store.back().get(), s.size());
    store.back()[s.size()] = '\0';
    argv.push_back(store.back().get());
  };
  keep("sym2asc");
  for (const std::string& a : args) keep(a);
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;

  auto usage_error = [&](std::string what) {
    o.action = BatchOptions::UsageError;
    o.error = std::move(what);
    return o;
  };
  std::string format_arg;  // -t as given, when given
  bool has_size = false;
  optind = 0;  // start afresh (GNU: also re-reads the environment)
  opterr = 0;  // the messages are ours
  for (;;) {
    const int c = getopt_long(argc, argv.data(), ":s:o:t:j:fnqihV", kLongOptions, nullptr);
    if (c == -1) break;
    const std::string arg = argv[optind - 1] ? argv[optind - 1] : "";
    switch (c) {
      case 's':
        if (*optarg == '\0') return usage_error("--single needs a file name");
        o.single = optarg;
        o.has_single = true;
        break;
      case 'o':
        if (*optarg == '\0') return usage_error("--output-dir needs a directory");
        o.settings.output_dir = optarg;
        break;
      case 't':
        if (!ParseMeshFormat(optarg, o.settings.format))
          return usage_error(std::string("unknown format '") + optarg + "' (" + FormatNames(" or ") + ")");
        format_arg = optarg;
        break;
      case kByFile: o.by_file = true; break;
      case 'f': o.force = true; break;
      case 'n': o.no_clobber = true; break;
      case kKeepPartial: o.settings.keep_partial = true; break;
      case 'i': o.info = true; break;
      case kJson: o.json = true; break;
      case kSize: {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(optarg, &end, 10);
        if (*optarg < '0' || *optarg > '9' || *end != '\0' || errno != 0 || n < 16 || n > Picture::kMaxSize)
          return usage_error(std::string("--size takes a number of pixels from 16 to 8192, not '") + optarg + "'");
        o.settings.picture.size = static_cast<int>(n);
        has_size = true;
        break;
      }
      case 'j': {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(optarg, &end, 10);
        if (*optarg < '0' || *optarg > '9' || *end != '\0' || errno != 0 || n < 1 || n > 256)
          return usage_error(std::string("--jobs takes a number of threads from 1 to 256, not '") + optarg + "'");
        o.jobs = static_cast<int>(n);
        break;
      }
      case kCatalog:
        if (*optarg == '\0') return usage_error("--catalog needs a directory");
        o.catalog = optarg;
        o.has_catalog = true;
        break;
      case 'q': o.quiet = true; break;
      case kQuietRenames: o.quiet_renames = true; break;
      case kUp: {
        const std::string axis = optarg;
        if (axis != "x" && axis != "y" && axis != "z")
          return usage_error("--up takes the axis that points up: x, y or z, not '" + axis + "'");
        o.settings.picture.up = axis[0] - 'x';
        break;
      }
      case kView:
        if (!ParseView(optarg, o.settings.picture.frame))
          return usage_error(std::string("--view takes AZIMUTH,ELEVATION in degrees (elevation -90 to 90), not '") +
                             optarg + "'");
        break;
      case kLog:
        if (*optarg == '\0') return usage_error("--log needs a file name");
        o.log = optarg;
        o.has_log = true;
        break;
      case kExactNumbers: o.settings.exact_numbers = true; break;
      case 'h': o.action = BatchOptions::Help; return o;
      case kListFormats: o.action = BatchOptions::ListFormats; return o;
      case 'V': o.action = BatchOptions::Version; return o;
      case ':':
        if (arg.rfind("--", 0) == 0) return usage_error("option '" + arg + "' requires an argument");
        return usage_error(std::string("option requires an argument -- '") + char(optopt) + "'");
      default:
        if (arg.rfind("--", 0) == 0) return usage_error("unrecognized option '" + arg + "'");
        return usage_error(std::string("invalid option -- '") + char(optopt) + "'");
    }
  }
  for (int i = optind; i < argc; ++i) o.files.emplace_back(argv[static_cast<std::size_t>(i)]);
  if (std::string why = CombinationError(o, format_arg, has_size); !why.empty()) return usage_error(std::move(why));
  o.settings.picture.threads = PictureThreads(o);
  // Warnings are not shown under -q; with --log they are still logged with
  // their objects (and counted in its summary).
  o.settings.object_warnings = !o.quiet || o.has_log;
  return o;
}


}  // namespace tarvolen
