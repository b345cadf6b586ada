// One conversion of a Symbolics geometry file into 3D Studio ASC output.
#pragma once

#include <cstdint>
#include <string>

#include "convert/interaction.hpp"
#include "convert/writer.hpp"

namespace tarvolen {

// An output file shared by several runs (the batch command's single file).
struct SharedOutput {
  OutFile file;
  std::string name;
  bool pass = false;  // the ambient-light header has been written
};

class WordReader;

// The counting pass: bodies of type "GROUP" and "POLYHEDRON" from the
// reader's position to the end of the data.
void CountBodies(WordReader& in, std::int64_t& numgroups, std::int64_t& numobjects);

// Converts `symfile`. Returns 1 when the run stops before the object pass
// (input not opened, single output file not created), 0 otherwise.
int convert(const std::string& symfile, Interaction& ui);

// The same run in single-file mode into `shared`, which is open already and
// stays open: no summary and no output-name prompt.
int convert(const std::string& symfile, Interaction& ui, SharedOutput& shared);

}  // namespace tarvolen
