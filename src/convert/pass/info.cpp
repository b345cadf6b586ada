/*
 * Lists the bodies of a geometry file without converting it. ReadInfo() walks the file, fills one
 * ObjectInfo per body and hands it on before the next is read. A POLYHEDRON's lists first pass
 * through an InfoSink, then TellBody() completes the record. TellWalkEnd() has to come last, as it
 * needs the final count of polyhedra and the reader's end state.
 */
#include "convert/pass/info.hpp"

#include <cerrno>
#include <memory>

#include "convert/pass/input_check.hpp"
#include "convert/read/line_counter.hpp"
#include "convert/pass/info_sink.hpp"
#include "convert/pass/body_walk.hpp"
#include "convert/read/reader.hpp"

namespace tarvolen {
namespace {

}  // namespace

// Digits that DeclaredCount() rejects give false, so they alone start no search for lost objects;
// "12" with 11 listed gives true.
bool CountDiffers(const std::string& digits, std::int64_t listed) {
  std::int64_t n = 0;
  return DeclaredCount(digits, n) && n != listed;
}

ObjectInfo InfoOfBody(const BodyWalk& walk, LineCounter& lines) {
  ObjectInfo info;
  info.line = lines.line_at(walk.offset());
  info.name = ObjectName(walk.token());
  info.name_not_quoted = NameNotQuoted(walk.token()) != nullptr;
  info.type = walk.type();
  info.polyhedron = walk.polyhedron();
  return info;
}

void TellBody(InfoReceiver& to, ObjectInfo& info, std::uint64_t first_not_four, Picture*& picture,
              LineCounter& lines, std::uint64_t from, std::uint64_t to_offset) {
  // The conversion's rule for lost objects: looked for when a count differs.
  if (!info.cut && (CountDiffers(info.declared_vertices, info.vertices) || CountDiffers(info.declared_faces, info.faces)))
    info.lost = NamesWithin(lines, from, to_offset);
  // The offset stays 0 until the sink meets such an entry, hence the test.
  if (info.not_four_words > 0) info.not_four_line = lines.line_at(first_not_four);
  if (picture) picture = to.picture(*picture);
  to.object(info);
}

void TellWalkEnd(InfoReceiver& to, const BodyWalk& walk, LineCounter& lines, const WordReader& in,
                 const std::string& path, std::int64_t polyhedra) {
  if (walk.end() == WalkEnd::NameWithoutBody) {
    ObjectInfo info;
    info.line = lines.line_at(walk.offset());
    info.name = ObjectName(walk.token());
    info.name_not_quoted = NameNotQuoted(walk.token()) != nullptr;
    info.cut = true;
    to.object(info);
  }
  // After a read error the rest of the input is unknown, so no claim is made about absent bodies
  // or trailing data.
  if (in.read_error() != 0) return;
  if (polyhedra == 0) to.file_problem(WhyNoPolyhedron(path));
  if (std::uint64_t at; in.end_mark(at)) {
    if (FileProblem p; DataAfterEndMark(path, at, p)) to.file_problem(p);
  }
}

int ReadInfo(const std::string& path, InfoReceiver& to, Picture* picture) {
  int err = 0;
  std::unique_ptr<WordReader> in = WordReader::open_file(path, err);
  if (!in) return err;
  in->rewind();  // index every word, as the object pass does
  WorkingHook<InfoReceiver> hook{&to, in->size()};
  in->on_progress(WorkingHook<InfoReceiver>::tell, &hook);
  BodyWalk walk(*in);
  LineCounter lines(path);
  std::int64_t polyhedra = 0;
  while (walk.next()) {
    ObjectInfo info = InfoOfBody(walk, lines);
    if (!info.polyhedron) {
      to.object(info);
      continue;
    }
    // Counted before its lists are read, so one cut short still keeps WhyNoPolyhedron() from being
    // asked.
    ++polyhedra;
    // The sink fills `info` by reference, `cut` included, which ends the loop below.
    InfoSink sink(info, picture, *in);
    walk.read(sink);
    TellBody(to, info, sink.first_not_four(), picture, lines, walk.offset(), in->offset());
    if (info.cut) break;
  }
  TellWalkEnd(to, walk, lines, *in, path, polyhedra);
  // Bodies told before a read error are not taken back.
  return in->read_error() != 0 ? EIO : 0;
}

}  // namespace tarvolen
