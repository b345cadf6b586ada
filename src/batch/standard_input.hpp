// Standard input as a FILE of sym2asc: copied once to an unlinked
// temporary file, which the run reads like any other (a file is read twice
// by some passes).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tarvolen {

// How the FILE "-" is named in messages and reports.
extern const char* const kStdinName;

// The FILEs of a run as they are opened: standard input ("-") copied once
// when a FILE names it, the copy closed with this object.
class Inputs {
 public:
  Inputs() = default;
  ~Inputs();
  Inputs(const Inputs&) = delete;
  Inputs& operator=(const Inputs&) = delete;

  // Copies standard input when one of `files` is "-" and it is open
  // (`stdin_closed` false). False, told on `err`, when the copy failed.
  bool take(const std::vector<std::string>& files, bool stdin_closed, std::ostream& err);

  // The path that opens FILE `file`: itself, or the copy of standard input
  // for "-" (empty when standard input is closed).
  std::string path(const std::string& file) const;
  // How messages name FILE `file`.
  static std::string shown(const std::string& file) { return file == "-" ? kStdinName : file; }
  // The bytes of the file at `path` (0 when it cannot be told), and of
  // all of `files` as opened: what progress counts against.
  static std::uint64_t size(const std::string& path);
  std::uint64_t total_size(const std::vector<std::string>& files) const;

 private:
  int copy_ = -1;
};

}  // namespace tarvolen
