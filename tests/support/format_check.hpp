// Our own readers of the mesh formats, strict enough to tell a file that a
// reader would refuse: every count matches the data, every face names a
// vertex that exists. Returns "" for a good file, else what is wrong.
// kChecks at the end names the check of every format: a format of the
// table without an entry fails the fuzz target's check of its files.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

namespace testing_support {

// Reads line by line, counting vertices as they come, so a face may only name vertices from
// earlier lines. A blank line has an empty tag and is refused as unknown.
inline std::string CheckObj(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  long long vertices = 0;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string tag;
    l >> tag;
    if (tag == "o") continue;
    if (tag == "v") {
      double x, y, z;
      if (!(l >> x >> y >> z)) return "bad vertex: " + line;
      ++vertices;
    } else if (tag == "f") {
      for (int k = 0; k < 3; ++k) {
        long long i;
        // Indices start at 1: after 8 vertices, 1 to 8 pass, 0 and 9 fail. A "1/2/3" corner fails
        // too, as the next read stops at the slash.
        if (!(l >> i) || i < 1 || i > vertices) return "bad face: " + line;
      }
    } else {
      return "unknown line: " + line;
    }
  }
  return "";
}

inline std::string CheckPly(const std::string& data) {
  const std::size_t end = data.find("end_header\n");
  if (data.compare(0, 4, "ply\n") != 0 || end == std::string::npos) return "no PLY header";
  std::istringstream head(data.substr(0, end));
  std::string line;
  // -1 means the header gave no count, so that a count of 0 stays valid.
  long long vertices = -1, faces = -1;
  bool ascii = false;
  while (std::getline(head, line)) {
    std::istringstream l(line);
    std::string a, b;
    l >> a >> b;
    if (a == "format") ascii = b == "ascii";
    if (a == "element" && b == "vertex") l >> vertices;
    if (a == "element" && b == "face") l >> faces;
  }
  if (vertices < 0 || faces < 0) return "counts missing";
  const std::string body = data.substr(end + 11);
  if (!ascii) {
    // A vertex takes 12 bytes, a face 13 (a count byte and three 4-byte indices): 8 vertices and
    // 12 faces make 96 + 156 = 252. This comes before the loop, whose offsets rely on these
    // counts.
    if (body.size() != static_cast<std::size_t>(vertices * 12 + faces * 13)) return "body size";
    for (long long f = 0; f < faces; ++f) {
      const char* rec = body.data() + vertices * 12 + f * 13;
      if (rec[0] != 3) return "face not a triangle";
      for (int k = 0; k < 3; ++k) {
        std::int32_t i;
        // Copied because the index after the count byte may be unaligned.
        std::memcpy(&i, rec + 1 + 4 * k, 4);
        if (i < 0 || i >= vertices) return "face index out of range";
      }
    }
    return "";
  }
  std::istringstream in(body);
  for (long long v = 0; v < vertices; ++v) {
    double x, y, z;
    if (!(in >> x >> y >> z)) return "vertex missing";
  }
  for (long long f = 0; f < faces; ++f) {
    int n;
    if (!(in >> n) || n != 3) return "face not a triangle";
    for (int k = 0; k < 3; ++k) {
      long long i;
      if (!(in >> i) || i < 0 || i >= vertices) return "face index out of range";
    }
  }
  // Extraction skips whitespace, so a final newline passes.
  std::string rest;
  if (in >> rest) return "data after the faces";
  return "";
}

inline std::string CheckStl(const std::string& data) {
  if (data.size() < 84) return "shorter than the header";
  std::uint32_t n;
  std::memcpy(&n, data.data() + 80, 4);
  // 12 triangles give 84 + 600 = 684 bytes; 50ull keeps a large count from wrapping at 32 bits.
  if (data.size() != 84 + 50ull * n) return "size does not match the triangle count";
  return "";
}

// The check of each format's files, by the format's name as -t takes it.
// A null check: the caller checks the file with its own library (libpng,
// tinygltf). A new format's check may stand in its entry itself.
struct FormatCheck {
  std::string_view format;
  std::string (*check)(const std::string& data);
};
inline constexpr FormatCheck kChecks[] = {
    {"obj", CheckObj}, {"ply", CheckPly}, {"ply-ascii", CheckPly}, {"stl", CheckStl},
    {"gltf", nullptr}, {"glb", nullptr},  {"png", nullptr},
};

// The entry of `format`; null for a format no entry names.
inline const FormatCheck* CheckOf(std::string_view format) {
  for (const FormatCheck& c : kChecks)
    if (c.format == format) return &c;
  return nullptr;
}

}  // namespace testing_support
