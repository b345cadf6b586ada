/*
 * Writes the report on what each input file holds, as aligned text or as one JSON document, piece
 * by piece as objects arrive. For each file, file() resets the per-file state, object() and
 * file_problem() add to it, and file_done() writes the end and adds the totals to the run's. The
 * JSON frame is put together by hand from these calls, so leaving one out or changing their order
 * breaks the document. The helpers for problems, numbers and read errors keep no state and can be
 * used on their own.
 */
#include "batch/info_report.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "batch/account/report.hpp"
#include "convert/pass/body_walk.hpp"
#include "convert/read/number.hpp"

#include <nlohmann/json.hpp>

namespace tarvolen {
namespace {

using Json = nlohmann::ordered_json;

// JSON text, compact; bytes of names that are not UTF-8 become U+FFFD.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The declared count as JSON: a number, or null when there is none.
Json Declared(const std::string& digits) {
  // `n` is used only when DeclaredCount says it found a number.
  std::int64_t n = 0;
  return DeclaredCount(digits, n) ? Json(n) : Json(nullptr);
}

// A coordinate as JSON: an integral one as an integer ("0", not "0.0").
Json Coordinate(double v) {
  // The range is tested before the cast, because converting a double that does not fit in 64 bits
  // is undefined. NaN fails the comparisons and goes on as a double, which the JSON library writes
  // as null. 2.5 casts to 2, differs, and stays 2.5; 3.0 becomes 3.
  if (v > -9e18 && v < 9e18 && v == static_cast<double>(static_cast<std::int64_t>(v)))
    return Json(static_cast<std::int64_t>(v));
  return Json(v);
}

}  // namespace

std::string InfoNumber(double v) {
  // No terminating zero is needed: the string's end comes from what format_shortest returns.
  char buf[32];
  return std::string(buf, format_shortest(v, buf));
}

// A kind is listed at most once, and only when it occurred, so the list's size is the number of
// kinds and not of occurrences. Three faces out of range and two with a repeated index give two
// entries, with counts 3 and 2.
std::vector<ProblemCount> InfoProblems(const ObjectInfo& i) {
  std::vector<ProblemCount> p;
  if (i.name_not_quoted) p.push_back({Problem::NameNotQuoted, 1});
  if (i.faces_outside) p.push_back({Problem::FaceOutOfRange, i.faces_outside});
  if (i.repeated_index) p.push_back({Problem::FaceRepeatedIndex, i.repeated_index});
  if (i.out_of_sequence) p.push_back({Problem::VertexOutOfSequence, i.out_of_sequence});
  // A cut object's lists are short because they are cut: no count differs.
  if (!i.cut && CountDiffers(i.declared_vertices, i.vertices)) p.push_back({Problem::VertexCountDiffers, 1});
  if (!i.cut && CountDiffers(i.declared_faces, i.faces)) p.push_back({Problem::FaceCountDiffers, 1});
  if (!i.lost.empty()) p.push_back({Problem::ObjectsLost, static_cast<std::int64_t>(i.lost.size())});
  if (i.coords_beyond) p.push_back({Problem::CoordinateBeyondDouble, i.coords_beyond});
  if (i.not_four_words) p.push_back({Problem::EntryNotFourWords, i.not_four_words});
  if (i.cut) p.push_back({Problem::UnexpectedEndOfFile, 1});
  return p;
}

// ESPIPE is what seeking on a pipe gives, and its system text would not tell the user what to do.
std::string InfoReadError(int err) {
  return err == ESPIPE ? "not a regular file (it is read twice)" : std::strerror(err);
}

namespace {

// Text wider than its column is kept whole and pushes the rest of the line to the right.
std::string Pad(const std::string& s, std::size_t width, bool right) {
  if (s.size() >= width) return s;
  const std::string fill(width - s.size(), ' ');
  return right ? fill + s : s + fill;
}

}  // namespace

void InfoReport::begin() {
  if (json_) out_ << "{\"files\":[";
}

// Must come before the file's first object: whatever the previous file left in the totals,
// problems and separators is cleared here.
void InfoReport::file(const std::string& shown) {
  if (progress_) progress_->clear();
  shown_ = shown;
  totals_ = {};
  file_problems_.clear();
  first_object_ = true;
  if (json_) {
    // Separators are written before an item, not after it, so no trailing comma can appear,
    // however many files follow.
    out_ << (first_file_ ? "\n" : ",\n") << "{\"file\":" << Dump(shown) << ",\"objects\":[";
  } else {
    out_ << (first_file_ ? "" : "\n") << Printable(shown) << "\n"
         << "    line  type          vertices     faces  name\n";
  }
  first_file_ = false;
}

void InfoReport::working(std::uint64_t done, std::uint64_t /*total*/) {
  if (progress_) progress_->read(done);
}

// Counts the object first, then writes it in one of the two forms. Every body counts, but the
// progress line and the run's object total count polyhedra only.
void InfoReport::object(const ObjectInfo& i) {
  if (progress_) {
    progress_->clear();
    if (i.polyhedron) progress_->object();
  }
  ++totals_.bodies;
  if (i.polyhedron) ++totals_.polyhedra;
  if (i.type == "GROUP") ++totals_.groups;
  totals_.vertices += i.vertices;
  totals_.faces += i.faces;
  const auto problems = InfoProblems(i);
  // Adds the number of kinds, not their counts: an object with 40 bad faces of one kind adds 1.
  totals_.problems += static_cast<std::int64_t>(problems.size());
  if (json_) {
    // The ordered JSON type keeps keys in the order they are set here.
    Json o;
    o["name"] = i.name;
    o["type"] = i.type;
    o["line"] = i.line;
    if (i.polyhedron) {
      o["vertices"] = {{"declared", Declared(i.declared_vertices)}, {"listed", i.vertices}};
      o["faces"] = {{"declared", Declared(i.declared_faces)}, {"listed", i.faces}};
      if (i.has_bbox)
        o["bbox"] = {{"min", {Coordinate(i.min[0]), Coordinate(i.min[1]), Coordinate(i.min[2])}},
                     {"max", {Coordinate(i.max[0]), Coordinate(i.max[1]), Coordinate(i.max[2])}}};
    }
    // Made an array explicitly, since a default JSON value would be written as null, not [], for
    // an object without problems.
    Json list = Json::array();
    for (const auto& [kind, count] : problems) {
      Json p = {{"kind", ProblemName(kind)}, {"count", count}};
      if (kind == Problem::EntryNotFourWords) p["line"] = i.not_four_line;
      if (kind == Problem::ObjectsLost) {
        Json lost = Json::array();
        for (const LostObject& l : i.lost) lost.push_back({{"name", l.name}, {"line", l.line}});
        p["objects"] = std::move(lost);
      }
      list.push_back(std::move(p));
    }
    o["problems"] = std::move(list);
    if (!i.output.empty()) o["output"] = i.output;  // converted in the same run
    // Each object goes out as soon as it is complete, so memory does not grow with the number of
    // objects.
    out_ << (first_object_ ? "\n " : ",\n ") << Dump(o);
    first_object_ = false;
    return;
  }
  const bool p = i.polyhedron;
  out_ << Pad(std::to_string(i.line), 8, true) << "  " << Pad(Printable(i.type), 10, false) << "  "
       << Pad(p ? std::to_string(i.vertices) : "-", 10, true) << "  " << Pad(p ? std::to_string(i.faces) : "-", 8, true)
       << "  " << Printable(i.name) << "\n";
  // The columns and gaps before the name take 8+2+10+2+10+2+8+2 = 44 characters, so these lines
  // start two past the name.
  const std::string indent(46, ' ');
  if (i.has_bbox)
    out_ << indent << "bbox " << InfoNumber(i.min[0]) << " " << InfoNumber(i.min[1]) << " " << InfoNumber(i.min[2]) << " .. "
         << InfoNumber(i.max[0]) << " " << InfoNumber(i.max[1]) << " " << InfoNumber(i.max[2]) << "\n";
  // Same kinds and order as in the JSON form; what follows the name depends on the kind, and by
  // default it is the count.
  for (const auto& [kind, count] : problems) {
    out_ << indent << ProblemName(kind);
    switch (kind) {
      case Problem::VertexCountDiffers:
        out_ << ": " << i.vertices << " listed, " << i.declared_vertices << " declared";
        break;
      case Problem::FaceCountDiffers:
        out_ << ": " << i.faces << " listed, " << i.declared_faces << " declared";
        break;
      case Problem::EntryNotFourWords:
        out_ << ": " << count << " (the first ends at line " << i.not_four_line << ")";
        break;
      case Problem::ObjectsLost: out_ << ": " << Printable(LostObjectsText(i.lost)); break;
      case Problem::UnexpectedEndOfFile: break;
      default: out_ << ": " << count; break;
    }
    out_ << "\n";
  }
}

// Kept until file_done(), because the objects' list is still being written when these arrive.
void InfoReport::file_problem(const FileProblem& problem) {
  file_problems_.push_back(problem);
  ++totals_.problems;
}

bool InfoReport::file_done(int err) {
  if (progress_) progress_->clear();
  const Totals& t = totals_;
  ++files_;
  objects_ += t.polyhedra;
  problems_ += t.problems;
  // The same condition that makes this method return false. A file holding only groups counts as
  // having given no object.
  if (err != 0 || t.polyhedra == 0) gave_none_.push_back(shown_);
  if (json_) {
    // An empty list closes on its own line as "[]".
    out_ << (first_object_ ? "]" : "\n]");
    Json list = Json::array();
    for (const FileProblem& p : file_problems_) {
      Json j = {{"kind", ProblemName(p.kind)}, {"detail", p.detail}};
      if (p.line > 0) j["line"] = p.line;
      if (p.kind == Problem::DataAfterEndMark) j["bytes"] = p.bytes;
      list.push_back(std::move(j));
    }
    out_ << ",\"problems\":" << Dump(list);
    if (err != 0) out_ << ",\"error\":" << Dump(InfoReadError(err));
    out_ << ",\"totals\":{\"bodies\":" << t.bodies << ",\"polyhedra\":" << t.polyhedra << ",\"groups\":" << t.groups
         << ",\"vertices\":" << t.vertices << ",\"faces\":" << t.faces << ",\"problems\":" << t.problems << "}}";
    return err == 0 && t.polyhedra > 0;
  }
  if (err != 0) {
    // The text form stops here, without the file's problems and totals; the JSON form above writes
    // them along with the error.
    out_ << "  cannot read: " << InfoReadError(err) << "\n";
    return false;
  }
  for (const FileProblem& p : file_problems_)
    out_ << "  " << ProblemName(p.kind)
         << (p.kind == Problem::DataAfterEndMark ? " (line " + std::to_string(p.line) + ")" : "") << ": "
         << Printable(p.detail) << "\n";
  out_ << "  " << t.bodies << (t.bodies == 1 ? " body" : " bodies") << " (" << t.polyhedra << " POLYHEDRON, "
       << t.groups << " GROUP), " << t.vertices << " vertices, " << t.faces << " faces, " << t.problems
       << (t.problems == 1 ? " problem\n" : " problems\n");
  return t.polyhedra > 0;
}

// With no file at all the result is still a full document, {"files":[]}.
void InfoReport::end() {
  if (json_) out_ << (first_file_ ? "]}\n" : "\n]}\n");
}

// Complete only after the last file_done(), which feeds all these totals. Files that could not be
// read are in the file count and also among those that gave no object.
std::string InfoReport::summary() const {
  std::string s = Count(files_, "file", "files") + ", " + Count(objects_, "object", "objects") + ", " +
                  Count(problems_, "problem", "problems");
  if (!gave_none_.empty())
    s += "; " + std::to_string(gave_none_.size()) + " gave no object" + NamedFiles(gave_none_);
  return s;
}

}  // namespace tarvolen
