// sym2asc's command line, parsed the getopt_long way.
#pragma once

#include <string>
#include <vector>

#include "convert/pass/settings.hpp"

namespace tarvolen {

struct BatchOptions {
  enum Action { Convert, Help, Version, ListFormats, ListOptions, UsageError } action = Convert;
  std::string error;  // UsageError: what is wrong (without the program name)
  bool force = false;
  bool no_clobber = false;    // --no-clobber: existing files kept, their objects skipped quietly
  bool quiet = false;
  bool info = false;  // --info: what each FILE holds, nothing written
  bool json = false;  // --json: the --info report as one JSON document
  bool has_single = false;
  std::string single;      // --single NAME ("-": standard output)
  bool by_file = false;    // --by-file: each FILE's objects in a folder named after it
  int jobs = 0;  // -j N: threads drawing a picture; 0 not given (every core)
  bool has_catalog = false;
  std::string catalog;  // --catalog DIR: index.html, info.json and a picture of every object
  bool catalog_only = false;  // --catalog without -t or -o: nothing converted
  bool has_log = false;
  std::string log;             // --log FILE: JSON Lines of every object's and FILE's outcome
  bool quiet_renames = false;  // --quiet-renames: renamed objects counted, not told
  std::vector<std::string> files;
  // What the conversion is to do: -t, -o, --keep-partial, --exact-numbers,
  // --size, --up, -j, and the warnings' checks where they are told or logged.
  Settings settings;
};

// Parses `args` (without the program name): short options combine (-qf),
// long options take "--opt=value" or "--opt value", "--" ends the options,
// and options and FILEs may come in any order.
BatchOptions ParseBatchOptions(const std::vector<std::string>& args);

// The formats' names joined ("asc, obj, ... or png").
std::string FormatNames(const char* last_joiner);
// The kinds of file written besides .asc, as a sentence names them ("OBJ,
// PLY, ... or PNG pictures"), from the format table.
std::string FormatKinds(const char* last_joiner);

}  // namespace tarvolen
