// What the mesh writers (OBJ, PLY, STL) put into their files: numbers as
// the shortest text that reads back the same, face indices as decimal
// text, little-endian words and floats, and spill files for what must wait.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "convert/files/out_file.hpp"

namespace tarvolen {

// The shortest text that reads back as the same double (at most 32 bytes).
inline std::size_t Shortest(double v, char* out) {
  return static_cast<std::size_t>(std::to_chars(out, out + 32, v).ptr - out);
}

// `lead`, then x, y and z and a line end. Each must lie at the start of a
// buffer of 32 bytes: copied whole (one fixed-size move), counted by its
// length.
inline void PutText3(OutFile& out, const char* lead, std::string_view x, std::string_view y, std::string_view z) {
  char* p = out.reserve(8 + 3 * 33 + 32);
  char* const p0 = p;
  for (const char* l = lead; *l; ++l) *p++ = *l;
  for (std::string_view t : {x, y, z}) {
    std::memcpy(p, t.data(), 32);
    p += t.size();
    *p++ = ' ';
  }
  p[-1] = '\n';
  out.advance(static_cast<std::size_t>(p - p0));
}

// `lead`, then x, y and z as their shortest text, and a line end.
inline void PutShortest3(OutFile& out, const char* lead, double x, double y, double z) {
  char* p = out.reserve(8 + 3 * 32);
  char* const p0 = p;
  for (const char* l = lead; *l; ++l) *p++ = *l;
  p += Shortest(x, p);
  *p++ = ' ';
  p += Shortest(y, p);
  *p++ = ' ';
  p += Shortest(z, p);
  *p++ = '\n';
  out.advance(static_cast<std::size_t>(p - p0));
}

// Decimal text of a face index (std::to_chars; 32 bits where it fits, the
// cheaper conversion).
inline char* PutIndex(char* p, std::int64_t v) {
  if (v < 0 || v > 0xffffffff) return std::to_chars(p, p + 21, v).ptr;
  return std::to_chars(p, p + 21, static_cast<std::uint32_t>(v)).ptr;  // two digits a step
}

inline void PutLe32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

inline void PutFloat(char* p, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutLe32(p, bits);
}

// An unlinked temporary file in $TMPDIR (or /tmp), read and written
// through stdio; null with errno set when none can be made.
std::FILE* TempFile();

}  // namespace tarvolen
