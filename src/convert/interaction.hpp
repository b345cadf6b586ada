// The points at which a conversion run meets its user.
//
// The run calls these in a fixed order; the interactive program draws its
// panels from them, the batch command answers them from its options, and
// tests script them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvolen {

// Why the file-exists dialog comes up.
enum class OpenFailure {
  Exists,        // a file of that name is there
  NotPlainName,  // a name taken from the input holds a path separator or a drive colon
  CannotCreate,  // any other failure to create it (see the errno given)
  IsInput,       // it is a file that the run reads
};

enum class ErrorKind {
  OpenInput,      // "Unable to open file --> "
  OutputExists,   // " --> Already Exists, Rename!" (any failure to create the single file)
  UnexpectedEof,  // "Unexpected End of File Reached in --> "
  WriteFailed,    // "Unable to write file --> "
  Stopped,        // the file-exists dialog gave up (batch only)
};

struct ErrorReport {
  ErrorKind kind;
  std::string message;  // the text of the message box
  int err = 0;          // errno behind it, 0 when none
  std::string file;     // the file it is about (input or output)
  bool is_input = false;  // OutputExists: the name reaches an input of the run
};

class Interaction {
 public:
  virtual ~Interaction() = default;

  // Brings the backdrop back on the screen.
  virtual void restore_backdrop() = 0;
  // More than one polyhedron: '1' separate files, '2' a single file.
  virtual char summary(const std::string& symfile, std::int64_t numgroups,
                       std::int64_t numobjects) = 0;
  // One typed word, the character after it consumed.
  virtual std::string output_name() = 0;
  // The object's file could not be created: '1' new name, '2' overwrite;
  // 0 stops the run (the interactive program never gives it).
  virtual char file_exists(const std::string& studio_name, OpenFailure why, int err) = 0;
  // A new object is being converted into `studio_name`.
  virtual void progress(std::string_view name_token, const std::string& studio_name) = 0;
  // One spinner frame: '-', '\\' or '/'.
  virtual void spin(char frame) = 0;
  // The object is complete and its file written out and closed (pauses
  // 2000 ms on screen).
  virtual void completion(const std::string& studio_name) = 0;
  // No further object (pauses 1500 ms on screen).
  virtual void end_of_file() = 0;
  // The message box at column 20, row 11.
  virtual void error(const ErrorReport& report) = 0;
  // Long work in progress: `done` of `total` input bytes read so far over
  // both passes (total is twice the file size, 0 when unknown). Called
  // about once per megabyte.
  virtual void working(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
};

}  // namespace tarvolen
