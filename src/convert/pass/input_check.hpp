// Why a file gave no object: told to the user instead of a silent nothing.
#pragma once

#include <cstdint>
#include <string>

namespace tarvolen {

// Looks at the file at `path` that held no POLYHEDRON body and says why in a
// few words: "empty file", "not a text file (it holds NUL bytes)",
// keywords in another case than the format's (with the line of the first),
// or "no POLYHEDRON body found" with the GROUP bodies it holds. Reads the
// file once; called only for such files.
std::string WhyNoPolyhedron(const std::string& path);

}  // namespace tarvolen
