#include "convert/pass/convert.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "convert/pass/asc_sink.hpp"
#include "convert/read/line_counter.hpp"
#include "convert/pass/mesh_sink.hpp"
#include "convert/formats/format_table.hpp"
#include "convert/pass/body_walk.hpp"
#include "convert/pass/info_sink.hpp"
#include "convert/pass/read_both.hpp"
#include "convert/pass/input_check.hpp"
#include "convert/pass/lost_objects.hpp"
#include "convert/pass/output_files.hpp"
#include "convert/read/reader.hpp"

namespace tarvolen {
namespace {

// A body's lists as .asc text, with everything the loop calls inlined into
// it: otherwise the word reader's small functions hand each entry's words
// over in memory, stored and at once read back (6-9% of the time of a
// large file). The mesh formats' loops call their writers anyway.
template <bool kCheck>
[[gnu::flatten]] End ReadLists(BodyWalk& walk, AscSink<kCheck>& sink) {
  return walk.read(sink);
}
template <class Sink>
End ReadLists(BodyWalk& walk, Sink& sink) {
  return walk.read(sink);
}

constexpr std::string_view kAmbient = "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n";

// A name token not in quotes, told (rare: kept out of the body's loops).
[[gnu::noinline, gnu::cold]] void WarnAboutName(RunEvents& ui, std::string_view token, const std::string& name,
                                                const char* why, std::int64_t line) {
  ui.mesh_warning({Problem::NameNotQuoted, name, 0, 0, line, token, why});
}

// Objects read as entries of the lists of `name`, told (rare).
[[gnu::noinline, gnu::cold]] void WarnAboutLost(RunEvents& ui, const std::vector<LostObject>& lost,
                                                const std::string& name, std::int64_t line) {
  const std::string text = LostObjectsText(lost);
  ui.mesh_warning({Problem::ObjectsLost, name, static_cast<std::int64_t>(lost.size()), 0, line, text, ""});
}

// What the user should know about the object `name` just read by `body`:
// a name token not in quotes, faces outside its vertices, declared counts
// that differ from its lists (and the objects its lists then took in),
// coordinates beyond the range of a double. The file's bytes do not change
// for it. `line_of()`: where the object begins, asked only for a warning;
// `lost_of()`: the objects within its lists, asked only when a count differs.
template <class LineOf, class LostOf>
void WarnAboutObject(RunEvents& ui, const BodyReader& body, MeshFormat format, std::string_view token,
                     const std::string& name, const ObjectCounts& c, LineOf line_of, LostOf lost_of) {
  std::int64_t pn = 0, fn = 0;
  const bool vertices_differ = DeclaredCount(body.points(), pn) && pn != c.vertices;
  const bool faces_differ = DeclaredCount(body.faces(), fn) && fn != c.faces;
  const char* unquoted = NameNotQuoted(token);
  if (!c.faces_outside && !c.coords_outside && !vertices_differ && !faces_differ && !unquoted) return;
  const std::int64_t line = line_of();
  if (unquoted) WarnAboutName(ui, token, name, unquoted, line);
  if (c.faces_outside > 0)
    ui.mesh_warning({IsAsc(format) ? Problem::FacesWrittenAsRead : Problem::FacesLeftOut, name,
                     c.faces_outside, c.vertices, line, {}, ""});
  if (vertices_differ) ui.mesh_warning({Problem::VertexCountDiffers, name, c.vertices, pn, line, {}, ""});
  if (faces_differ) ui.mesh_warning({Problem::FaceCountDiffers, name, c.faces, fn, line, {}, ""});
  if (c.coords_outside > 0)
    ui.mesh_warning({Problem::CoordinateBeyondDouble, name, c.coords_outside, 0, line, {}, ""});
  if (vertices_differ || faces_differ) {
    if (const std::vector<LostObject> lost = lost_of(); !lost.empty()) WarnAboutLost(ui, lost, name, line);
  }
}

// Where the object being written began in a shared single file, so that
// one cut short can be taken back out of it (unless kept as far as it was
// read).
struct ObjectMark {
  bool take_back = false;
  bool begun = false;          // the object's bytes are being written
  std::uint64_t at = 0;        // where they began
  bool header_before = false;  // the .asc header had been written before them
};

// Each body also told as --info sees it (a conversion that catalogues):
// read beside the output's sink, and told with its file once read.
struct InfoTap {
  InfoReceiver* to = nullptr;  // null: not told
  Picture* picture = nullptr;
  LineCounter* lines = nullptr;
  ObjectInfo body;                   // the body being read
  std::uint64_t first_not_four = 0;  // its sink's, for the line told

