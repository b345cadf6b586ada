// Everything a run can find wrong, in one list: with an object (found as
// its lists are read), with a FILE as a whole, and with the run's own
// files. Each problem has one name, the same in every report: the log's
// JSON lines, --info (text and JSON), the catalogue. Why an output file
// was not made (OpenFailure) is the cause under OutputNotMade, as an errno
// is under WriteFailed.
#pragma once

#include <cstdint>

namespace tarvolen {

enum class Problem : std::uint8_t {
  // An object's.
  NameNotQuoted,           // the name token is not in quotes
  FaceOutOfRange,          // faces naming a vertex the object does not have
  FacesLeftOut,            // ... left out of a mesh file
  FacesWrittenAsRead,      // ... written as they stand (.asc)
  FaceRepeatedIndex,       // faces naming a vertex twice
  VertexOutOfSequence,     // vertex numbers not 1, 2, 3, ...
  VertexCountDiffers,      // vertices listed other than declared
  FaceCountDiffers,        // faces listed other than declared
  ObjectsLost,             // objects read as entries of its lists
  CoordinateBeyondDouble,  // coordinates past the range of a double
  EntryNotFourWords,       // entries whose fourth word does not close them
  UnexpectedEndOfFile,     // the input ended inside the object
  // A FILE's.
  CannotOpen,        // it cannot be opened or read
  EmptyFile,         // no bytes at all
  NotText,           // NUL bytes, a UTF-16 byte order mark, or control bytes
  NoPolyhedron,      // text, but no POLYHEDRON body
  DataAfterEndMark,  // a byte 26 ends the data, and bytes follow it
  // The run's files.
  OutputNotMade,  // an output file could not be made (see OpenFailure)
  WriteFailed,    // an output file could not be written or closed
  OutputNotKept,  // the single output file was not kept: an object of it failed
};

// Its name in every report ("name-not-quoted", "faces-left-out", ...).
const char* ProblemName(Problem p);

}  // namespace tarvolen
