#include "batch/info_report.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "batch/report.hpp"
#include "convert/read/number.hpp"

namespace tarvolen {
namespace {

// A JSON string: quotes, backslashes and control characters escaped, bytes
// that are not UTF-8 replaced by U+FFFD.
std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
      ++i;
    } else if (b < 0x20 || b == 0x7f) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", b);
      out += u;
      ++i;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else {
      if (const std::size_t len = Utf8Length(s, i); len > 0) {
        out.append(s.substr(i, len));
        i += len;
      } else {
        out += "\\ufffd";
        ++i;
      }
    }
  }
  return out + "\"";
}


// The declared count as JSON: a number, or null when there is none.
std::string Declared(const std::string& digits) {
  return digits.empty() || digits.size() > 18 ? "null" : std::to_string(std::stoll(digits));
}

}  // namespace

std::string InfoNumber(double v) {
  char buf[32];
  return std::string(buf, format_shortest(v, buf));
}

const char* ProblemName(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::FaceOutOfRange: return "face-out-of-range";
    case ProblemKind::FaceRepeatedIndex: return "face-repeated-index";
    case ProblemKind::VertexOutOfSequence: return "vertex-out-of-sequence";
    case ProblemKind::VertexCountDiffers: return "vertex-count-differs";
    case ProblemKind::FaceCountDiffers: return "face-count-differs";
    case ProblemKind::CoordinateBeyondDouble: return "coordinate-beyond-double";
    case ProblemKind::UnexpectedEndOfFile: return "unexpected-end-of-file";
  }
  return "problem";
}

std::vector<Problem> InfoProblems(const ObjectInfo& i) {
  std::vector<Problem> p;
  if (i.faces_outside) p.push_back({ProblemKind::FaceOutOfRange, i.faces_outside});
  if (i.repeated_index) p.push_back({ProblemKind::FaceRepeatedIndex, i.repeated_index});
  if (i.out_of_sequence) p.push_back({ProblemKind::VertexOutOfSequence, i.out_of_sequence});
  if (CountDiffers(i.declared_vertices, i.vertices)) p.push_back({ProblemKind::VertexCountDiffers, 1});
  if (CountDiffers(i.declared_faces, i.faces)) p.push_back({ProblemKind::FaceCountDiffers, 1});
  if (i.coords_beyond) p.push_back({ProblemKind::CoordinateBeyondDouble, i.coords_beyond});
  if (i.cut) p.push_back({ProblemKind::UnexpectedEndOfFile, 1});
  return p;
}

std::string InfoReadError(int err) {
  return err == ESPIPE ? "not a regular file (it is read twice)" : std::strerror(err);
}

namespace {

std::string Pad(const std::string& s, std::size_t width, bool right) {
  if (s.size() >= width) return s;
  const std::string fill(width - s.size(), ' ');
  return right ? fill + s : s + fill;
}

}  // namespace

void InfoReport::begin() {
  if (json_) out_ << "{\"files\":[";
}

void InfoReport::file(const std::string& shown) {
  totals_ = {};
  first_object_ = true;
  if (json_) {
    out_ << (first_file_ ? "\n" : ",\n") << "{\"file\":" << JsonString(shown) << ",\"objects\":[";
  } else {
    out_ << (first_file_ ? "" : "\n") << Printable(shown) << "\n"
         << "    line  type          vertices     faces  name\n";
  }
  first_file_ = false;
}

void InfoReport::object(const ObjectInfo& i) {
  ++totals_.bodies;
  if (i.polyhedron) ++totals_.polyhedra;
  if (i.type == "GROUP") ++totals_.groups;
  totals_.vertices += i.vertices;
  totals_.faces += i.faces;
  const auto problems = InfoProblems(i);
  totals_.problems += static_cast<std::int64_t>(problems.size());
  if (json_) {
    out_ << (first_object_ ? "\n " : ",\n ") << "{\"name\":" << JsonString(i.name)
         << ",\"type\":" << JsonString(i.type) << ",\"line\":" << i.line;
    if (i.polyhedron) {
      out_ << ",\"vertices\":{\"declared\":" << Declared(i.declared_vertices) << ",\"listed\":" << i.vertices
           << "},\"faces\":{\"declared\":" << Declared(i.declared_faces) << ",\"listed\":" << i.faces << "}";
      if (i.has_bbox)
        out_ << ",\"bbox\":{\"min\":[" << InfoNumber(i.min[0]) << "," << InfoNumber(i.min[1]) << "," << InfoNumber(i.min[2])
             << "],\"max\":[" << InfoNumber(i.max[0]) << "," << InfoNumber(i.max[1]) << "," << InfoNumber(i.max[2]) << "]}";
    }
    out_ << ",\"problems\":[";
    for (std::size_t k = 0; k < problems.size(); ++k)
      out_ << (k ? "," : "") << "{\"kind\":\"" << ProblemName(problems[k].kind) << "\",\"count\":" << problems[k].count
           << "}";
    out_ << "]}";
    first_object_ = false;
    return;
  }
  const bool p = i.polyhedron;
  out_ << Pad(std::to_string(i.line), 8, true) << "  " << Pad(Printable(i.type), 10, false) << "  "
       << Pad(p ? std::to_string(i.vertices) : "-", 10, true) << "  " << Pad(p ? std::to_string(i.faces) : "-", 8, true)
       << "  " << Printable(i.name) << "\n";
  const std::string indent(46, ' ');
  if (i.has_bbox)
    out_ << indent << "bbox " << InfoNumber(i.min[0]) << " " << InfoNumber(i.min[1]) << " " << InfoNumber(i.min[2]) << " .. "
         << InfoNumber(i.max[0]) << " " << InfoNumber(i.max[1]) << " " << InfoNumber(i.max[2]) << "\n";
  for (const auto& [kind, count] : problems) {
    out_ << indent << ProblemName(kind);
    switch (kind) {
      case ProblemKind::VertexCountDiffers:
        out_ << ": " << i.vertices << " listed, " << i.declared_vertices << " declared";
        break;
      case ProblemKind::FaceCountDiffers:
        out_ << ": " << i.faces << " listed, " << i.declared_faces << " declared";
        break;
      case ProblemKind::UnexpectedEndOfFile: break;
      default: out_ << ": " << count; break;
    }
    out_ << "\n";
  }
}

void InfoReport::file_done(int err) {
  const Totals& t = totals_;
  if (json_) {
    out_ << (first_object_ ? "]" : "\n]");
    if (err != 0) out_ << ",\"error\":" << JsonString(InfoReadError(err));
    out_ << ",\"totals\":{\"bodies\":" << t.bodies << ",\"polyhedra\":" << t.polyhedra << ",\"groups\":" << t.groups
         << ",\"vertices\":" << t.vertices << ",\"faces\":" << t.faces << ",\"problems\":" << t.problems << "}}";
    return;
  }
  if (err != 0) {
    out_ << "  cannot read: " << InfoReadError(err) << "\n";
    return;
  }
  out_ << "  " << t.bodies << (t.bodies == 1 ? " body" : " bodies") << " (" << t.polyhedra << " POLYHEDRON, "
       << t.groups << " GROUP), " << t.vertices << " vertices, " << t.faces << " faces, " << t.problems
       << (t.problems == 1 ? " problem\n" : " problems\n");
}

void InfoReport::end() {
  if (json_) out_ << (first_file_ ? "]}\n" : "\n]}\n");
}

}  // namespace tarvolen