  void begin(const BodyWalk& walk) {
    if (to) body = InfoOfBody(walk, *lines);
  }
  // A body that is no POLYHEDRON, or a POLYHEDRON read.
  void tell_other() {
    if (to) to->object(body);
  }
  void tell_read(const BodyWalk& walk, const WordReader& in) {
    if (to) TellBody(*to, body, first_not_four, picture, *lines, walk.offset(), in.offset());
  }
  template <BodySink Sink>
  End read(BodyWalk& walk, Sink& sink, const WordReader& in) {
    InfoSink look(body, picture, in);
    const End e = ReadBoth(walk, sink, look);
    first_not_four = look.first_not_four();
    return e;
  }
};

// Why an object of `counts` is left out (the first filter that says so),
// or empty.
std::string LeftOutWhy(const Settings& settings, const ObjectCounts& counts) {
  for (const auto& filter : settings.leave_out)
    if (std::string why = filter(counts); !why.empty()) return why;
  return {};
}

struct Run;
End LeaveOut(Run& r, const std::string& why);

struct Run {
  Run(const Settings& chosen, Interaction& user, WordReader& input, OutFile& output, ObjectFiles& object_files)
      : settings(chosen), ui(user), in(input), out(output), files(object_files) {}

  const Settings& settings;
  Interaction& ui;
  WordReader& in;
  OutFile& out;
  ObjectFiles& files;  // where each object's file goes, and who tells it complete
  BodyWalk walk{in, &ui};
  std::string out_name;  // the file being written
  bool single = false;
  // Where messages about the input point: the object being read, and the
  // line of a place in the input, counted only when a message needs it.
  std::string current_object;
  std::int64_t polyhedra = 0;  // POLYHEDRON bodies met by the object pass
  LineCounter* lines = nullptr;
  std::int64_t line_at(std::uint64_t offset) { return lines ? lines->line_at(offset) : 0; }
  bool* header_written = nullptr;  // the .asc header is in the single file
  // The writer of the mesh format for the separate file being written, or
  // the single file's.
  std::unique_ptr<MeshWriter> file_mesh;
  MeshWriter* single_mesh = nullptr;
  bool object_open = false;  // a mesh object was begun and not ended
  ObjectCounts counts;       // of the object just read (.asc: when counted)
  ObjectMark mark;           // the single file's object, to take back
  MeshWriter* mesh() { return single ? single_mesh : file_mesh.get(); }
  int write_errno = 0;
  std::string write_part;  // the failing part, when not the output file itself
  InfoTap info;  // each body also told as --info sees it, when asked

  bool write_failed() {
    if (!out.error()) return false;
    write_errno = out.errno_value();
    return true;
  }

  // The output files' failure that ended the run, as the run's own.
  End files_failed() {
    out_name = files.failed_name();
    write_errno = files.failed_errno();
    return End::WriteFailed;
  }

  // The run ended: a separate file still being filled gets what its format
  // needs, and every queued outcome is waited for.
  End drain_outcomes() {
    if (single) return End::Normal;
    if (files.filling()) finish_file();
    return files.drain() ? End::Normal : files_failed();
  }

  // The body just begun, read into `sink` (and looked at as --info does,
  // when told); a write failure's errno kept.
  template <BodySink Sink>
  End read_body(Sink& sink) {
    const End e = info.to ? info.read(walk, sink, in) : ReadLists(walk, sink);
    if (e == End::WriteFailed) write_failed();
    return e;
  }

  void warn_about_object(const ObjectCounts& c) {
    WarnAboutObject(ui, walk.body(), settings.format, walk.token(), current_object, c,
                    [this] { return line_at(walk.offset()); },
                    [this] { return lines ? NamesWithin(*lines, walk.offset(), in.offset()) : std::vector<LostObject>(); });
  }

