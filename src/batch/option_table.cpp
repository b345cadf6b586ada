/*
 * Holds the table of command-line options and builds the usage, the help and the completion list
 * from it. A row's function stores its argument in the shared parsing state and returns a
 * complaint, or an empty string when it accepts. It judges its own argument alone; the rules
 * between options are checked after all of them are parsed. The text builders walk the same rows
 * in table order, so moving a row moves it in the texts as well. The usage and the help are built
 * on first use and kept; the completion list is built at each call.
 */
#include "batch/option_table.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "convert/formats/format_table.hpp"

namespace tarvolen {

namespace {

// A number from `lo` to `hi` written in decimal digits alone, into `n`.
bool NumberIn(const char* text, long lo, long hi, long& n) {
  char* end = nullptr;
  // strtol() reports overflow through errno but leaves it alone on success, so an older error must
  // be cleared first.
  errno = 0;
  n = std::strtol(text, &end, 10);
  // The first character must be a digit because strtol() itself skips blanks and takes a sign:
  // "+64", " 64" and an empty text are refused here. `*end` refuses "64px". `n` is written even
  // when the answer is false.
  return *text >= '0' && *text <= '9' && *end == '\0' && errno == 0 && n >= lo && n <= hi;
}

// --view AZ,EL: two numbers in degrees, the elevation within -90..90, into
// `frame`; false when the text is not that.
bool ParseView(const char* text, PictureFrame& frame) {
  char* end = nullptr;
  errno = 0;
  const double az = std::strtod(text, &end);
  // NAN stands for an elevation not read: a missing comma, a missing number and text left after
  // the number all end in the same refusal below.
  double el = NAN;
  if (end != text && *end == ',') {
    const char* rest = end + 1;
    el = std::strtod(rest, &end);
    if (end == rest || *end != '\0') el = NAN;
  }
  // The range is tested as "not inside" because every comparison with NAN is false; `el < -90 ||
  // el > 90` would let it through. isfinite() is there since strtod() also reads "inf" and "nan".
  // `frame` is written only after this check, so a refused text leaves it as it was.
  if (errno != 0 || !std::isfinite(az) || !(el >= -90 && el <= 90)) return false;
  // CombinationError() reads `turned` as "--view was given", whatever the angles are, even when
  // they equal the default ones.
  frame.turned = true;
  frame.azimuth = az;
  frame.elevation = el;
  return true;
}

// What an option without an argument does: sets a switch of the options
// or of the conversion's settings, or names what sym2asc does instead.
template <bool BatchOptions::*Field>
std::string Switch(OptionParsing& p, const char*) {
  // The member is a template argument, not a capture, so that each row gets a plain function
  // pointer, the only thing `take` can hold. A switch given twice stays on.
  p.o.*Field = true;
  return "";
}
template <bool Settings::*Field>
std::string SettingSwitch(OptionParsing& p, const char*) {
  p.o.settings.*Field = true;
  return "";
}
template <BatchOptions::Action A>
std::string Act(OptionParsing& p, const char*) {
  // ParseBatchOptions() returns as soon as the action is not Convert: later arguments are not read
  // and the options are not checked together, so --help needs no FILE.
  p.o.action = A;
  return "";
}

// A row may go anywhere: an option without a letter is known to getopt_long as 256 plus its place
// here, worked out from this table at run time and clear of the letters. Two rows must not share a
// letter, as the parser would take the later one for both.
const OptionRow kOptions[] = {
    {"format", 't', "FORMAT", kConvertForm, "formats", "the format of the files written",
     "the files' format (default asc):%FORMATS%Coordinates are copied as they stand (but see --up); a "
     "face naming a vertex outside its object is left out, "
     "with a warning.",
     [](OptionParsing& p, const char* arg) -> std::string {
       if (!ParseMeshFormat(arg, p.o.settings.format))
         return std::string("unknown format '") + arg + "' (" + FormatNames(" or ") + ")";
       // The settings alone cannot tell "-t asc" from the default. An empty `format_arg` lets the
       // extension of --single pick the format, and lets --catalog run without converting.
       p.format_arg = arg;
       return "";
     }},
    {"single", 's', "NAME", kConvertForm, "files", "write every object into one file",
     "write every object of every FILE into NAME (no .asc added; "
     "its extension picks the format when -t is not given); "
     "- writes to standard output",
     [](OptionParsing& p, const char* arg) -> std::string {
       // getopt_long accepts an empty argument (--single=), so it is refused here. The checks on
       // combinations go by `has_single`, not by the name.
       if (*arg == '\0') return "--single needs a file name";
       p.o.single = arg;
       p.o.has_single = true;
       return "";
     }},
    {"output-dir", 'o', "DIR", kConvertForm, "directories", "write the files into a directory",
     "write the files into DIR (made if missing), and a "
     "relative --single NAME too",
     [](OptionParsing& p, const char* arg) -> std::string {
       // No flag goes with this option: CombinationError() takes an empty `output_dir` as "not
       // given", so an empty DIR would pass unnoticed if it got through.
       if (*arg == '\0') return "--output-dir needs a directory";
       p.o.settings.output_dir = arg;
       return "";
     }},
    {"by-file", 0, nullptr, kConvertForm, nullptr, "put each file's objects in a folder named after it",
     "put each FILE's objects in a folder of its own, named "
     "after FILE without its extension (a/b.sym -> DIR/a/b/), "
     "numbering names per FILE: any split of the FILEs into "
     "runs gives the same tree",
     Switch<&BatchOptions::by_file>},
    {"force", 'f', nullptr, kConvertForm, nullptr, "replace output files that exist",
     "replace output files that exist (never done without it)",
     Switch<&BatchOptions::force>},
    {"no-clobber", 'n', nullptr, kConvertForm, nullptr, "keep existing output files, skip their objects",
     "keep output files that exist and skip their objects "
     "quietly (a re-run converts only what is missing)",
     Switch<&BatchOptions::no_clobber>},
    {"up", 0, "AXIS", kConvertForm | kCatalogForm, "x y z", "the axis that points up in the data",
     "the axis that points up in the data (x, y or z), so that "
     "every output shows it up: pictures and the catalogue "
     "draw it upwards (without --up: z); glTF and GLB get a "
     "root node turning it to +Y; OBJ's vertices are turned to "
     "+Y, PLY's and STL's to +Z (a quarter turn: exact). "
     "Without --up these hold the data as they are. .asc files "
     "always do.",
     [](OptionParsing& p, const char* arg) -> std::string {
       const std::string axis = arg;
       // The whole text is compared, so "xy" and an empty argument are refused before `axis[0]` is
       // used below.
       if (axis != "x" && axis != "y" && axis != "z")
         return "--up takes the axis that points up: x, y or z, not '" + axis + "'";
       // x, y and z become 0, 1 and 2 ('z' - 'x' is 2). CombinationError() takes a value of 0 or
       // more as "--up was given".
       p.o.settings.picture.up = axis[0] - 'x';
       return "";
     }},
    {"size", 0, "N", kConvertForm | kCatalogForm, "128 256 512 1024 2048", "the side of a picture in pixels",
     "a picture's side in pixels, 16 to 8192 (default 512): a "
     "picture is seen from (+1,-1,+1) with Z up (but see --up "
     "and --view), flat-shaded, on a transparent background; "
     "-s NAME.png holds every object of every FILE in one picture",
     [](OptionParsing& p, const char* arg) -> std::string {
       long n = 0;
       // The limit comes from kMaxSize, but this message and the help spell out 8192: they must
       // change together.
       if (!NumberIn(arg, 16, Picture::kMaxSize, n))
         return std::string("--size takes a number of pixels from 16 to 8192, not '") + arg + "'";
       p.o.settings.picture.size = static_cast<int>(n);
       // Marks the option as given even when N equals the default, so that --size without a
       // picture to draw is still refused.
       p.has_size = true;
       return "";
     }},
    {"view", 0, "AZ,EL", kConvertForm | kCatalogForm, "-45,35.26 45,35.26 135,35.26 -135,35.26 0,90",
     "the side pictures are seen from, in degrees",
     "see pictures from another side: the viewer's direction in "
     "degrees around the up axis from +X towards +Y (AZ) and "
     "above the ground (EL, -90 to 90); the default side is "
     "-45,35.26",
     [](OptionParsing& p, const char* arg) -> std::string {
       if (!ParseView(arg, p.o.settings.picture.frame))
         return std::string("--view takes AZIMUTH,ELEVATION in degrees (elevation -90 to 90), not '") + arg + "'";
       return "";
     }},
    {"jobs", 'j', "N", kConvertForm | kCatalogForm, "1 2 4 8", "threads drawing each picture",
     "draw pictures on N threads, 1 to 256 (default: every "
     "core this process may use): -t png and --catalog draw "
     "N objects at once, -s NAME.png deals its picture out "
     "in bands; the pictures are the same whatever N",
     [](OptionParsing& p, const char* arg) -> std::string {
       long n = 0;
       // The lower bound matters: PictureThreads() takes a `jobs` that is not above 0 as "not
       // given" and counts the cores instead.
       if (!NumberIn(arg, 1, 256, n))
         return std::string("--jobs takes a number of threads from 1 to 256, not '") + arg + "'";
       p.o.jobs = static_cast<int>(n);
       return "";
     }},
    {"keep-partial", 0, nullptr, kConvertForm, nullptr, "keep the file of an object an input cut short",
     "keep an object that an input cut short, as far as it was "
     "read (else its file is not kept, and a single file keeps "
     "only the whole objects)",
     SettingSwitch<&Settings::keep_partial>},
    {"quiet", 'q', nullptr, kConvertForm | kCatalogForm, nullptr, "print nothing but errors",
     "print nothing but errors",
     Switch<&BatchOptions::quiet>},
    {"quiet-renames", 0, nullptr, kConvertForm, nullptr, "count renamed objects without a warning for each",
     "count renamed objects without a warning for each",
     Switch<&BatchOptions::quiet_renames>},
    {"log", 0, "FILE", kConvertForm, "files", "append a JSON line for every object and file",
     "append a JSON line for every object (written, renamed, "
     "kept, skipped or failed, and why) and every FILE (its "
     "problems) as the run goes, and the summary last",
     [](OptionParsing& p, const char* arg) -> std::string {
       if (*arg == '\0') return "--log needs a file name";
       p.o.log = arg;
       // The flag counts under -q as well: ParseBatchOptions() keeps the objects' warnings on when
       // there is a log to take them.
       p.o.has_log = true;
       return "";
     }},
    {"info", 'i', nullptr, kInfoForm | kLeads, nullptr, "write nothing: tell what each file holds",
     "write nothing: tell what each FILE holds, body by body "
     "(name, type, line; a POLYHEDRON's vertices and faces as "
     "listed, bounding box and problems), with totals",
     Switch<&BatchOptions::info>},
    {"json", 0, nullptr, kInfoForm, nullptr, "the --info report as JSON",
     "the --info report as one JSON document",
     Switch<&BatchOptions::json>},
    {"catalog", 0, "DIR", kCatalogForm | kLeads, "directories", "write a page with a picture of every object",
     "write DIR/index.html, a page with a card per object "
     "(picture, name, counts, bounding box, problems), "
     "its pictures in DIR/pictures/ and the --info --json "
     "document as DIR/info.json; DIR is made if missing",
     [](OptionParsing& p, const char* arg) -> std::string {
       if (*arg == '\0') return "--catalog needs a directory";
       p.o.catalog = arg;
       // With this set, --size, --jobs, --up and --view are accepted whatever the format, since
       // the catalogue draws pictures itself.
       p.o.has_catalog = true;
       return "";
     }},
    {"exact-numbers", 0, nullptr, kConvertForm, nullptr, "format every number through its value",
     "format every number through its value (slower; the "
     "same text: for checking the fast path)",
     SettingSwitch<&Settings::exact_numbers>},
    {"list-formats", 0, nullptr, 0, nullptr, "list the formats, one a line",
     "list the formats' names, one a line, and exit",
     Act<BatchOptions::ListFormats>},
    {"list-options", 0, nullptr, 0, nullptr, "list the options, one a line",
     "list the options for completions, one a line, and exit: "
     "--NAME, -LETTER, ARGUMENT, what completes the argument "
     "and a summary, separated by tabs (empty when none)",
     Act<BatchOptions::ListOptions>},
    {"help", 'h', nullptr, kConvertForm, nullptr, "show the help and exit",
     "show this help and exit",
     Act<BatchOptions::Help>},
    {"version", 'V', nullptr, kConvertForm, nullptr, "show the version and exit",
     "show the version and exit",
     Act<BatchOptions::Version>},
};

// One form's usage: "sym2asc --catalog DIR [-q] [--up AXIS] ... FILE...",
// its leading option first and bare, then its short options without an
// argument together; wrapped within 80 columns under the first option.
std::string UsageForm(unsigned form, const char* first) {
  std::string leader, flags;
  std::vector<std::string> items;
  for (const OptionRow& r : kOptions) {
    // A row with no form bits, such as --list-formats, matches no form: it stays out of the usage
    // but is still in the help and in OptionList().
    if (!(r.forms & form)) continue;
    const std::string argument = r.argument ? std::string(" ") + r.argument : "";
    if (r.forms & kLeads) leader = std::string("--") + r.name + argument;
    else if (r.letter && !r.argument) flags += r.letter;
    else items.push_back("[" + (r.letter ? std::string("-") + r.letter : std::string("--") + r.name) + argument + "]");
  }
  // Both inserts go to the front, so the flags must go in before the leader for the leader to come
  // first: "--catalog DIR [-q] ...".
  if (!flags.empty()) items.insert(items.begin(), "[-" + flags + "]");
  if (!leader.empty()) items.insert(items.begin(), leader);
  items.push_back("FILE...");
  // In "usage: sym2asc" the name starts at 7; its 7 letters and a blank put the first option, and
  // each continued line, at column 15.
  const std::size_t indent = std::string_view(first).find("sym2asc") + 8;
  std::string text = first;
  std::size_t column = text.size();
  for (const std::string& item : items) {
    // The 1 is the blank before the item: from column 70, an item of 9 characters ends at 80 and
    // stays, one of 10 moves to the next line. An item is never split.
    if (column + 1 + item.size() > 80) {
      text += "\n" + std::string(indent, ' ');
      column = indent;
    } else {
      text += ' ';
      ++column;
    }
    text += item;
    column += item.size();
  }
  return text;
}

// `text` in lines of at most `width` columns, broken at blanks, each line
// but the first after `indent`.
std::string Wrapped(std::string_view text, std::size_t width, const std::string& indent) {
  std::string out, line;
  while (!text.empty()) {
    // For the last word find() gives npos, which min() turns into the length left. The min() two
    // lines below likewise keeps remove_prefix() from going past the end, which would be
    // undefined.
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // A word wider than `width` gets a line to itself, uncut. `width` does not include `indent`,
    // so a caller that indents has to subtract it.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n" + indent;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  // The result ends with a newline, even for an empty text; callers append the next part straight
  // after it.
  return out + line + "\n";
}

// The help's lines for the options: names on the left, each option's text
// wrapped to 80 columns beside them.
std::string OptionsHelp() {
  // The widest entry of each column is measured first, so that the columns after it line up in
  // every row.
  std::size_t stores = 0, memory = 0;
  for (const FormatInfo& f : Formats()) {
    stores = std::max(stores, std::string_view(f.stores).size());
    memory = std::max(memory, std::string_view(f.memory).size());
  }
  auto table_line = [&](std::string_view name, std::string_view store, std::string_view mem, std::string_view by) {
    std::string line = "     " + std::string(name);
    // resize() pads with blanks but would also cut: after 5 blanks a name has 11 characters before
    // column 16. The next columns start two blanks after the widest entry measured above.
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
    // Six blanks stand in for "  -f, ", so the long names line up whether or not there is a
    // letter.
    std::string names = r.letter ? std::string("  -") + r.letter + ", --" + r.name : std::string("      --") + r.name;
    if (r.argument) names += std::string(" ") + r.argument;
    // Pads to the 25 columns of the indent, with at least one blank: "  -o, --output-dir DIR" has
    // 22 characters and gets 3. A left side of 25 or more would push its first line past 80, as
    // Wrapped() does not know of it.
    names.resize(std::max<std::size_t>(names.size() + 1, indent.size()), ' ');
    const std::string_view help = r.help;
    const std::string_view mark = "%FORMATS%";
    const std::size_t formats = help.find(mark);
    if (formats == std::string_view::npos) {
      text += names + Wrapped(help, 80 - indent.size(), indent);
    } else {
      // The text before the mark ends in a newline, so the table starts on a fresh line. The text
      // after it needs `indent` written out, because Wrapped() does not indent its first line.
      text += names + Wrapped(help.substr(0, formats), 80 - indent.size(), indent) + table + indent +
              Wrapped(help.substr(formats + mark.size()), 80 - indent.size(), indent);
    }
  }
  return text;
}

}  // namespace

// The rows live as long as the program, so ParseBatchOptions() can keep their name pointers in its
// own static table.
std::span<const OptionRow> OptionRows() { return kOptions; }

const std::string& BatchUsage() {
  // The three beginnings have the same width, so the options of all three forms start in the same
  // column.
  static const std::string usage = UsageForm(kConvertForm, "usage: sym2asc") + "\n" +
                                   UsageForm(kInfoForm, "       sym2asc") + "\n" +
                                   UsageForm(kCatalogForm, "       sym2asc");
  return usage;
}

const std::string& BatchHelp() {
  // FormatKinds() skips the first row of the format table, as the sentence already names .asc. The
  // closing text is not wrapped by code: its lines must be kept within 80 columns by hand.
  static const std::string help =
      BatchUsage() + "\n\n" +
      Wrapped("Converts Symbolics geometry files into 3D Studio ASCII scene files (.asc), or into " +
                  FormatKinds(" or ") +
                  ". Every POLYHEDRON body becomes one mesh, written as a file named after the object (\"BOX\" "
                  "-> BOX.asc). FILE - reads standard input.",
              80, "") +
      "\n" + OptionsHelp() +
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
  // Each row gives five fields and four tabs even when some are empty, so a reader can go by
  // position: --jobs, -j, N, "1 2 4 8", summary. A tab or newline inside a row's text would break
  // that.
  for (const OptionRow& r : kOptions)
    list += std::string("--") + r.name + "\t" + (r.letter ? std::string("-") + r.letter : "") + "\t" +
            (r.argument ? r.argument : "") + "\t" + (r.offers ? r.offers : "") + "\t" + r.summary + "\n";
  return list;
}

}  // namespace tarvolen
