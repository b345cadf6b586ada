// The word rule written out plainly, byte by byte, to check the fast reader
// against: carriage returns are removed, a byte 26 ends the data, and a
// word is a maximal run of bytes other than 9-13 and 32.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline std::vector<std::string> ReferenceWords(std::string_view data) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : data) {
    if (c == 26) break;
    if (c == '\r') continue;
    if (c == ' ' || (c >= 9 && c <= 12)) {
      if (!cur.empty()) words.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

// True when `text`, `length` and `terminator` are what the reader must give
// for the whole word `word`: a word longer than `keep` bytes keeps its first
// `keep`, its length and whether it holds "))" anywhere.
inline bool SameWord(const std::string& word, std::string_view text, unsigned long long length,
                     bool terminator, std::size_t keep) {
  return length == word.size() && text == std::string_view(word).substr(0, keep) &&
         terminator == (word.find("))") != std::string::npos);
}

}  // namespace testing_support
