// A picture as the bytes of a PNG file: RGBA, 8 bits a channel, each row
// filtered by its left neighbour (Sub), deflated at level 3. The bytes are
// those libpng writes with these settings: its IDAT chunks of 8192 bytes,
// no ancillary chunk.
#pragma once

#include <string>

#include "convert/formats/picture.hpp"

namespace tarvolen {

// `png` is replaced by the file's bytes. False with `why` set when the
// encoder failed (out of memory).
bool EncodePng(const Picture& picture, std::string& png, std::string& why);

// The same through libpng itself, at any size (EncodePng() takes it for
// pictures under kOwnPngFrom pixels a side, whose deflate window libpng
// narrows). For the tests, which hold both to the same bytes.
bool EncodePngWithLibpng(const Picture& picture, std::string& png, std::string& why);
constexpr int kOwnPngFrom = 64;

}  // namespace tarvolen
