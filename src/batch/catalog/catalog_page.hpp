// The catalogue page's pieces: its text escaping, style sheet and script,
// and the head of the page. The cards are written by the catalogue's
// driver (catalog.cpp).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/formats/picture.hpp"

namespace tarvolen {

// Text for HTML, in an element or a quoted attribute: markup characters
// as entities, control characters and bytes that are not UTF-8 as U+FFFD.
std::string Html(std::string_view s);

// A file path as a relative URL: each byte that is not unreserved (RFC 3986)
// or '/' percent-encoded.
std::string UrlPath(std::string_view path);

// The path of `file` as seen from directory `dir` ("../out/BOX.glb").
std::string RelativeTo(const std::string& file, const std::string& dir);

// A FILE of the catalogue, as its index lists it.
struct CatalogFile {
  std::string name;  // as named on the command line
  std::int64_t objects = 0, problems = 0;
};

// The page up to its cards: what it holds, the index of FILEs (each a link
// to its section, "#fN" for the N-th), and the filter and sorting a script
// shows.
// `up`: --up as given (0 x, 1 y, 2 z), -1 for the default, Z; `size` and
// `frame` (its side, for --view) how the pictures were drawn, which the 3D
// view draws its first frame by.
void WriteHead(std::ostream& html, std::int64_t objects, const std::vector<CatalogFile>& files, std::int64_t problems,
               int up, int size, const PictureFrame& frame);
// The page after its cards: the scripts, and the end.
void WriteTail(std::ostream& html);

}  // namespace tarvolen
