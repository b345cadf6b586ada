#include "batch/options.hpp"

#include <getopt.h>

#include <memory>

namespace tarvolen {

const char* const kBatchUsage =
    "usage: sym2asc [-fqhV] [-t FORMAT] [-s NAME] [-o DIR] [--exact-numbers] FILE...";

const char* const kBatchHelp =
    "usage: sym2asc [-fqhV] [-t FORMAT] [-s NAME] [-o DIR] [--exact-numbers] FILE...\n"
    "\n"
    "Converts Symbolics geometry files into 3D Studio ASCII scene files (.asc), or\n"
    "into OBJ, PLY, STL or glTF. Every POLYHEDRON body becomes one mesh, written as\n"
    "a file named after the object (\"BOX\" -> BOX.asc). FILE - reads standard input.\n"
    "\n"
    "  -t, --format FORMAT    the files' format (default asc):\n"
    "     FORMAT     stores                          memory        opened by\n"
    "     asc        3D Studio tri-mesh objects      flat          3D Studio\n"
    "     obj        OBJ, an o block per object      flat          Blender, MeshLab, ...\n"
    "     ply        binary PLY, one mesh            flat          MeshLab, CloudCompare\n"
    "     ply-ascii  PLY as text, one mesh           flat          the same\n"
    "     stl        binary STL, one mesh            one object    slicers, CAD tools\n"
    "     gltf       glTF 2.0, a node per object     the scene     web viewers, engines\n"
    "     glb        binary glTF 2.0                 the scene     the same\n"
    "                         Coordinates are copied as they stand (no axis swap); a\n"
    "                         face naming a vertex outside its object is left out,\n"
    "                         with a warning.\n"
    "  -s, --single NAME      write every object of every FILE into NAME (no .asc added)\n"
    "  -o, --output-dir DIR   write the files into DIR (which must exist), and a\n"
    "                         relative --single NAME too\n"
    "  -f, --force            overwrite output files that exist (never done without it)\n"
    "  -q, --quiet            print nothing but errors\n"
    "      --exact-numbers    format every number through its value (slower; the\n"
    "                         same text: for checking the fast path)\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Each converted object is reported on standard output (\"BOX\" -> BOX.asc);\n"
    "errors, warnings and, on a terminal, a progress line go to standard error.\n"
    "No output is ever written over one of the FILEs.\n"
    "\n"
    "Exit status: 0 every FILE converted, 1 an error (reported on stderr),\n"
    "2 a usage error.\n";

namespace {

enum LongOnly { kExactNumbers = 256 };

const option kLongOptions[] = {
    {"single", required_argument, nullptr, 's'},
    {"output-dir", required_argument, nullptr, 'o'},
    {"force", no_argument, nullptr, 'f'},
    {"quiet", no_argument, nullptr, 'q'},
    {"exact-numbers", no_argument, nullptr, kExactNumbers},
    {"format", required_argument, nullptr, 't'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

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
  optind = 0;  // start afresh (GNU: also re-reads the environment)
  opterr = 0;  // the messages are ours
  for (;;) {
    const int c = getopt_long(argc, argv.data(), ":s:o:t:fqhV", kLongOptions, nullptr);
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
        o.output_dir = optarg;
        break;
      case 't':
        if (!ParseMeshFormat(optarg, o.format))
          return usage_error(std::string("unknown format '") + optarg +
                             "' (asc, obj, ply, ply-ascii, stl, gltf or glb)");
        break;
      case 'f': o.force = true; break;
      case 'q': o.quiet = true; break;
      case kExactNumbers: o.exact_numbers = true; break;
      case 'h': o.action = BatchOptions::Help; return o;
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
  if (o.files.empty()) return usage_error("no input file");
  return o;
}

}  // namespace tarvolen
