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
// the cards wait in a temporary file for the counts at the top; with -j
// above 1, up to PicturesInHand() + 1 pictures and a few dozen cards
// waiting for theirs.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "batch/options.hpp"
#include "batch/progress.hpp"
#include "convert/files/atomic_file.hpp"
#include "convert/formats/picture.hpp"
#include "convert/pass/info.hpp"

namespace tarvolen {

// A catalogue being made: the FILEs' bodies are told to receiver() (by
// ReadInfo, or by a conversion that catalogues as it converts), each
// FILE between file() and file_done(); finish() writes the page and puts
// the catalogue in DIR's place.
class CatalogRun {
 public:
  // `progress`: the run's progress line (null: none).
  CatalogRun(const BatchOptions& o, std::ostream& err, RunProgress* progress);
  ~CatalogRun();
  CatalogRun(const CatalogRun&) = delete;
  CatalogRun& operator=(const CatalogRun&) = delete;

  // DIR checked and the catalogue begun beside it; false (told) when DIR
  // may not be replaced or the catalogue cannot be begun.
  bool begin();
  // What the bodies are told to, and the picture each POLYHEDRON is drawn on.
  InfoReceiver& receiver();
  Picture& picture();
  // A FILE, as named; its end, `err` the errno of why it could not be read
  // (0: it was).
  void file(const std::string& shown);
  void file_done(int err);
  // The page written and the catalogue made DIR: 0, or 1 (told) when
  // anything of it failed.
  int finish();

 private:
  struct Parts;
  const BatchOptions& o_;
  std::ostream& err_;
  RunProgress* progress_;
  std::string dir_;
  PendingDirectory pending_;
  std::unique_ptr<Parts> parts_;
  int files_ = 0, files_read_ = 0;
};

// 0 when every FILE was read and every file written, else 1 (reported on
// `err`).
int Catalog(const BatchOptions& o, std::ostream& out, std::ostream& err, bool err_is_tty, bool stdin_closed);

}  // namespace tarvolen