  // One object in a mesh format, read into its writer (object() ends it).
  End mesh_object() {
    MeshWriter& m = *mesh();
    m.begin_object(out, current_object);
    object_open = true;
    MeshSink sink(m, out);
    if (const End e = read_body(sink); e != End::Normal) return e;
    counts = sink.counts();
    return End::Normal;
  }

  // One object as .asc text: its header, then its lists, checked for the
  // warnings where they are seen.
  End asc_object() {
    if (!single || !*header_written) {
      out.put(kAmbient);
      if (single) *header_written = true;
    } else {
      out.put("\r\n");
    }
    out.put("Named object: ");
    out.put(walk.token());
    out.put("\r\n");
    // The .asc text's objects are counted for the warnings about them and
    // for the filters only when asked (the mesh formats' always are: they
    // must leave bad faces out).
    if (!settings.object_warnings && settings.leave_out.empty()) {
      AscSink<false> sink(out, settings.exact_numbers);
      return read_body(sink);
    }
    AscSink<true> sink(out, settings.exact_numbers);
    if (const End e = read_body(sink); e != End::Normal) return e;
    counts = sink.counts();
    return End::Normal;
  }

  // The separate file being written gets what its format still needs
  // after its last object (also at an error end: what was read is kept in
  // a valid file). False when that failed.
  bool finish_file() {
    if (!file_mesh) return true;
    if (object_open) file_mesh->end_object(out);
    object_open = false;
    const bool ok = file_mesh->finish(out);
    if (!ok) {
      write_errno = errno;
      write_part = file_mesh->failed_part();
    }
    file_mesh.reset();
    return ok && !write_failed();
  }

  // A file for the POLYHEDRON just found: Normal when it has one
  // (out_name), Stopped when the user stopped the run, and for an object
  // that gets none (`skipped`), how reading it through ended.
  End open_file(bool& skipped) {
    skipped = false;
    if (single) return End::Normal;
    const ObjectFiles::Got got = files.open(walk.token(), walk.offset());
    if (got == ObjectFiles::Got::Stopped) return End::Stopped;
    if (got == ObjectFiles::Got::NoFile) {
      // Its lists are read through with the same searches and ends as
      // when it is written, and nothing is formatted.
      skipped = true;
      info.body.output = files.kept();  // the file kept in its place, if any
      NoSink sink;
      return read_body(sink);
    }
    out_name = files.name();
    info.body.output = out_name;
    file_mesh = MakeMeshWriter(settings.format, settings.picture);
    return End::Normal;
  }

  // One POLYHEDRON, from its file to its completion.
  End object() {
    bool skipped;
    if (const End e = open_file(skipped); e != End::Normal || skipped) return e;
    if (single) info.body.output = out_name;
    ui.progress(walk.token(), out_name);
    if (single) {
      mark.at = out.position();
      mark.header_before = header_written && *header_written;
    }
    mark.begun = true;
    if (const End e = IsAsc(settings.format) ? asc_object() : mesh_object(); e != End::Normal) return e;
    if (const std::string why = LeftOutWhy(settings, counts); !why.empty()) return LeaveOut(*this, why);
    if (object_open) mesh()->end_object(out);
    object_open = false;
    if (!IsAsc(settings.format) || settings.object_warnings) warn_about_object(counts);
    mark.begun = false;
    if (!finish_file()) return End::WriteFailed;
    return files.complete(walk.token(), walk.offset()) ? End::Normal : files_failed();
  }

