// Objects read as entries of another object's lists. An entry of five
// words (a face of four vertices) is read four words at a time, so the
// entries after it are misread, and the list runs on until a fourth word
// happens to close it: over the next objects' text, which is then lost.
// Such a list gives a count that differs from the one declared; only then
// is the object's stretch of the input looked at again for ":name".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvolen {

class LineCounter;

struct LostObject {
  std::string name;       // the name token without its first and last characters
  std::int64_t line = 0;  // where its ":name" stands
};

// The bodies whose ":name" stands between the offsets `from` and `to` of
// the file `lines` counts in (the stretch an object's lists were read
// from), in order. Reads the stretch once.
std::vector<LostObject> NamesWithin(LineCounter& lines, std::uint64_t from, std::uint64_t to);

// "1 object read as entries of its lists and lost: "B" (line 8)".
std::string LostObjectsText(const std::vector<LostObject>& lost);

}  // namespace tarvolen
