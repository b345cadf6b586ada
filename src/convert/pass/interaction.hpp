// The points at which a conversion run meets its user.
//
// The run calls these in a fixed order and takes typed answers; the
// interactive program draws its panels from them, the batch command
// answers them from its options and writes its own messages, and tests
// script them. Nothing here knows how a front end shows anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/base/open_failure.hpp"
#include "convert/pass/input_check.hpp"

namespace tarvolen {

// How the objects of a file with more than one are written.
enum class OutputMode {
  Separate,  // one file per object, named after it
  Single,    // every object in one file whose name the user gives
};

// What to do about an output file that could not be created.
enum class FileExistsAnswer {
  NewName,    // ask for another name (output_name())
  Overwrite,  // empty the existing file and write it
  Skip,       // the object gets no file: read through, and the run goes on
  Stop,       // end the run (the batch command; the interactive program never stops)
};

struct ErrorReport {
  // CannotOpen (the input), OutputNotMade (the single output file: it
  // exists, or any other failure), UnexpectedEndOfFile (the input ended
  // inside an object) or WriteFailed (an output file could not be written
  // or closed).
  Problem kind;
  std::string file;       // the input (OpenInput, UnexpectedEof) or the output file
  int err = 0;            // errno behind it, 0 when none
  // OutputNotCreated: why, when not for `err` (CannotCreate) or an existing
  // file (Exists).
  OpenFailure why = OpenFailure::CannotCreate;
  // WriteFailed: the part that failed when it is not the file itself (a
  // temporary file the format needs), else empty.
  std::string part = {};
  // UnexpectedEof: the line where the input ended (0 when not known), and
  // the object it ended in with the line where that began (empty, 0 when
  // it ended between objects).
  std::int64_t line = 0;
  std::string object = {};
  std::int64_t object_line = 0;
  // UnexpectedEof in separate files: the file the object was being written
  // to (dropped, or kept as far as it was read), else empty.
  std::string output = {};
  // UnexpectedEof in a single file: the object was taken back out of it
  // (`output`), which keeps the whole objects before it.
  bool left_out = false;
};

// Something about one object that the user should know, though the run
// goes on (the mesh formats).
struct MeshWarning {
  // FacesLeftOut: `count` faces named a vertex outside 0..expected-1;
  // FacesWrittenAsRead: the same, written as they stand (.asc);
  // VertexCountDiffers, FaceCountDiffers: `count` listed, `expected` declared;
  // CoordinateBeyondDouble: `count` coordinates;
  // NameNotQuoted: the name token `token` is not in quotes (`why`), `object` is the name used;
  // ObjectsLost: `count` objects were read as entries of its lists, `token` names them.
  Problem kind;
  std::string object;  // the object's name
  std::int64_t count = 0;
  std::int64_t expected = 0;
  std::int64_t line = 0;  // where the object begins in the input (0: not known)
  std::string_view token; // NameNotQuoted: the token as read; ObjectsLost: the objects, in words
                          // (valid during the call)
  const char* why = "";   // NameNotQuoted: what is wrong with it
};

// An object of the batch command that gets no file of its own, or another
// name than its own.
struct PlacementReport {
  std::string object;  // the object's name
  std::string file;    // the file refused, or the one written instead
  std::string wanted;  // renamed for a number: the name the object's own name gives
  unsigned changes = 0;  // renamed: why, in NameChange bits (placement.hpp)
  OpenFailure why = OpenFailure::CannotCreate;
  int err = 0;
  std::int64_t line = 0;  // where the object begins in the input (0: not known)
};

// The questions a run asks its user, with typed answers.
class RunQuestions {
 public:
  virtual ~RunQuestions() = default;
  // The file holds more than one polyhedron: how are they written?
  virtual OutputMode summary(const std::string& symfile, std::int64_t numgroups,
                             std::int64_t numobjects) = 0;
  // An output name, as typed (".asc" is added by the run).
  virtual std::string output_name() = 0;
  // The object's file `out_name` could not be created.
  virtual FileExistsAnswer file_exists(const std::string& out_name, OpenFailure why, int err) = 0;
};

// What a run tells as it goes, in the order it happens.
class RunEvents {
 public:
  virtual ~RunEvents() = default;
  // A new stage of the run: whatever the last question or object showed is
  // done with.
  virtual void restore_backdrop() = 0;
  // The counting pass is done: the file's GROUP and POLYHEDRON bodies.
  virtual void counted(std::int64_t /*numgroups*/, std::int64_t /*numobjects*/) {}
  // A new object is being converted into `out_name`.
  virtual void progress(std::string_view name_token, const std::string& out_name) = 0;
  // One step of the work on the object: '-', '\\' or '/'.
  virtual void spin(char frame) = 0;
  // False when spin() shows nothing: the run then does not call it for
  // every entry of a list (asked once, before the run reads).
  virtual bool shows_spin() const { return true; }
  // The object is complete and its file written out and closed.
  virtual void completion(const std::string& out_name) = 0;
  // The same, with the object's name token and the line where it begins
  // (0 unless wants_lines()): each completion carries its own object,
  // however late it is told.
  virtual void completion_of(std::string_view /*name_token*/, const std::string& out_name, std::int64_t /*line*/) {
    completion(out_name);
  }
  // True when completions and kept files should carry their objects'
  // lines (counting them costs a read of the input up to there).
  virtual bool wants_lines() const { return false; }
  // No further object: the run ends normally. `skipped`: objects the user
  // chose to skip (FileExistsAnswer::Skip).
  virtual void end_of_file(std::int64_t skipped) = 0;
  // The run ends early, or a file could not be written.
  virtual void error(const ErrorReport& report) = 0;
  // An object's data does not fit its format or its description.
  virtual void mesh_warning(const MeshWarning& /*warning*/) {}
  // The object of name token `name_token`, beginning at `line`, was read
  // whole and left out by the user's choice (Settings::leave_out, which
  // gives `why`): it has no file, and a single file holds nothing of it.
  virtual void left_out(std::string_view /*name_token*/, std::int64_t /*line*/, const std::string& /*why*/) {}
  // The input as a whole has a problem the run went on past (data after
  // the byte 26 that ends it).
  virtual void file_problem(const FileProblem& /*problem*/) {}
  // Long work in progress: `done` of `total` input bytes read so far over
  // both passes (total is twice the file size, 0 when unknown). Called
  // about once per megabyte.
  virtual void working(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
};

// The batch command's notices about its queued files: an object is
// skipped (its file cannot be made; the run goes on with the next), an
// existing file is kept instead (no-clobber), or the object's file gets
// another name (the run wrote that name already).
class PlacementNotices {
 public:
  virtual ~PlacementNotices() = default;
  virtual void skipped(const PlacementReport& /*report*/) {}
  virtual void kept(const PlacementReport& /*report*/) {}
  virtual void renamed(const PlacementReport& /*report*/) {}
};

// All of a run's meeting points with its user: what a front end implements.
class Interaction : public RunQuestions, public RunEvents, public PlacementNotices {};

}  // namespace tarvolen
