// The catalogue's cards as HTML: a FILE's section, the card of each of its
// POLYHEDRA (name, counts, bounding box, problems, its converted file), the
// place of its picture, and the section's end with the FILE's own problems,
// its other bodies and its totals. Pure text: nothing here writes a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/catalog/catalog_pictures.hpp"
#include "convert/pass/info.hpp"

namespace tarvolen {

// A FILE's counts, as the report and the catalogue give them.
struct FileTotals {
  std::int64_t bodies = 0, polyhedra = 0, groups = 0, vertices = 0, faces = 0, problems = 0;
  // One body, with `problems` of its problems counted.
  void add(const ObjectInfo& i, std::int64_t problems);
};

// A card's text around its picture.
struct CardText {
  std::string name;    // the object's name, as HTML
  std::string before;  // the card's start
  std::string after;   // everything after the picture
};

// The card of POLYHEDRON `i`, the `index`-th of the page, from FILE
// `file_number` named `file`; links are relative to the page in `page_dir`.
CardText MakeCard(const ObjectInfo& i, std::int64_t index, int file_number, const std::string& file,
                  const std::string& page_dir);
// The card's picture (in pictures/), `size` pixels a side, or its absence;
// with its 3D view's data, the picture opens the view.
std::string CardPicture(const CardText& card, const PendingPicture& picture, int size);

// A body other than a POLYHEDRON, as the section's end lists it.
std::string OtherBody(const ObjectInfo& i);
// The start of FILE `number`'s section.
std::string SectionStart(int number, const std::string& file);
// The end of a FILE's section: why it could not be read (`err`), its own
// problems, its other bodies and its totals.
std::string SectionEnd(int err, const std::vector<FileProblem>& problems, const std::vector<std::string>& others,
                       const FileTotals& totals);

}  // namespace tarvolen
