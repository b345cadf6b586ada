/*
 * Decides which path an object's file gets, or why it gets none. place() tests the run's own names
 * first, then what lies on disk, then the inputs and the rules. Each Write decision enters its
 * name into taken_, so an answer depends on the calls before it.
 */
#include "convert/placement.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace tarvolen {
namespace {

bool Protected(const std::vector<FileId>& inputs, const FileId& id) {
  return std::find(inputs.begin(), inputs.end(), id) != inputs.end();
}

// "LEG.asc" -> "LEG-2.asc": the number goes before the extension.
std::string Numbered(const std::string& name, int n) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  const std::string suffix = "-" + std::to_string(n);
  // A dot in a directory name, or one that begins the file name, starts no extension: "out.d/LEG"
  // gives "out.d/LEG-2" and ".asc" gives ".asc-2".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 ||
      (slash != std::string::npos && dot == slash + 1))
    return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace

std::string Placement::in_output_dir(const std::string& name) const {
  const std::string& dir = rules_.output_dir;
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

Placement::Decision Placement::place(const std::string& file_name, const std::vector<FileId>& inputs) {
  Decision d;
  d.name = in_output_dir(file_name);
  if (taken_.count(d.name)) {
    // This run wrote that name already: the first numbered name that
    // exists neither on disk nor among the run's own.
    d.wanted = d.name;
    for (int n = 2;; ++n) {
      // Built from the wanted name, not from the last candidate: a third LEG.asc becomes
      // LEG-3.asc, not LEG-2-3.asc.
      const std::string candidate = Numbered(d.wanted, n);
      struct stat st {};
      if (taken_.count(candidate) || ::lstat(candidate.c_str(), &st) == 0) continue;
      d.name = candidate;
      break;
    }
    taken_.insert(d.name);
    return d;
  }
  struct stat lst {};
  if (::lstat(d.name.c_str(), &lst) != 0) {
    if (errno != ENOENT) {
      d.kind = Decision::Skip;
      d.err = errno;
      return d;
    }
    taken_.insert(d.name);
    return d;  // a new file
  }
  // Something of that name is there.
  FileId id;
  // Tested ahead of both rules, so that even `force` cannot replace an input.
  if (Protected(inputs, {lst.st_dev, lst.st_ino}) || (IdOfPath(d.name, id) && Protected(inputs, id))) {
    d.kind = Decision::Skip;
    d.why = OpenFailure::IsInput;
    return d;
  }
  // Wins over `force` when both are set.
  if (rules_.no_clobber) {
    d.kind = Decision::Keep;
    return d;
  }
  if (!rules_.force) {
    d.kind = Decision::Skip;
    d.why = OpenFailure::Exists;
    d.err = EEXIST;
    return d;
  }
  if (S_ISDIR(lst.st_mode)) {
    d.kind = Decision::Skip;
    d.err = EISDIR;
    return d;
  }
  d.replace = true;
  taken_.insert(d.name);
  return d;
}

}  // namespace tarvolen
