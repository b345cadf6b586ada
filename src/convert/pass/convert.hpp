// One conversion of a Symbolics geometry file into 3D Studio ASC output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/pass/info.hpp"
#include "convert/pass/interaction.hpp"
#include "convert/pass/settings.hpp"
#include "convert/formats/mesh_writer.hpp"
#include "convert/pass/output_files.hpp"
#include "convert/files/placement.hpp"
#include "convert/files/out_file.hpp"

namespace tarvolen {

struct ConvertOptions {
  // What the user chose (null: the defaults, .asc in the current directory).
  const Settings* settings = nullptr;
  // The file opened, when it is not the name the run shows (standard
  // input copied to a temporary file).
  std::string open_as;
  // Files of the run besides the one converted (the batch command's other
  // inputs): no output is ever opened over one of them.
  std::vector<FileId> inputs;
  // Single-file mode into this file: no summary and no output-name prompt.
  SharedOutput* shared = nullptr;
  // Queued files (below) shared with the runs of other FILEs: one writer
  // for them all, and files of this run told after it ends (to `ui`, which
  // the caller keeps until SharedQueue::waiting_for() gives 0).
  SharedQueue* queue = nullptr;
  // Separate files are created, written and closed in order by the
  // writer's helper while the next objects are read, each under no name
  // until it is complete; a file's completion or failure is told once
  // known (after later progress() calls). `placement` names them (the
  // run's own rules when null: the output directory, nothing replaced);
  // an object whose file cannot be made is told (Interaction::skipped) and
  // read through, and the run goes on. Only a failure that would fail
  // every later file (EndsWriting) stops it.
  bool queued_files = false;
  // The counting pass before the object pass (the interactive program's
  // summary dialog needs its counts). Without it the input is read once,
  // no summary is asked for, and Interaction::counted() comes after the
  // object pass with the POLYHEDRON bodies it met (and 0 groups).
  bool count_first = true;
  Placement* placement = nullptr;
  // Every body is also told to `info` as --info sees it (each POLYHEDRON
  // with the file it went to, and drawn on `info_picture` when given, then
  // on the picture each InfoReceiver::picture() gives back), and
  // the file's own problems at its end: the catalogue made in the same
  // pass as the conversion.
  InfoReceiver* info = nullptr;
  Picture* info_picture = nullptr;
};

// Converts `symfile`. Returns 1 when the run stops before the object pass
// (input not opened, single output file not created), 0 otherwise.
int convert(const std::string& symfile, Interaction& ui, const ConvertOptions& options = {});

}  // namespace tarvolen
