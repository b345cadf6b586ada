// Shortcuts of the number formats: the same text as the exact rules of
// number.hpp, taken from a word's own digits where that is provably exact,
// else through the exact rules.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvolen {

// The same text as format_coordinate(coordinate_value(word)), taken from the
// word's own digits where that is provably exact (short plain decimals), else
// through the double. `out` must hold kCoordMax bytes.
// With `padded`, 16 bytes from word.data() on may be read (the words of a
// file block), which lets short words take a branch-free path.
std::size_t format_coordinate_word(std::string_view word, char* out, bool padded = false);

// The text of index_value(word) - 1 (saturating at the 64-bit limits), in
// the integer format. `out` must hold 24 bytes. Returns the bytes written.
std::size_t format_index_minus_one(std::string_view word, char* out, bool padded = false);

// The shortest text that reads back as the double of the word's
// coordinate value (std::to_chars' choice between fixed and scientific),
// with a value past the range of a double taken as the largest finite one
// of its sign: the same text as format_shortest(coordinate_value(word)),
// taken from the word's own digits for plain decimals of at most 15
// significant digits. `out` must hold 32 bytes.
// With `padded`, 16 bytes from word.data() on may be read.
std::size_t format_shortest_word(std::string_view word, char* out, bool padded = false);

}  // namespace tarvolen
