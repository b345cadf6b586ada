// The straightforward converter that the benchmark measures against: words
// through iostream >>, one fixed/precision(10) stream per number, trimmed.
// Separate-file mode only, into the current directory; for the inputs of
// the benchmark it writes the same bytes as sym2asc.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Formats one coordinate word. strtod stops at the first character that cannot belong to a number,
// so "1.530e+00)" is read as 1.53 and needs no trimming first.
std::string coord(const std::string& w) {
  const double v = std::strtod(w.c_str(), nullptr);
  // A magnitude below 1e-10 skips the stream but keeps its sign: -1e-11 gives "-0". The word "-0"
  // gives "0", since negative zero is not less than 0.
  if (std::fabs(v) < 1e-10) return v < 0 ? "-0" : "0";
  std::ostringstream os;
  os << std::fixed << std::setprecision(10) << std::fabs(v);
  std::string s = os.str();
  while (s.back() == '0') s.pop_back();
  // The zero stripping stops at the point, so zeros of the whole part survive: "5950.0000000000"
  // becomes "5950." and then "5950", while "162.0900000000" becomes "162.09".
  if (s.back() == '.') s.pop_back();
  return (v < 0 ? "-" : "") + s;
}

long index(const std::string& w) { return std::strtol(w.c_str(), nullptr, 10); }

std::string digits(const std::string& w) {
  std::string d;
  for (char c : w)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// Consumes the stream up to and including the key, so the caller's next >> gets the word after it.
// False means the input ran out.
bool search(std::istream& in, const std::string& key) {
  std::string w;
  while (in >> w)
    if (w == key) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: baseline_convert FILE\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::string w;
  long groups = 0, objects = 0;
  while (in >> w) {
    if (w == ":body" && in >> w) {
      if (w == "GROUP") ++groups;
      if (w == "POLYHEDRON") ++objects;
    }
  }
  // The counting loop ends with the stream in a failed state, which must be cleared before the
  // seek or the second pass would read nothing.
  in.clear();
  in.seekg(0);
  while (search(in, ":name")) {
    std::string name, type, a, points, b, faces;
    in >> name;
    if (!search(in, ":body") || !(in >> type)) return 1;
    // Decided before the output is opened, so a body of another type leaves no file behind.
    if (type != "POLYHEDRON") continue;
    // The first and last characters of the name are dropped, so "CUBE" in quotes opens CUBE.asc.
    // Binary mode leaves the written \r\n as it is.
    std::ofstream out(name.substr(1, name.size() - 2) + ".asc", std::ios::binary);
    out << "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n";
    out << "Named object: " << name << "\r\n";
    if (!search(in, ":description")) return 1;
    in >> a >> points >> b >> faces;
    out << "Tri-mesh, Vertices: " << digits(points) << "     Faces: " << digits(faces)
        << "\r\nVertex list:\r\n";
    if (!search(in, ":numbered-vertices")) return 1;
    std::string i, x, y, z;
    for (long n = 0;; ++n) {
      in >> i >> x >> y >> z;
      out << "Vertex " << n << ":  X: " << coord(x) << "     Y: " << coord(y) << "     Z: " << coord(z)
          << "\r\n";
      // Tested after the row is written, because the word that closes the list also holds the last
      // Z.
      if (z.find("))") != std::string::npos) break;
    }
    out << "Face list:\r\n";
    if (!search(in, ":numbered-faces-by-vertex")) return 1;
    for (long n = 0;; ++n) {
      in >> i >> x >> y >> z;
      const bool last = z.find("))") != std::string::npos;
      const std::string c = z.substr(0, z.size() - (last ? 2 : 1));
      // Indices go down by one to match the vertex numbers above, which start at 0: "38)" is
      // printed as 37.
      out << "Face " << n << ":    A:" << index(x) - 1 << " B:" << index(y) - 1 << " C:" << index(c) - 1
          << " AB:1 BC:1 CA:1\r\n";
      if (last) break;
    }
  }
  return groups + objects >= 0 ? 0 : 1;
}
