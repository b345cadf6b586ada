#include "convert/pass/input_check.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "convert/pass/body_walk.hpp"
#include "convert/read/line_counter.hpp"
#include "convert/read/reader.hpp"

namespace tarvolen {
namespace {

std::string Lower(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return l;
}

// Whether the file's first 64 KiB, up to a byte 26 that ends the data,
// hold a NUL byte: no text file does.
bool HoldsNul(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::string head(1 << 16, '\0');
  ssize_t n;
  do n = ::pread(fd, head.data(), head.size(), 0);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return false;
  head.resize(static_cast<std::size_t>(n));
  return head.substr(0, head.find('\x1a')).find('\0') != std::string::npos;
}

}  // namespace

std::string WhyNoPolyhedron(const std::string& path) {
  std::int64_t groups = 0;  // ":body GROUP" pairs
  const auto plain = [&] {
    return groups > 0 ? "no POLYHEDRON body found (" + std::to_string(groups) + (groups == 1 ? " GROUP)" : " GROUPs)")
                      : std::string("no POLYHEDRON body found");
  };
  int err = 0;
  std::unique_ptr<WordReader> in = WordReader::open_file(path, err);
  if (!in) return plain();
  if (in->size() == 0) return "empty file";
  if (HoldsNul(path)) return "not a text file (it holds NUL bytes)";
  std::string found;  // the first ":body POLYHEDRON" in another case, with its line
  LineCounter lines(path);
  WalkKeywords(*in, [&](const Word& keyword, WordReader& r) {
    const bool body = keyword == ":body";
    if (!(body || (keyword.text.size() == 5 && Lower(keyword.text) == ":body")) || r.eof()) return;
    const Word type = r.read();
    if (body && type == "GROUP") ++groups;
    if (found.empty() && type.text.size() == 10 && Lower(type.text) == "polyhedron")
      found = "line " + std::to_string(lines.line_at(r.offset())) + " has \"" + std::string(keyword.text) + " " +
              std::string(type.text) + "\"";
  });
  if (!found.empty())
    return plain() + ": " + found + ", but keywords are read in their own case only (\":body POLYHEDRON\")";
  return plain();
}

}  // namespace tarvolen
