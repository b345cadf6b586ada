// sym2asc's options in one table: each row names an option and its
// argument, says which usage lines show it and what completes its argument,
// and holds its help and what it sets. getopt_long's tables, the usage, the
// help and --list-options (which the shell completions read) are all made
// from the rows, so an option is added in one place.
#pragma once

#include <span>
#include <string>

#include "batch/options.hpp"

namespace tarvolen {

// What parsing gathers besides the options themselves.
struct OptionParsing {
  BatchOptions o;
  std::string format_arg;  // -t as given, when given
  bool has_size = false;
};

// The usage lines an option shows in: the conversion's, --info's or
// --catalog's; `kLeads` marks the option that names its form.
enum OptionForm : unsigned { kConvertForm = 1, kInfoForm = 2, kCatalogForm = 4, kLeads = 8 };

// One option: its names, its argument, where the usage shows it, what the
// completions offer for its argument, its line for the completions and its
// help, and what it does.
struct OptionRow {
  const char* name;      // the long name, without "--"
  char letter;           // the short name, or 0
  const char* argument;  // the argument's name in the usage and help, or nullptr for none
  unsigned forms;        // OptionForm bits
  const char* offers;    // the argument's completions: "formats", "directories", "files", or words
  const char* summary;   // one line, for the completions
  const char* help;      // the help's text, wrapped to fit; "%FORMATS%" stands for the table of formats
  // Takes the option (and its argument): what is wrong with it, or "".
  std::string (*take)(OptionParsing& p, const char* arg);
};

// The rows, in the help's order.
std::span<const OptionRow> OptionRows();

// The usage lines, the help text (its table of formats from the format
// table) and --list-options' lines.
const std::string& BatchUsage();
const std::string& BatchHelp();
std::string OptionList();

}  // namespace tarvolen
