// What is wrong with an input file as a whole, told to the user instead of
// a silent nothing: why it gave no object, and data that a byte 26 hides.
#pragma once

#include <cstdint>
#include <string>

#include "convert/base/problem.hpp"

namespace tarvolen {

struct FileProblem {
  Problem kind;  // EmptyFile, NotText, NoPolyhedron or DataAfterEndMark
  std::string detail;      // in words, for messages
  std::int64_t line = 0;   // DataAfterEndMark: the byte 26's line; NoPolyhedron:
                           // the line of ":body POLYHEDRON" in another case (0: none)
  std::uint64_t bytes = 0; // DataAfterEndMark: the bytes after the byte 26
};

// Looks at the file at `path` that held no POLYHEDRON body and says why:
// "empty file", "not a text file (it holds NUL bytes)" (or its UTF-16
// byte order mark), keywords in another case than the format's (with the
// line of the first), or "no POLYHEDRON body found" with the GROUP bodies
// it holds. Reads the file once; called only for such files.
FileProblem WhyNoPolyhedron(const std::string& path);

// The data of the file at `path` ended at a byte 26 at offset `at`: a
// problem when anything but more bytes 26 follows it (DOS padded files
// with them), with the line of the byte 26 and the bytes after it.
bool DataAfterEndMark(const std::string& path, std::uint64_t at, FileProblem& problem);

}  // namespace tarvolen
