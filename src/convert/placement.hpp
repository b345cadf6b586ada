// Where the batch command's files go, and under which names: the rules of
// an archive run. A file is never written over one of the run's inputs,
// over what this run wrote itself (a repeated object name gets NAME-2.EXT,
// NAME-3.EXT, ...), nor over an existing file without `force`.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "convert/file_id.hpp"
#include "convert/interaction.hpp"

namespace tarvolen {

struct PlacementRules {
  std::string output_dir;   // empty: the current directory
  bool force = false;       // replace files that existed before the run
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
    std::string name;    // the file (in the output directory)
    std::string wanted;  // Write: the name asked for, when `name` is another one
    bool replace = false;  // Write: an existing file of that name is replaced
    OpenFailure why = OpenFailure::CannotCreate;
    int err = 0;
  };

  // The file for an object whose file name (extension included) derives
  // from the input as `file_name`. `inputs`: the files the run reads.
  Decision place(const std::string& file_name, const std::vector<FileId>& inputs);

  // `name` in the output directory.
  std::string in_output_dir(const std::string& name) const;

 private:
  PlacementRules rules_;
  std::unordered_set<std::string> taken_;  // files this run has written or is writing
};

}  // namespace tarvolen
