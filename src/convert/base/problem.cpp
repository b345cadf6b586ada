/*
 * Turns a problem code into its fixed report text with one switch; the literals returned live for
 * the whole program, so callers never free them.
 */
#include "convert/base/problem.hpp"

namespace tarvolen {

const char* ProblemName(Problem p) {
  // No default case, so a compiler's switch warning can point out an enumerator added without a
  // name here.
  switch (p) {
    case Problem::NameNotQuoted: return "name-not-quoted";
    case Problem::FaceOutOfRange: return "face-out-of-range";
    case Problem::FacesLeftOut: return "faces-left-out";
    case Problem::FacesWrittenAsRead: return "faces-written-as-read";
    case Problem::FaceRepeatedIndex: return "face-repeated-index";
    case Problem::VertexOutOfSequence: return "vertex-out-of-sequence";
    case Problem::VertexCountDiffers: return "vertex-count-differs";
    case Problem::FaceCountDiffers: return "face-count-differs";
    case Problem::ObjectsLost: return "objects-lost";
    case Problem::CoordinateBeyondDouble: return "coordinate-beyond-double";
    case Problem::EntryNotFourWords: return "entry-not-four-words";
    case Problem::UnexpectedEndOfFile: return "unexpected-end-of-file";
    case Problem::CannotOpen: return "cannot-open";
    case Problem::EmptyFile: return "empty-file";
    case Problem::NotText: return "not-text";
    case Problem::NoPolyhedron: return "no-polyhedron";
    case Problem::DataAfterEndMark: return "data-after-end-mark";
    case Problem::OutputNotMade: return "output-not-made";
    case Problem::WriteFailed: return "write-failed";
    case Problem::OutputNotKept: return "output-not-kept";
  }
  // Reached only by a value that is no enumerator: the list runs from 0 to 19, so Problem{20}
  // would end here.
  return "problem";
}

}  // namespace tarvolen
