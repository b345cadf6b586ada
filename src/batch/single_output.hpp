// The batch command's single file (-s NAME): where its bytes go (a file
// named once complete, or a stream that gets whole objects only), and its
// end.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "batch/options.hpp"
#include "convert/base/file_id.hpp"
#include "convert/pass/output_files.hpp"
#include "convert/files/placement.hpp"

namespace tarvolen {

struct SingleOutput {
  SharedOutput shared;
  int spool_target = -1;  // the stream a spooled file is copied to (owned)
  ~SingleOutput();
};

enum class SingleSetUp {
  Ready,   // `single` takes the run's objects
  Kept,    // -n and the file exists: nothing of the run goes there
  Failed,  // told on `err`
};

// Sets up `single` for -s NAME (relative to the output directory unless
// absolute; "-" standard output): a file written under no name until
// complete, or a stream (a device, a named pipe, one of the process's own
// streams through its inherited descriptor) that gets whole objects only.
// `results` is cleared when the file is standard output, which takes the
// data. `inputs`: the run's FILEs, never written over.
SingleSetUp SetUpSingle(const BatchOptions& o, const Placement& placement, const std::vector<FileId>& inputs,
                        SingleOutput& single, bool& results, std::ostream& err);

// The single file's end: what its format still needs, its bytes sent to its
// stream, its name; not kept when `fatal`. False, told on `err`, when any
// of it failed.
bool FinishSingle(SingleOutput& single, bool fatal, std::ostream& err);

}  // namespace tarvolen