  // The object pass, from the first search for ":name" to the end.
  End object_pass() {
    while (walk.next()) {
      info.begin(walk);
      if (!walk.polyhedron()) {
        info.tell_other();
        continue;
      }
      current_object = ObjectName(walk.token());
      ++polyhedra;
      const End e = object();
      // A file that is not kept is no object's file.
      if (e == End::WriteFailed || (e == End::UnexpectedEof && !(single ? !mark.take_back : files.keeps_partial())))
        info.body.output.clear();
      if (e != End::Stopped) info.tell_read(walk, in);
      if (e != End::Normal) return e;
      current_object.clear();
    }
    switch (walk.end()) {
      case WalkEnd::NoFurtherName:
        if (single) out.flush();
        if (single && write_failed()) return End::WriteFailed;
        ui.end_of_file(files.skipped());
        return End::Normal;
      case WalkEnd::AfterType:
        return End::Normal;
      case WalkEnd::ReadError:  // data that could not be read is no normal end
        return End::UnexpectedEof;
      case WalkEnd::NameWithoutBody:
        current_object = ObjectName(walk.token());
        return End::UnexpectedEof;
    }
    return End::Normal;
  }
};

}  // namespace

namespace {

// The counting pass, where the summary wants its counts; either way the
// reader is left at the start, indexing every word for the object pass (a
// reader's first pass is made for keyword searches).
void CountFirst(WordReader& in, Interaction& ui, bool count_first, std::int64_t& numgroups,
                std::int64_t& numobjects) {
  numgroups = numobjects = 0;
  if (count_first) {
    CountBodies(in, numgroups, numobjects);
    in.rewind();
    ui.counted(numgroups, numobjects);
  } else {
    in.rewind();
  }
}

// The objects' single file, when there is one: the batch command's shared
// file, or the one the user names when asked how to write more than one
// object. False when it cannot be created (reported): the run stops.
bool ChooseSingle(Run& r, const std::string& symfile, const ConvertOptions& options, OutFile& own,
                  std::unique_ptr<MeshWriter>& own_mesh, std::int64_t numgroups, std::int64_t numobjects) {
  if (SharedOutput* const shared = options.shared) {
    if (!OpenShared(*shared, r.settings.format, r.ui)) return false;
    r.single = true;
    r.out_name = shared->name;
    r.header_written = &shared->header_written;
    r.single_mesh = shared->mesh.get();
    r.mark.take_back = !r.settings.keep_partial;
    r.files.use_single(r.out_name, shared->send_each_to);
    return true;
  }
  if (numobjects <= 1 || r.ui.summary(symfile, numgroups, numobjects) != OutputMode::Single) return true;
  r.out_name = r.ui.output_name() + MeshExtension(r.settings.format);
  own_mesh = MakeMeshWriter(r.settings.format, r.settings.picture);
  r.single_mesh = own_mesh.get();
  r.single = true;
  r.files.use_single(r.out_name, -1);
  return OpenSingle(own, r.out_name, r.ui);
}

// The run's end: the output file it still holds gets what its format
// needs and is closed, and a failure is told. A file of its own whose
// writing failed (`own_files`: opened at once, not queued) is removed: cut
// at an arbitrary byte, it would only fill the disk and pass for done.
void CloseOutput(Run& r, End end, OutFile& own, MeshWriter* own_mesh, bool shared, bool own_files) {
  if (r.single && r.object_open) r.single_mesh->end_object(r.out);
  bool finished = r.finish_file();
  if (own_mesh && own.is_open() && !own_mesh->finish(own)) {
    finished = false;
    r.write_errno = errno;
    r.write_part = own_mesh->failed_part();
  }
  if (!finished && end != End::WriteFailed) end = End::WriteFailed;
  if (!shared && !own.close() && end != End::WriteFailed) {
    r.write_errno = own.errno_value();
    end = End::WriteFailed;
  }
  if (end == End::WriteFailed && own_files && !r.out_name.empty()) ::unlink(r.out_name.c_str());
  // (A queued file of an earlier FILE's run was told to that FILE.)
  if (end == End::WriteFailed && !r.files.failure_told())
    r.ui.error({Problem::WriteFailed, r.out_name, r.write_errno, OpenFailure::CannotCreate, r.write_part});
}

// The single file's object is taken back out of it: the file holds the
// whole objects before it. False when the file could not be cut back (a
// write failure).
bool TakeBackObject(Run& r) {
  if (r.object_open) r.single_mesh->abandon_object();
  r.object_open = r.mark.begun = false;
  if (r.header_written) *r.header_written = r.mark.header_before;
  if (r.out.truncate_to(r.mark.at)) return true;
  r.write_failed();
  return false;
}

// The object read whole is left out: its file dropped, or it is taken
// back out of the single file; told with why.
End LeaveOut(Run& r, const std::string& why) {
  r.info.body.output.clear();
  if (r.single) {
    if (!TakeBackObject(r)) return End::WriteFailed;
  } else {
    r.object_open = r.mark.begun = false;
    r.file_mesh.reset();
  }
  return r.files.leave_out(r.walk.token(), r.walk.offset(), why) ? End::Normal : r.files_failed();
}

// The input ended inside an object (or could not be read on): told, and
// in a single file the object cut short taken back out of it, unless kept.
End TellUnexpectedEof(Run& r, const std::string& symfile) {
  End end = End::UnexpectedEof;
  ErrorReport report{Problem::UnexpectedEndOfFile, symfile};
  report.object = r.current_object;
  if (!report.object.empty()) report.object_line = r.line_at(r.walk.offset());
  report.output = r.files.unfinished();
  if (r.single && r.mark.take_back && r.mark.begun) {
    if (TakeBackObject(r)) {
      report.output = r.out_name;
      report.left_out = true;
    } else {
      end = End::WriteFailed;
    }
  }
  report.line = r.line_at(r.in.size());
  r.ui.error(report);
  return end;
}

int run(const std::string& symfile, Interaction& ui, const ConvertOptions& options) {
  const std::string& path = options.open_as.empty() ? symfile : options.open_as;
  OutFile own;
  bool own_header_written = false;
  ui.restore_backdrop();
  int err = 0;
  std::unique_ptr<WordReader> in = WordReader::open_file(path, err);
  if (!in) {
    ui.error({Problem::CannotOpen, symfile, err});
    return 1;
  }
  // No output is ever opened for writing over a file the run reads.
  std::vector<FileId> inputs = options.inputs;
  if (FileId id; in->file_id(id)) inputs.push_back(id);
  OutFile& out = options.shared ? options.shared->file : options.queue ? options.queue->out : own;
  out.protect(inputs);
  // Progress of the reading, told to the user.
  WorkingHook<RunEvents> hook{&ui, in->size() * (options.count_first ? 2 : 1)};
  in->on_progress(WorkingHook<RunEvents>::tell, &hook);
  std::int64_t numgroups, numobjects;
  CountFirst(*in, ui, options.count_first, numgroups, numobjects);

  static const Settings kDefaults;
  const Settings& settings = options.settings ? *options.settings : kDefaults;
  Placement own_placement({settings.output_dir});
  LineCounter lines(path);
  ObjectFiles files(out, ui,
                    {settings.format, options.queued_files, settings.keep_partial,
                     options.placement ? options.placement : &own_placement, inputs, &lines, options.queue});
  Run r(settings, ui, *in, out, files);
  r.header_written = &own_header_written;
  std::unique_ptr<MeshWriter> own_mesh;
  if (!ChooseSingle(r, symfile, options, own, own_mesh, numgroups, numobjects)) return 1;
  r.lines = &lines;
  r.info.to = options.info;
  r.info.picture = options.info_picture;
  r.info.lines = &lines;

  End end = r.object_pass();
  if (std::uint64_t at; in->end_mark(at)) {
    if (FileProblem p; DataAfterEndMark(path, at, p)) ui.file_problem(p);
  }
  if (options.info) TellWalkEnd(*options.info, r.walk, lines, *in, path, r.polyhedra);
  // Without the counting pass, what the object pass met is told at its end.
  if (!options.count_first) ui.counted(0, r.polyhedra);
  // Queued files: every outcome, in order. A failure among them came first.
  if (const End e = r.drain_outcomes(); e != End::Normal) end = e;
  if (end == End::UnexpectedEof) end = TellUnexpectedEof(r, symfile);
  in.reset();
  CloseOutput(r, end, own, own_mesh.get(), options.shared != nullptr, !options.queued_files && !options.shared);
  return 0;
}

}  // namespace

int convert(const std::string& symfile, Interaction& ui, const ConvertOptions& options) {
  return run(symfile, ui, options);
}

}  // namespace tarvolen
