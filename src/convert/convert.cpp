#include "convert/convert.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <cmath>
#include <limits>

#include "convert/asc_sink.hpp"
#include "convert/line_counter.hpp"
#include "convert/mesh_sink.hpp"
#include "convert/mesh_writer.hpp"
#include "convert/object_pass.hpp"
#include "convert/placement.hpp"
#include "convert/reader.hpp"

namespace tarvolen {
namespace {

constexpr std::string_view kAmbient = "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n";

// A name taken from the input names a file in the current directory only.
bool plain_file_name(std::string_view n) {
  return n.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// Why an open of `file` failed, from what it tells.
OpenFailure FailureOf(OutFile::Refusal refused, int err) {
  switch (refused) {
    case OutFile::Refusal::Input: return OpenFailure::IsInput;
    case OutFile::Refusal::Symlink: return OpenFailure::Symlink;
    case OutFile::Refusal::NotRegular: return OpenFailure::NotRegular;
    case OutFile::Refusal::None: break;
  }
  return err == EEXIST ? OpenFailure::Exists : OpenFailure::CannotCreate;
}

// What stands at `name`, which exists: a file that may be overwritten
// (Exists), or why it may not be (with `err` for a directory).
OpenFailure WhatStandsAt(const std::string& name, const std::vector<FileId>& inputs, int& err) {
  struct stat lst {};
  if (::lstat(name.c_str(), &lst) != 0) return OpenFailure::Exists;
  FileId id;
  const auto is_input = [&](const FileId& f) { return std::find(inputs.begin(), inputs.end(), f) != inputs.end(); };
  if (is_input({lst.st_dev, lst.st_ino}) || (IdOfPath(name, id) && is_input(id))) return OpenFailure::IsInput;
  if (S_ISLNK(lst.st_mode)) return OpenFailure::Symlink;
  if (S_ISDIR(lst.st_mode)) {
    err = EISDIR;
    return OpenFailure::CannotCreate;
  }
  if (!S_ISREG(lst.st_mode)) return OpenFailure::NotRegular;
  return OpenFailure::Exists;
}

std::string object_name(std::string_view token) { return ObjectName(token); }


struct Run {
  Run(const std::string& file, Interaction& user, WordReader& input, OutFile& out)
      : symfile(file), ui(user), in(input), studio(out) {}

  const std::string& symfile;
  Interaction& ui;
  WordReader& in;
  OutFile& studio;
  std::string studio_name;
  bool single = false;
  bool exact = false;  // numbers through their values, not the shortcuts
  // The .asc text's objects are looked at for the warnings about them
  // (the mesh formats' always are: they must leave bad faces out).
  bool check_objects = false;
  // Separate files opened, written and closed in order by the writer's
  // helper while the next objects are read (the batch command), with
  // `overwrite` for existing files; each file's outcome comes later.
  bool queued = false;
  bool keep_partial = false;  // a queued file whose object ended in error is kept
  Placement* placement = nullptr;  // the output directory, and the names of queued files
  std::vector<FileId> inputs;      // files the run reads: never written over
  // Per queued file, in order: its object and whether it was complete.
  struct QueuedObject {
    std::string token;   // the object's name token
    std::string object;
    std::uint64_t offset = 0;  // where the object begins in the input
    bool complete = false;
  };
  std::deque<QueuedObject> queued_objects;
  // Where messages about the input point: the object being read, and the
  // line of a place in the input, counted only when a message needs it.
  std::string current_object;
  std::int64_t polyhedra = 0;  // POLYHEDRON bodies met by the object pass
  std::string object_token;  // the name token of the object being read
  std::string object_file;  // the queued file of the object being read, until it is complete
  std::uint64_t object_offset = 0;
  LineCounter* lines = nullptr;
  std::int64_t line_at(std::uint64_t offset) { return lines ? lines->line_at(offset) : 0; }
  bool* pass = nullptr;  // the ambient-light header has been written (single file)
  MeshFormat format = MeshFormat::Asc;
  // The writer of the mesh format for the separate file being written, or
  // the single file's.
  std::unique_ptr<MeshWriter> file_mesh;
  MeshWriter* single_mesh = nullptr;
  bool object_open = false;  // a mesh object was begun and not ended
  MeshWriter* mesh() { return single ? single_mesh : file_mesh.get(); }
  // The body of each object, read into the sink of its output.
  BodyReader body{in, ui};
  int write_errno = 0;
  std::string write_part;  // the failing part, when not the output file itself

  bool write_failed() {
    if (!studio.error()) return false;
    write_errno = studio.errno_value();
    return true;
  }

  // Opens the output file for one object in separate-file mode, asking the
  // user until an open succeeds. False when the user stops the run.
  bool open_object_file(std::string_view token) {
    studio_name = object_name(token) + MeshExtension(format);
    bool from_input = true;
    const bool plain = plain_file_name(studio_name);
    studio_name = placement->in_output_dir(studio_name);
    OpenFailure why = OpenFailure::NotPlainName;
    int err = 0;
    auto attempt = [&](bool truncate) {
      if (from_input && !plain) {
        why = OpenFailure::NotPlainName;
        err = 0;
        return false;
      }
      const bool ok = truncate ? studio.open_truncate(studio_name) : studio.open_new(studio_name);
      if (!ok) {
        err = studio.errno_value();
        why = FailureOf(studio.refusal(), err);
        // Something is there: the question says what, so that a choice
        // that cannot work (overwriting a directory, a link, an input) is
        // not offered.
        if (why == OpenFailure::Exists) why = WhatStandsAt(studio_name, inputs, err);
      }
      return ok;
    };
    bool open = attempt(false);
    while (!open) {
      switch (ui.file_exists(studio_name, why, err)) {
        case FileExistsAnswer::NewName:
          // A typed name is the user's own: a relative one is still
          // placed in the output directory, and it gets the format's
          // extension.
          studio_name = ui.output_name() + MeshExtension(format);
          if (studio_name[0] != '/') studio_name = placement->in_output_dir(studio_name);
          from_input = false;
          open = attempt(false);
          break;
        case FileExistsAnswer::Overwrite:
          open = attempt(true);
          break;
        case FileExistsAnswer::Stop:
          return false;
      }
      if (!open) studio.close();
      ui.restore_backdrop();
    }
    if (format != MeshFormat::Asc) file_mesh = MakeMeshWriter(format);
    return true;
  }

  // Queues the object's file (separate-file mode, queued files) under the
  // name the placement gives it. False when the object gets no file: it is
  // told (skipped, or kept under no-clobber) and read through.
  bool queue_object_file(std::string_view token) {
    const std::string object = object_name(token);
    const std::string file_name = object + MeshExtension(format);
    PlacementReport report;
    report.object = object;
    if (!plain_file_name(file_name)) {
      report.file = placement->in_output_dir(file_name);
      report.why = OpenFailure::NotPlainName;
      report.line = line_at(object_offset);
      ui.skipped(report);
      return false;
    }
    const Placement::Decision d = placement->place(file_name, inputs);
    report.file = d.name;
    switch (d.kind) {
      case Placement::Decision::Skip:
        report.why = d.why;
        report.err = d.err;
        report.line = line_at(object_offset);
        ui.skipped(report);
        return false;
      case Placement::Decision::Keep:
        ui.kept(report);
        return false;
      case Placement::Decision::Write:
        break;
    }
    if (!d.wanted.empty()) {
      report.wanted = d.wanted;
      report.line = line_at(object_offset);
      ui.renamed(report);
    }
    studio_name = d.name;
    object_file = d.name;
    studio.queue_open(studio_name, d.replace);
    queued_objects.push_back({std::string(token), object, object_offset, false});
    if (format != MeshFormat::Asc) file_mesh = MakeMeshWriter(format);
    return true;
  }

  // An object that gets no file: its lists are read through with the same
  // searches and ends as when it is written, and nothing is formatted.
  End skip_object() {
    NoSink sink;
    return body.read(sink);
  }

  // The outcomes of queued files, in order, as far as they are known
  // (all of them with `wait`): completions, or the first failure, which
  // ends the run.
  End report_outcomes(bool wait) {
    OutFile::Outcome o;
    while (studio.next_outcome(o, wait)) {
      const QueuedObject q = std::move(queued_objects.front());
      queued_objects.pop_front();
      switch (o.kind) {
        case OutFile::Outcome::Written:
          if (q.complete) ui.completion_of(q.token, o.name);
          break;
        case OutFile::Outcome::OpenFailed: {
          PlacementReport report;
          report.object = q.object;
          report.file = o.name;
          report.why = FailureOf(o.refused, o.err);
          report.err = o.err;
          report.line = line_at(q.offset);
          ui.skipped(report);
          // A full disk and the like: no later file can be made either.
          if (EndsWriting(o.err)) {
            studio_name = o.name;
            write_errno = o.err;
            return End::WriteFailed;
          }
          break;
        }
        case OutFile::Outcome::WriteFailed:
          studio_name = o.name;
          write_errno = o.err;
          return End::WriteFailed;
        case OutFile::Outcome::Skipped:
        case OutFile::Outcome::Discarded:
          break;
      }
    }
    return End::Normal;
  }

  // Closes the file still queued (an error end) and waits for every outcome.
  End drain_outcomes() {
    if (!queued) return End::Normal;
    if (studio.filling_queued()) {
      // The object ended in error: its file is dropped, or kept as far as
      // it was read when asked.
      finish_file();
      studio.queue_close(keep_partial);
    }
    return report_outcomes(true);
  }

  // What the user should know about the object just read: faces outside
  // its vertices, declared counts that differ from its lists, coordinates
  // beyond the range of a double. The file's bytes do not change for it.
  void warn_about_object(const std::string& name, const ObjectCounts& c) {
    const auto declared = [](const std::string& digits, std::int64_t& n) {
      if (digits.empty() || digits.size() > 18) return false;
      n = std::stoll(digits);
      return true;
    };
    std::int64_t pn = 0, fn = 0;
    const bool vertices_differ = declared(body.points(), pn) && pn != c.vertices;
    const bool faces_differ = declared(body.faces(), fn) && fn != c.faces;
    if (!c.faces_outside && !c.coords_outside && !vertices_differ && !faces_differ) return;
    const std::int64_t at = line_at(object_offset);
    if (c.faces_outside > 0)
      ui.mesh_warning({format == MeshFormat::Asc ? MeshWarning::FacesOutside : MeshWarning::FacesLeftOut, name,
                       c.faces_outside, c.vertices, at});
    if (vertices_differ) ui.mesh_warning({MeshWarning::VertexCountDiffers, name, c.vertices, pn, at});
    if (faces_differ) ui.mesh_warning({MeshWarning::FaceCountDiffers, name, c.faces, fn, at});
    if (c.coords_outside > 0) ui.mesh_warning({MeshWarning::CoordinateOutOfRange, name, c.coords_outside, 0, at});
  }

  // The body just begun, read into `sink`; a write failure's errno kept.
  template <class Sink>
  End read_body(Sink& sink) {
    const End e = body.read(sink);
    if (e == End::WriteFailed) write_failed();
    return e;
  }

  // One object in a mesh format.
  End mesh_object(const std::string& token) {
    MeshWriter& m = *mesh();
    const std::string name = object_name(token);
    m.begin_object(studio, name);
    object_open = true;
    MeshSink sink(m, studio);
    if (const End e = read_body(sink); e != End::Normal) return e;
    m.end_object(studio);
    object_open = false;
    warn_about_object(name, sink.counts());
    return End::Normal;
  }

  // One object as .asc text: its header, then its lists, checked for the
  // warnings where they are seen.
  End asc_object(const std::string& token) {
    if (!single || !*pass) {
      studio.put(kAmbient);
      if (single) *pass = true;
    } else {
      studio.newline();
    }
    studio.put("Named object: ");
    studio.put(token);
    studio.newline();
    if (!check_objects) {
      AscSink<false> sink(studio, exact);
      return read_body(sink);
    }
    AscSink<true> sink(studio, exact);
    if (const End e = read_body(sink); e != End::Normal) return e;
    warn_about_object(object_name(token), sink.counts());
    return End::Normal;
  }


  // The separate file being written gets what its format still needs
  // after its last object (also at an error end: what was read is kept in
  // a valid file). False when that failed.
  bool finish_file() {
    if (!file_mesh) return true;
    if (object_open) file_mesh->end_object(studio);
    object_open = false;
    const bool ok = file_mesh->finish(studio);
    if (!ok) {
      write_errno = errno;
      write_part = file_mesh->failed_part();
    }
    file_mesh.reset();
    return ok && !write_failed();
  }

  // The object is complete: its separate file is written out and closed
  // (queued: once its turn comes), then reported complete.
  End complete_object() {
    if (!single && !finish_file()) return End::WriteFailed;
    if (!single && queued) {
      queued_objects.back().complete = true;
      object_file.clear();
      studio.queue_close();
      return report_outcomes(false);
    }
    // Everything of the object reaches the disk before it is called
    // complete, and before the next object's file is opened.
    if (single) {
      studio.flush();
    } else {
      studio.close();
    }
    if (write_failed()) return End::WriteFailed;
    ui.completion_of(object_token, studio_name);
    return End::Normal;
  }

  // The object pass, from the first search for ":name" to the end.
  End object_pass() {
    while (!in.eof()) {
      in.search(":name");
      // Data that could not be read is no normal end.
      if (in.eof() && in.read_error() != 0) return End::UnexpectedEof;
      if (in.eof()) {
        if (single) studio.flush();
        if (single && write_failed()) return End::WriteFailed;
        ui.end_of_file();
        return End::Normal;
      }
      object_offset = in.offset();
      const std::string name(in.read().text);
      object_token = name;
      current_object = object_name(name);
      in.search(":body");
      if (in.eof()) return End::UnexpectedEof;
      if (!(in.read() == "POLYHEDRON")) {
        current_object.clear();
        continue;
      }
      ++polyhedra;

      if (!single && queued) {
        if (!queue_object_file(name)) {
          if (const End e = skip_object(); e != End::Normal) return e;
          current_object.clear();
          continue;
        }
      } else if (!single && !open_object_file(name)) {
        return End::Stopped;
      }

      ui.progress(name, studio_name);
      if (const End e = format == MeshFormat::Asc ? asc_object(name) : mesh_object(name); e != End::Normal) return e;
      if (const End e = complete_object(); e != End::Normal) return e;
      current_object.clear();
    }
    return End::Normal;
  }

};

}  // namespace

void CountBodies(WordReader& in, std::int64_t& numgroups, std::int64_t& numobjects) {
  numgroups = numobjects = 0;
  // Only words beginning with ':' can be ":body", so the others are skipped.
  while (!in.eof()) {
    if (in.read_colon_word() == ":body" && !in.eof()) {
      const Word type = in.read();
      if (type == "GROUP") ++numgroups;
      else if (type == "POLYHEDRON") ++numobjects;
    }
  }
}

namespace {

// Creates the batch command's single output file once its first input has
// opened. False (reported) when it cannot be created.
bool open_shared(SharedOutput& shared, MeshFormat format, Interaction& ui) {
  if (shared.file.is_open()) return true;
  if (shared.stream_fd >= 0) {
    shared.file.adopt(shared.stream_fd);
    shared.stream_fd = -1;
    if (format != MeshFormat::Asc) shared.mesh = MakeMeshWriter(format);
    return true;
  }
  const bool ok = shared.device      ? shared.file.open_device(shared.name)
                  : shared.atomic    ? shared.file.open_atomic(shared.name, shared.overwrite)
                  : shared.overwrite ? shared.file.open_truncate(shared.name)
                                     : shared.file.open_new(shared.name);
  if (!ok)
    ui.error({ErrorKind::OutputNotCreated, shared.name, shared.file.errno_value(),
              FailureOf(shared.file.refusal(), shared.file.errno_value())});
  else if (format != MeshFormat::Asc)
    shared.mesh = MakeMeshWriter(format);
  return ok;
}

int run(const std::string& symfile, Interaction& ui, const ConvertOptions& options) {
  SharedOutput* const shared = options.shared;
  OutFile own;
  bool own_pass = false;
  ui.restore_backdrop();
  int err = 0;
  std::unique_ptr<WordReader> in =
      WordReader::open_file(options.open_as.empty() ? symfile : options.open_as, err);
  if (!in) {
    ui.error({ErrorKind::OpenInput, symfile, err});
    return 1;
  }
  // No output is ever opened for writing over a file the run reads.
  std::vector<FileId> inputs = options.inputs;
  if (FileId id; in->file_id(id)) inputs.push_back(id);
  OutFile& studio = shared ? shared->file : own;
  studio.protect(inputs);

  struct Hook {
    Interaction* ui;
    std::uint64_t total;
  } hook{&ui, in->size() * (options.count_first ? 2 : 1)};
  in->on_progress(
      [](void* ctx, std::uint64_t done) {
        auto* h = static_cast<Hook*>(ctx);
        h->ui->working(done, h->total);
      },
      &hook);

  std::int64_t numgroups = 0, numobjects = 0;
  if (options.count_first) {
    CountBodies(*in, numgroups, numobjects);
    in->rewind();
    ui.counted(numgroups, numobjects);
  } else {
    // A reader's first pass is made for keyword searches; a rewind makes
    // it index every word, as the object pass wants.
    in->rewind();
  }

  Run r(symfile, ui, *in, studio);
  r.pass = &own_pass;
  r.format = options.format;
  std::unique_ptr<MeshWriter> own_mesh;
  if (shared) {
    if (!open_shared(*shared, options.format, ui)) return 1;
    r.single = true;
    r.studio_name = shared->name;
    r.pass = &shared->pass;
    r.single_mesh = shared->mesh.get();
  } else if (numobjects > 1) {
    if (ui.summary(symfile, numgroups, numobjects) == OutputMode::Single) {
      r.studio_name = ui.output_name() + MeshExtension(options.format);
      if (options.format != MeshFormat::Asc) own_mesh = MakeMeshWriter(options.format);
      r.single_mesh = own_mesh.get();
      r.single = true;
      const bool ok = own.open_new(r.studio_name);
      ui.restore_backdrop();
      if (!ok) {
        ui.error({ErrorKind::OutputNotCreated, r.studio_name, own.errno_value(),
                  FailureOf(own.refusal(), own.errno_value())});
        return 1;
      }
    }
  }

  r.queued = options.queued_files && !r.single;
  r.exact = options.exact_numbers;
  r.keep_partial = options.keep_partial;
  r.check_objects = options.object_warnings;
  r.inputs = inputs;
  Placement own_placement({options.output_dir});
  r.placement = options.placement ? options.placement : &own_placement;
  LineCounter lines(options.open_as.empty() ? symfile : options.open_as);
  r.lines = &lines;
  End end = r.object_pass();
  // Without the counting pass, what the object pass met is told at its end.
  if (!options.count_first) ui.counted(0, r.polyhedra);
  // Queued files: every outcome, in order. A failure among them came first.
  if (const End e = r.drain_outcomes(); e != End::Normal) end = e;
  if (end == End::UnexpectedEof) {
    ErrorReport report{ErrorKind::UnexpectedEof, symfile};
    report.object = r.current_object;
    if (!report.object.empty()) report.object_line = r.line_at(r.object_offset);
    report.output = r.object_file;
    report.line = r.line_at(in->size());
    ui.error(report);
  }

  // Closing: the input, and the output file that the run still holds,
  // with what its format still needs.
  in.reset();
  if (r.single && r.object_open) r.single_mesh->end_object(studio);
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
  if (end == End::WriteFailed)
    ui.error({ErrorKind::WriteFailed, r.studio_name, r.write_errno, OpenFailure::CannotCreate, r.write_part});
  return 0;
}

}  // namespace

int convert(const std::string& symfile, Interaction& ui, const ConvertOptions& options) {
  return run(symfile, ui, options);
}

}  // namespace tarvolen
