#include "batch/options.hpp"

#include <getopt.h>
#include <sched.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "batch/option_table.hpp"
#include "convert/files/placement.hpp"
#include "convert/formats/format_table.hpp"

namespace tarvolen {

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
  const MeshFormat f = FormatOfExtension(std::string_view(name).substr(dot));
  if (f) format = f;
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
  if (has_size && !o.has_catalog && !o.settings.format->picture)
    return "--size goes with -t png or --catalog";
  if (o.jobs > 0 && !o.has_catalog && !o.settings.format->picture) return "--jobs goes with -t png or --catalog";
  if (o.settings.picture.up >= 0 && !o.has_catalog && IsAsc(o.settings.format))
    return "--up goes with -t (every format but asc, whose files keep the coordinates as they stand) or --catalog";
  if (o.settings.picture.frame.turned && !o.has_catalog && !o.settings.format->picture)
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
    for (std::size_t i = 0; i < OptionRows().size(); ++i) {
      const OptionRow& r = OptionRows()[i];
      long_names.push_back({r.name, r.argument ? required_argument : no_argument, nullptr,
                            r.letter ? r.letter : 256 + static_cast<int>(i)});
      if (r.letter) letters += r.argument ? std::string{r.letter, ':'} : std::string{r.letter};
    }
    long_names.push_back({nullptr, 0, nullptr, 0});
    return std::pair{long_names, letters};
  }();
  OptionParsing p;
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
    const OptionRow* row = c >= 256 ? &OptionRows()[static_cast<std::size_t>(c - 256)] : nullptr;
    for (const OptionRow& r : OptionRows())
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
