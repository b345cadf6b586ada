// sym2asc --catalog DIR: a page to look through an archive. For all FILEs,
// DIR/index.html has a card per POLYHEDRON, in input order and grouped by
// FILE (picture, name, counts, bounding box, problems), with the counts of
// objects and files at its top; DIR/pictures/F-O.png is the picture of
// FILE F's O-th object; DIR/info.json is the --info --json document.
//
// The page is plain HTML and CSS that shows everything from file:// with no
// network and scripts off (a small inline script adds sorting and a
// filter); names are escaped; pictures load lazily. Each file appears
// whole under its name (written aside, then renamed). Memory stays flat:
// the cards wait in a temporary file for the counts at the top.
#pragma once

#include <ostream>

#include "batch/options.hpp"

namespace tarvolen {

// 0 when every FILE was read and every file written, else 1 (reported on
// `err`).
int Catalog(const BatchOptions& o, std::ostream& out, std::ostream& err, bool err_is_tty, bool stdin_closed);

}  // namespace tarvolen
