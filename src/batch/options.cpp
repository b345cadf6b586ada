#include "batch/options.hpp"

#include <getopt.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "convert/files/placement.hpp"
#include "convert/formats/format_table.hpp"

namespace tarvolen {

namespace {

// What parsing gathers besides the options themselves.
struct Parsing {
  BatchOptions o;
  std::string format_arg;  // -t as given, when given
  bool has_size = false;
};

// A number from `lo` to `hi` written in decimal digits alone, into `n`.
bool NumberIn(const char* text, long lo, long hi, long& n) {
  char* end = nullptr;
  errno = 0;
  n = std::strtol(text, &end, 10);
  return *text >= '0' && *text <= '9' && *end == '\0' && errno == 0 && n >= lo && n <= hi;
}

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

// The usage lines an option shows in: the conversion's, --info's or
// --catalog's; `kLeads` marks the option that names its form.
enum Form : unsigned { kConvertForm = 1, kInfoForm = 2, kCatalogForm = 4, kLeads = 8 };

// One option: its names, its argument, where the usage shows it, what the
// completions offer for its argument, its line for the completions and its
// help, and what it does. The usage, the help, getopt's tables and
// --list-options are all made from these rows.
struct OptionRow {
  const char* name;      // the long name, without "--"
  char letter;           // the short name, or 0
  const char* argument;  // the argument's name in the usage and help, or nullptr for none
  unsigned forms;        // Form bits
  const char* offers;    // the argument's completions: "formats", "directories", "files", or words
  const char* summary;   // one line, for the completions
  const char* help;      // the help's text, wrapped to fit; "%FORMATS%" stands for the table of formats
  // Takes the option (and its argument): what is wrong with it, or "".
  std::string (*take)(Parsing& p, const char* arg);
};

const OptionRow kOptions[] = {
    {"format", 't', "FORMAT", kConvertForm, "formats", "the format of the files written",
     "the files' format (default asc):%FORMATS%Coordinates are copied as they stand (but see --up); a "
     "face naming a vertex outside its object is left out, "
     "with a warning.",
     [](Parsing& p, const char* arg) -> std::string {
       if (!ParseMeshFormat(arg, p.o.settings.format))
         return std::string("unknown format '") + arg + "' (" + FormatNames(" or ") + ")";
       p.format_arg = arg;
       return "";
     }},
    {"single", 's', "NAME", kConvertForm, "files", "write every object into one file",
     "write every object of every FILE into NAME (no .asc added; "
     "its extension picks the format when -t is not given); "
     "- writes to standard output",
     [](Parsing& p, const char* arg) -> std::string {
       if (*arg == '\0') return "--single needs a file name";
       p.o.single = arg;
       p.o.has_single = true;
       return "";
     }},
    {"output-dir", 'o', "DIR", kConvertForm, "directories", "write the files into a directory",
     "write the files into DIR (made if missing), and a "
     "relative --single NAME too",
     [](Parsing& p, const char* arg) -> std::string {
       if (*arg == '\0') return "--output-dir needs a directory";
       p.o.settings.output_dir = arg;
       return "";
     }},
    {"by-file", 0, nullptr, kConvertForm, nullptr, "put each file's objects in a folder named after it",
     "put each FILE's objects in a folder of its own, named "
     "after FILE without its extension (a/b.sym -> DIR/a/b/), "
     "numbering names per FILE: any split of the FILEs into "
     "runs gives the same tree",
     [](Parsing& p, const char*) -> std::string {
       p.o.by_file = true;
       return "";
     }},
    {"force", 'f', nullptr, kConvertForm, nullptr, "replace output files that exist",
     "replace output files that exist (never done without it)",
     [](Parsing& p, const char*) -> std::string {
       p.o.force = true;
       return "";
     }},
    {"no-clobber", 'n', nullptr, kConvertForm, nullptr, "keep existing output files, skip their objects",
     "keep output files that exist and skip their objects "
     "quietly (a re-run converts only what is missing)",
     [](Parsing& p, const char*) -> std::string {
       p.o.no_clobber = true;
       return "";
     }},
    {"up", 0, "AXIS", kConvertForm | kCatalogForm, "x y z", "the axis that points up in the data",
     "the axis that points up in the data (x, y or z), so that "
     "every output shows it up: pictures and the catalogue "
     "draw it upwards (without --up: z); glTF and GLB get a "
     "root node turning it to +Y; OBJ's vertices are turned to "
     "+Y, PLY's and STL's to +Z (a quarter turn: exact). "
     "Without --up these hold the data as they are. .asc files "
     "always do.",
     [](Parsing& p, const char* arg) -> std::string {
       const std::string axis = arg;
       if (axis != "x" && axis != "y" && axis != "z")
         return "--up takes the axis that points up: x, y or z, not '" + axis + "'";
       p.o.settings.picture.up = axis[0] - 'x';
       return "";
     }},
    {"size", 0, "N", kConvertForm | kCatalogForm, "128 256 512 1024 2048", "the side of a picture in pixels",
     "a picture's side in pixels, 16 to 8192 (default 512): a "
     "picture is seen from (+1,-1,+1) with Z up, flat-shaded, "
     "on a transparent background; -s NAME.png holds every "
     "object of every FILE in one picture",
     [](Parsing& p, const char* arg) -> std::string {
       long n = 0;
       if (!NumberIn(arg, 16, Picture::kMaxSize, n))
         return std::string("--size takes a number of pixels from 16 to 8192, not '") + arg + "'";
       p.o.settings.picture.size = static_cast<int>(n);
       p.has_size = true;
       return "";
     }},
    {"view", 0, "AZ,EL", kConvertForm | kCatalogForm, "-45,35.26 45,35.26 135,35.26 -135,35.26 0,90",
     "the side pictures are seen from, in degrees",
     "see pictures from another side: the viewer's direction in "
     "degrees around the up axis from +X towards +Y (AZ) and "
     "above the ground (EL, -90 to 90); the default side is "
     "-45,35.26",
     [](Parsing& p, const char* arg) -> std::string {
       if (!ParseView(arg, p.o.settings.picture.frame))
         return std::string("--view takes AZIMUTH,ELEVATION in degrees (elevation -90 to 90), not '") + arg + "'";
       return "";
     }},
    {"jobs", 'j', "N", kConvertForm | kCatalogForm, "1 2 4 8", "threads drawing each picture",
     "draw pictures on N threads, 1 to 256 (default: every "
     "core this process may use): -t png and --catalog draw "
     "N objects at once, -s NAME.png deals its picture out "
     "in bands; the pictures are the same whatever N",
     [](Parsing& p, const char* arg) -> std::string {
       long n = 0;
       if (!NumberIn(arg, 1, 256, n))
         return std::string("--jobs takes a number of threads from 1 to 256, not '") + arg + "'";
       p.o.jobs = static_cast<int>(n);
       return "";
     }},
    {"keep-partial", 0, nullptr, kConvertForm, nullptr, "keep the file of an object an input cut short",
     "keep an object that an input cut short, as far as it was "
     "read (else its file is not kept, and a single file keeps "
     "only the whole objects)",
     [](Parsing& p, const char*) -> std::string {
       p.o.settings.keep_partial = true;
       return "";
     }},
    {"quiet", 'q', nullptr, kConvertForm | kCatalogForm, nullptr, "print nothing but errors",
     "print nothing but errors",
     [](Parsing& p, const char*) -> std::string {
       p.o.quiet = true;
       return "";
     }},
    {"quiet-renames", 0, nullptr, kConvertForm, nullptr, "count renamed objects without a warning for each",
     "count renamed objects without a warning for each",
     [](Parsing& p, const char*) -> std::string {
       p.o.quiet_renames = true;
       return "";
     }},
    {"log", 0, "FILE", kConvertForm, "files", "append a JSON line for every object and file",
     "append a JSON line for every object (written, renamed, "
     "kept, skipped or failed, and why) and every FILE (its "
     "problems) as the run goes, and the summary last",
     [](Parsing& p, const char* arg) -> std::string {
       if (*arg == '\0') return "--log needs a file name";
       p.o.log = arg;
       p.o.has_log = true;
       return "";
     }},
    {"info", 'i', nullptr, kInfoForm | kLeads, nullptr, "write nothing: tell what each file holds",
     "write nothing: tell what each FILE holds, body by body "
     "(name, type, line; a POLYHEDRON's vertices and faces as "
     "listed, bounding box and problems), with totals",
     [](Parsing& p, const char*) -> std::string {
       p.o.info = true;
       return "";
     }},
    {"json", 0, nullptr, kInfoForm, nullptr, "the --info report as JSON",
     "the --info report as one JSON document",
     [](Parsing& p, const char*) -> std::string {
       p.o.json = true;
       return "";
     }},
    {"catalog", 0, "DIR", kCatalogForm | kLeads, "directories", "write a page with a picture of every object",
     "write DIR/index.html, a page with a card per object "
     "(picture, name, counts, bounding box, problems), "
     "its pictures in DIR/pictures/ and the --info --json "
     "document as DIR/info.json; DIR is made if missing",
     [](Parsing& p, const char* arg) -> std::string {
       if (*arg == '\0') return "--catalog needs a directory";
       p.o.catalog = arg;
       p.o.has_catalog = true;
       return "";
     }},
    {"exact-numbers", 0, nullptr, kConvertForm, nullptr, "format every number through its value",
     "format every number through its value (slower; the "
     "same text: for checking the fast path)",
     [](Parsing& p, const char*) -> std::string {
       p.o.settings.exact_numbers = true;
       return "";
     }},
    {"list-formats", 0, nullptr, 0, nullptr, "list the formats, one a line",
     "list the formats' names, one a line, and exit",
     [](Parsing& p, const char*) -> std::string {
       p.o.action = BatchOptions::ListFormats;
       return "";
     }},
    {"list-options", 0, nullptr, 0, nullptr, "list the options, one a line",
     "list the options for completions, one a line, and exit: "
     "--NAME, -LETTER, ARGUMENT, what completes the argument "
     "and a summary, separated by tabs (empty when none)",
     [](Parsing& p, const char*) -> std::string {
       p.o.action = BatchOptions::ListOptions;
       return "";
     }},
    {"help", 'h', nullptr, kConvertForm, nullptr, "show the help and exit",
     "show this help and exit",
     [](Parsing& p, const char*) -> std::string {
       p.o.action = BatchOptions::Help;
       return "";
     }},
    {"version", 'V', nullptr, kConvertForm, nullptr, "show the version and exit",
     "show the version and exit",
     [](Parsing& p, const char*) -> std::string {
       p.o.action = BatchOptions::Version;
       return "";
     }},
};

// One form's usage: "sym2asc --catalog DIR [-q] [--up AXIS] ... FILE...",
// its leading option first and bare, then its short options without an
// argument together; wrapped within 80 columns under the first option.
std::string UsageForm(unsigned form, const char* first) {
  std::string flags;
  std::vector<std::string> items;
  for (const OptionRow& r : kOptions) {
    if (!(r.forms & form)) continue;
    const bool leads = r.forms & kLeads;
    const std::string name = r.letter && !leads ? std::string("-") + r.letter : std::string("--") + r.name;
    const std::string item = r.argument ? name + " " + r.argument : name;
    if (leads) items.insert(items.begin(), item);
    else if (r.letter && !r.argument) flags += r.letter;
    else items.push_back("[" + item + "]");
  }
  if (!flags.empty()) items.insert(items.begin() + (items.empty() || items[0][0] == '[' ? 0 : 1), "[-" + flags + "]");
  items.push_back("FILE...");
  std::string text = first, line = first;
  const std::string indent(std::string_view(first).find("sym2asc") + 8, ' ');
  for (const std::string& item : items) {
    if (line.size() + 1 + item.size() > 80) {
      text += "\n" + indent;
      line = indent;
    } else {
      text += " ";
      line += " ";
    }
    text += item;
    line += item;
  }
  return text;
}

// `text` in lines of at most `width` columns, broken at blanks, each line
// but the first after `indent`.
std::string Wrapped(std::string_view text, std::size_t width, const std::string& indent) {
  std::string out, line;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n" + indent;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  return out + line + "\n";
}

// The help's lines for the options: names on the left, each option's text
// wrapped to 80 columns beside them.
std::string OptionsHelp() {
  std::size_t stores = 0, memory = 0;
  for (const FormatInfo& f : Formats()) {
    stores = std::max(stores, std::string_view(f.stores).size());
    memory = std::max(memory, std::string_view(f.memory).size());
  }
  auto table_line = [&](std::string_view name, std::string_view store, std::string_view mem, std::string_view by) {
    std::string line = "     " + std::string(name);
    line.resize(16, ' ');
    line += store;
    line.resize(16 + stores + 2, ' ');
    line += mem;
    line.resize(16 + stores + 2 + memory + 2, ' ');
    return line + std::string(by) + "\n";
  };
  std::string table = table_line("FORMAT", "stores", "memory", "opened by");
  for (const FormatInfo& f : Formats()) table += table_line(f.name, f.stores, f.memory, f.opened_by);
  const std::string indent(25, ' ');
  std::string text;
  for (const OptionRow& r : kOptions) {
    std::string names = r.letter ? std::string("  -") + r.letter + ", --" + r.name : std::string("      --") + r.name;
    if (r.argument) names += std::string(" ") + r.argument;
    names.resize(std::max<std::size_t>(names.size() + 1, indent.size()), ' ');
    const std::string_view help = r.help;
    const std::size_t formats = help.find("%FORMATS%");
    if (formats == std::string_view::npos) {
      text += names + Wrapped(help, 80 - indent.size(), indent);
    } else {
      text += names + Wrapped(help.substr(0, formats), 80 - indent.size(), indent) + table + indent +
              Wrapped(help.substr(formats + 9), 80 - indent.size(), indent);
    }
  }
  return text;
}

}  // namespace

const std::string& BatchUsage() {
  static const std::string usage = UsageForm(kConvertForm, "usage: sym2asc") + "\n" +
                                   UsageForm(kInfoForm, "       sym2asc") + "\n" +
                                   UsageForm(kCatalogForm, "       sym2asc");
  return usage;
}

const std::string& BatchHelp() {
  static const std::string help =
      BatchUsage() + "\n\n" +
      "Converts Symbolics geometry files into 3D Studio ASCII scene files (.asc), or\n"
      "into " + FormatKinds(" or ") + ".\n"
      "Every POLYHEDRON body becomes one mesh, written as a file named after the\n"
      "object (\"BOX\" -> BOX.asc). FILE - reads standard input.\n"
      "\n" +
      OptionsHelp() +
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
  return help;
}

std::string OptionList() {
  std::string list;
  for (const OptionRow& r : kOptions)
    list += std::string("--") + r.name + "\t" + (r.letter ? std::string("-") + r.letter : "") + "\t" +
            (r.argument ? r.argument : "") + "\t" + (r.offers ? r.offers : "") + "\t" + r.summary + "\n";
  return list;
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

// The format a --single NAME's extension names (any case); false for none.
bool FormatOfName(const std::string& name, MeshFormat& format) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
  const FormatInfo* f = FormatOfExtension(std::string_view(name).substr(dot));
  if (f) format = f->format;
  return f != nullptr;
}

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
  // getopt_long's tables from the rows: a row's value is its letter, or
  // 256 and its place for a long name alone.
  static const auto [longs, shorts] = [] {
    std::vector<option> long_names;
    std::string letters = ":";  // ':' first: a missing argument is told apart
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
      const OptionRow& r = kOptions[i];
      long_names.push_back({r.name, r.argument ? required_argument : no_argument, nullptr,
                            r.letter ? r.letter : 256 + static_cast<int>(i)});
      if (r.letter) letters += r.argument ? std::string{r.letter, ':'} : std::string{r.letter};
    }
    long_names.push_back({nullptr, 0, nullptr, 0});
    return std::pair{long_names, letters};
  }();
  Parsing p;
  BatchOptions& o = p.o;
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
    const int c = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    const std::string arg = argv[optind - 1] ? argv[optind - 1] : "";
    const OptionRow* row = c >= 256 ? &kOptions[c - 256] : nullptr;
    for (const OptionRow& r : kOptions)
      if (r.letter != 0 && r.letter == c) row = &r;
    if (row == nullptr && c == ':') {
      if (arg.rfind("--", 0) == 0) return usage_error("option '" + arg + "' requires an argument");
      return usage_error(std::string("option requires an argument -- '") + char(optopt) + "'");
    }
    if (row == nullptr) {
      if (arg.rfind("--", 0) == 0) return usage_error("unrecognized option '" + arg + "'");
      return usage_error(std::string("invalid option -- '") + char(optopt) + "'");
    }
    if (std::string why = row->take(p, optarg ? optarg : ""); !why.empty()) return usage_error(std::move(why));
    if (o.action != BatchOptions::Convert) return o;
  }
  for (int i = optind; i < argc; ++i) o.files.emplace_back(argv[static_cast<std::size_t>(i)]);
  if (std::string why = CombinationError(o, p.format_arg, p.has_size); !why.empty()) return usage_error(std::move(why));
  o.settings.picture.threads = PictureThreads(o);
  // Warnings are not shown under -q; with --log they are still logged with
  // their objects (and counted in its summary).
  o.settings.object_warnings = !o.quiet || o.has_log;
  return o;
}

}  // namespace tarvolen
