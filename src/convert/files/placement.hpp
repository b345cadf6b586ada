// Where the batch command's files go, and under which names: the rules of
// an archive run.
//
// An object's file name is a function of the run's inputs alone: its name
// made safe for a file system (SafeStem), numbered NAME-2.EXT, NAME-3.EXT,
// ... when an earlier object of this run was assigned the same name. What
// is on the disk never changes a name; it decides only what happens there:
// a new name is written, an existing file is skipped (default), kept
// (no_clobber) or replaced (force). So a resumed run (no_clobber) restores
// exactly the files an interruption left missing, a forced re-run replaces
// the same files, and runs split by FILE into folders of their own
// (--by-file) give the same tree in any order. A file is never written
// over one of the run's inputs.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "convert/base/file_id.hpp"
#include "convert/base/open_failure.hpp"

namespace tarvolen {

// The longest file name (one path component) written: the common limit of
// Linux file systems, fixed so that names do not depend on the machine.
constexpr std::size_t kNameMax = 255;

// Why a derived name was changed on its way to a file name (bits).
enum NameChange : unsigned {
  kNameNumbered = 1,     // the name was assigned to an earlier object of this run
  kNameUnsafeBytes = 2,  // '/', '\\', ':' or control bytes became '_'
  kNameEmpty = 4,        // an empty name became "_"
  kNameLeadingDot = 8,   // a name beginning with '.' got '_' in front
  kNameTooLong = 16,     // cut at a character boundary to fit kNameMax
};

// `object` made safe as the stem of a file name: '/', '\\', ':' and control
// characters (bytes below 32 and 127, and C1 controls in UTF-8) become
// '_'; an empty name, or one beginning with '.', gets '_' in front. Sets the NameChange bits in `changes`.
// The stem is not cut: see FitFileName.
std::string SafeStem(std::string_view object, unsigned& changes);

// stem + suffix + extension, the stem cut at a UTF-8 character boundary
// so that the whole fits kNameMax bytes. Sets kNameTooLong when cut.
std::string FitFileName(std::string_view stem, std::string_view suffix, std::string_view extension,
                    unsigned& changes);

// A file name without its extension: cut at its last '.', unless the name
// begins there or what is left is "." or "..".
std::string_view StemOf(std::string_view name);

// --by-file: the folder of FILE's objects, relative to the output
// directory: FILE's path without its extension, a leading '/' and "."
// components dropped ("./archive/a.sym" -> "archive/a"; standard input
// "-" -> "stdin"); with `keep_extension`, the extension stays, its dot
// made '_' ("a/chair.SYM" -> "a/chair_SYM"). False for a path with a ".."
// component, which would leave the output directory.
bool FolderOfFile(std::string_view file, std::string& folder, bool keep_extension = false);

// Whether a FILE's folder keeps its extension: when another file beside it
// has the same name but for the extension ("chair.sym" and "chair.SYM"), or
// is named as its stem ("chair"), their objects would share one folder.
// Decided from FILE's directory alone (each listed once), so that every
// split of an archive into runs gives each FILE the same folder. Files of
// the `ignored_extensions` (the outputs' own) and folders are not FILEs.
class SiblingStems {
 public:
  explicit SiblingStems(std::vector<std::string> ignored_extensions);
  bool clashes(std::string_view file);

 private:
  struct Listing {
    std::unordered_map<std::string, int> stems;  // stem -> how many files have it
    std::unordered_set<std::string> names;
  };
  Listing list(const std::string& dir) const;
  std::vector<std::string> ignored_;
  std::unordered_map<std::string, Listing> dirs_;
};

struct PlacementRules {
  std::string output_dir;   // empty: the current directory
  bool force = false;       // replace files that exist
  bool no_clobber = false;  // keep existing files, their objects skipped quietly
};

class Placement {
 public:
  explicit Placement(PlacementRules rules) : rules_(std::move(rules)) {}

  struct Decision {
    enum Kind {
      Write,  // write `name`
      Skip,   // the object cannot be written: `why`, `err`
      Keep,   // an existing file is kept (no_clobber): the object is not converted
    } kind = Write;
    std::string name;      // the file (in the output directory)
    std::string wanted;    // kNameNumbered: the name the object's own name gives
    unsigned changes = 0;  // NameChange bits: how `name` differs from the object's name
    bool replace = false;  // Write: an existing file of that name is replaced
    OpenFailure why = OpenFailure::CannotCreate;
    int err = 0;
  };

  // The file for the object named `object`, in a file of `extension`
  // (".asc"). `inputs`: the files the run reads. The name is assigned
  // whatever the decision, so a later object of the same name is numbered.
  Decision place(std::string_view object, std::string_view extension, const std::vector<FileId>& inputs);

  // The folder under the output directory that the next objects go into
  // (--by-file), made when the first of them is placed; empty for the
  // output directory itself.
  void set_folder(std::string folder) { folder_ = std::move(folder); }

  // `name` in the output directory.
  std::string in_output_dir(const std::string& name) const;

  // Hidden files of runs that no longer exist, removed from the folders
  // the objects went into since the last call (see RemoveLeftovers).
  std::vector<std::string> take_leftovers() { return std::move(leftovers_); }

 private:
  // Makes the folder (and its parents) unless done, and removes the
  // leftovers in it; 0 or the errno.
  int make_folder();

  PlacementRules rules_;
  std::string folder_;
  std::unordered_set<std::string> made_;      // folders made or found
  std::unordered_set<std::string> assigned_;  // names given to this run's objects
  std::vector<std::string> leftovers_;
};

}  // namespace tarvolen
