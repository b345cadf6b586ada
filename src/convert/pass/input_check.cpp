#include "convert/pass/input_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Up to `size` bytes of the file at `path` from `offset` (fewer at its
// end or on an error).
std::string ReadAt(const std::string& path, std::uint64_t offset, std::size_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string bytes(size, '\0');
  ssize_t n;
  do n = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  ::close(fd);
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

// Why the file's first 64 KiB, up to a byte 26 that ends the data, are no
// text, or "" when they may be: NUL bytes, a UTF-16 byte order mark, or
// control bytes no text holds (all but tab, LF, VT, FF and CR): four or
// more, and more than one byte of a hundred (random bytes hold one in
// eight; a name with an escape sequence in it is still text).
std::string NotText(const std::string& path) {
  std::string head = ReadAt(path, 0, 1 << 16);
  if (head.starts_with("\xff\xfe") || head.starts_with("\xfe\xff"))
    return "not a text file (UTF-16, by its byte order mark)";
  head.resize(std::min(head.size(), head.find('\x1a')));
  if (head.find('\0') != std::string::npos) return "not a text file (it holds NUL bytes)";
  std::size_t controls = 0;
  for (const char c : head) {
    const auto b = static_cast<unsigned char>(c);
    controls += b < 32 && (b < '\t' || b > '\r') ? 1 : 0;
  }
  return controls >= 4 && controls * 100 > head.size() ? "not a text file (it holds control bytes)" : "";
}

}  // namespace

FileProblem WhyNoPolyhedron(const std::string& path) {
  std::int64_t groups = 0;  // ":body GROUP" pairs
  const auto plain = [&] {
    return groups > 0 ? "no POLYHEDRON body found (" + std::to_string(groups) + (groups == 1 ? " GROUP)" : " GROUPs)")
                      : std::string("no POLYHEDRON body found");
  };
  int err = 0;
  std::unique_ptr<WordReader> in = WordReader::open_file(path, err);
  if (!in) return {Problem::NoPolyhedron, plain()};
  if (in->size() == 0) return {Problem::EmptyFile, "empty file"};
  if (std::string why = NotText(path); !why.empty()) return {Problem::NotText, std::move(why)};
  std::int64_t found_line = 0;
  std::string found;  // the first ":body POLYHEDRON" in another case, with its line
  LineCounter lines(path);
  WalkKeywords(*in, [&](const Word& keyword, WordReader& r) {
    const bool body = keyword == ":body";
    if (!(body || (keyword.text.size() == 5 && Lower(keyword.text) == ":body")) || r.eof()) return;
    const Word type = r.read();
    if (body && type == "GROUP") ++groups;
    if (found.empty() && type.text.size() == 10 && Lower(type.text) == "polyhedron") {
      found_line = lines.line_at(r.offset());
      found = "line " + std::to_string(found_line) + " has \"" + std::string(keyword.text) + " " +
              std::string(type.text) + "\"";
    }
  });
  if (!found.empty())
    return {Problem::NoPolyhedron,
            plain() + ": " + found + ", but keywords are read in their own case only (\":body POLYHEDRON\")",
            found_line};
  return {Problem::NoPolyhedron, plain()};
}

bool DataAfterEndMark(const std::string& path, std::uint64_t at, FileProblem& problem) {
  constexpr std::size_t kChunk = 1 << 16;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) <= at + 1) return false;
  // A byte 26 in a file that is not text marks no end: it is one of its bytes.
  if (!NotText(path).empty()) return false;
  const std::uint64_t after = static_cast<std::uint64_t>(st.st_size) - at - 1;
  for (std::uint64_t off = at + 1;; off += kChunk) {
    const std::string bytes = ReadAt(path, off, kChunk);
    if (bytes.empty()) return false;  // nothing but bytes 26
    if (bytes.find_first_not_of('\x1a') != std::string::npos) break;
  }
  LineCounter lines(path);
  problem = {Problem::DataAfterEndMark, "", lines.line_at(at), after};
  problem.detail = "a byte 26 ends the data here: " + std::to_string(after) +
                   (after == 1 ? " byte after it is" : " bytes after it are") + " not read";
  return true;
}

}  // namespace tarvolen
