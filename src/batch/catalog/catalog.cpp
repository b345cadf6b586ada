#include "batch/catalog/catalog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "batch/catalog/catalog_files.hpp"
#include "batch/catalog/catalog_page.hpp"
#include "batch/info_report.hpp"
#include "batch/progress.hpp"
#include "batch/report.hpp"
#include "batch/standard_input.hpp"
#include "convert/files/atomic_file.hpp"
#include "convert/pass/info.hpp"
#include "convert/formats/picture.hpp"
#include "convert/formats/picture_workers.hpp"
#include "convert/formats/png_encoder.hpp"
#include "convert/files/temp_file.hpp"

namespace tarvolen {
namespace {

// The catalogue's receiver: pictures written as they are drawn, cards
// written to the waiting file, the JSON document to info.json.
//
// With threads above 1 each object's faces wait in its picture, which a
// worker draws and encodes while the next objects are read
// (PictureWorkers); its card waits for the picture's outcome (it shows
// the picture, or says there is none), so cards and messages about
// pictures come in input order. At most a few dozen cards wait.
class CatalogWriter final : public InfoReceiver {
 public:
  // Pictures are written into `dir`, which will be named `shown`, each of
  // `size` pixels a side, framed by `frame` and drawn on `threads`.
  // Finished files are listed in `written`.
  CatalogWriter(std::string dir, std::string shown, std::FILE* cards, InfoReport& json, std::ostream& err,
                std::vector<std::string>& written, int size, const PictureFrame& frame, int threads)
      : dir_(std::move(dir)),
        shown_(std::move(shown)),
        cards_(cards),
        json_(json),
        err_(err),
        written_(written),
        size_(size),
        frame_(frame),
        threads_(threads),
        picture_(std::make_unique<Picture>(size, frame, true, threads)) {
    picture_->hold_faces(threads_ > 1);
  }

  // The picture the next POLYHEDRON is drawn on.
  Picture& drawing() { return *picture_; }

  void file(const std::string& shown, int number) {
    json_.file(shown);
    file_number_ = number;
    object_number_ = 0;
    totals_ = {};
    others_.clear();
    file_problems_.clear();
    files_.push_back({shown});
    const std::string n = std::to_string(number);
    put("<section id=\"f" + n + "\" data-file=\"" + n + "\">\n<h2>" + Html(shown) + "</h2>\n<div class=\"cards\">\n");
  }

  void working(std::uint64_t done, std::uint64_t /*total*/) override {
    if (progress_) progress_->read(done);
  }

  Picture* picture(Picture& p) override {
    if (progress_) progress_->object();
    Card& card = cards_waiting_.emplace_back();
    card.picture = std::to_string(file_number_) + "-" + std::to_string(object_number_ + 1) + ".png";
    if (writing_failed_) return &p;  // no further pictures (its faces, if they wait, are let go)
    if (!p.holds_faces()) {
      // Drawn: encoded and written now.
      std::string png, why;
      if (!EncodePng(p, png, why)) {
        encoder_failed(card.picture, why);
        return &p;
      }
      card.has_picture = write_picture(card.picture, png);
      return &p;
    }
    // Drawn and encoded on a worker; a picture that one finished, or a
    // new one, for the next object.
    card.png = workers_.finish({std::move(picture_), size_, frame_, threads_});
    picture_ = workers_.take(size_, frame_, threads_);
    if (!picture_) picture_ = std::make_unique<Picture>(size_, frame_, true, threads_);
    picture_->hold_faces(true);
    return picture_.get();
  }

  void object(const ObjectInfo& i) override {
    json_.object(i);
    if (!i.polyhedron) {
      others_.push_back(Html(i.type) + " \xE2\x80\x9C" + Html(i.name) + "\xE2\x80\x9D (line " + std::to_string(i.line) +
                        ")");
      if (i.type == "GROUP") ++totals_.groups;
      return;
    }
    ++object_number_;
    ++objects_;
    ++totals_.objects;
    totals_.vertices += i.vertices;
    totals_.faces += i.faces;
    const auto problems = InfoProblems(i);
    problems_ += static_cast<std::int64_t>(problems.size());
    totals_.problems += static_cast<std::int64_t>(problems.size());
    const std::string name = Html(i.name);
    if (cards_waiting_.empty() || cards_waiting_.back().made) cards_waiting_.emplace_back();  // told without a picture
    Card& card = cards_waiting_.back();
    card.made = true;
    card.name = name;
    std::string& c = card.before;
    c = "<article class=\"card\" data-i=\"" + std::to_string(objects_) + "\" data-file=\"" +
        std::to_string(file_number_) + "\" data-name=\"" + name + "\" data-vertices=\"" + std::to_string(i.vertices) +
        "\" data-faces=\"" + std::to_string(i.faces) + "\" data-problems=\"" + std::to_string(problems.size()) + "\">\n";
    std::string& after = card.after;
    after = "<h3 class=\"name\">" + name + "</h3>\n<p class=\"from\">" + Html(files_.back().name) + "</p>\n<dl>";
    const auto count = [&](const char* what, std::int64_t listed, const std::string& declared) {
      after += std::string("<dt>") + what + "</dt><dd>" + std::to_string(listed);
      if (CountDiffers(declared, listed)) after += " (" + Html(declared) + " declared)";
      after += "</dd>";
    };
    count("vertices", i.vertices, i.declared_vertices);
    count("faces", i.faces, i.declared_faces);
    if (i.has_bbox)
      after += "<dt>min</dt><dd>" + InfoNumber(i.min[0]) + " " + InfoNumber(i.min[1]) + " " + InfoNumber(i.min[2]) +
               "</dd><dt>max</dt><dd>" + InfoNumber(i.max[0]) + " " + InfoNumber(i.max[1]) + " " +
               InfoNumber(i.max[2]) + "</dd>";
    after += "<dt>line</dt><dd>" + std::to_string(i.line) + "</dd>";
    // Converted in the same run: a link to its file, relative to the page.
    if (!i.output.empty())
      after += "<dt>file</dt><dd><a class=\"output\" href=\"" + Html(UrlPath(RelativeTo(i.output, shown_))) + "\">" +
               Html(i.output) + "</a></dd>";
    after += "</dl>\n";
    if (problems.empty()) {
      after += "<p class=\"ok\">no problems</p>\n";
    } else {
      after += "<ul class=\"problems\">";
      for (const auto& [kind, n] : problems)
        after += std::string("<li>") + ProblemName(kind) + ": " + std::to_string(n) + "</li>";
      after += "</ul>\n";
    }
    after += "</article>\n";
    put_cards(false);
  }

  void file_problem(const FileProblem& p) override {
    json_.file_problem(p);
    file_problems_.push_back(p);
    ++problems_;
    ++totals_.problems;
  }

  void file_done(int err) {
    json_.file_done(err);
    put_cards(true);
    put("</div>\n");
    if (err != 0) put("<p class=\"error\">cannot read: " + Html(InfoReadError(err)) + "</p>\n");
    for (const FileProblem& p : file_problems_)
      put(std::string("<p class=\"error\">") + FileProblemName(p.kind) + ": " + Html(p.detail) +
          (p.line > 0 ? " (line " + std::to_string(p.line) + ")" : "") + "</p>\n");
    if (!others_.empty()) {
      std::string o = "<p class=\"others\">Other bodies: ";
      for (std::size_t k = 0; k < others_.size(); ++k) o += (k ? ", " : "") + others_[k];
      put(o + "</p>\n");
    }
    const Totals& t = totals_;
    files_.back().objects = t.objects;
    files_.back().problems = t.problems + (err != 0 ? 1 : 0);  // a FILE not read is one
    put("<p class=\"totals\">" + Count(t.objects, "object", "objects") + ", " + Count(t.groups, "group", "groups") +
        ", " + std::to_string(t.vertices) + " vertices, " + std::to_string(t.faces) + " faces, " +
        Count(t.problems, "problem", "problems") + "</p>\n</section>\n");
  }

  // The run's progress line: told of each object, taken off before a message.
  void set_progress(RunProgress* progress) { progress_ = progress; }
  std::int64_t objects() const { return objects_; }
  std::int64_t problems() const { return problems_; }
  // The FILEs, for the page's index.
  const std::vector<CatalogFile>& files() const { return files_; }
  // A picture could not be made or written (told): its card says so.
  bool pictures_failed() const { return picture_failed_; }
  // A picture could not be written (told): nor can the catalogue be.
  bool writing_failed() const { return writing_failed_; }
  // The waiting cards could not all be kept: no page.
  bool cards_failed() const { return std::ferror(cards_) != 0; }

 private:
  // A card, made (object()) or not yet, and its picture's outcome: known,
  // or to come from a worker.
  struct Card {
    std::string picture;  // its file's name in pictures/
    std::future<OutFile::Produced> png;  // valid: drawn and encoded on a worker, its bytes to come
    bool has_picture = false;
    bool made = false;
    std::string name, before, after;  // the card around its picture
  };

  void put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), cards_); }

  // The made cards at the front whose pictures are done (`wait`: all made
  // cards, waiting for their pictures), written in turn, each picture's
  // file written first. Then no more than kWaitingCards wait.
  void put_cards(bool wait) {
    static constexpr std::size_t kWaitingCards = 64;
    while (!cards_waiting_.empty() && cards_waiting_.front().made) {
      Card& card = cards_waiting_.front();
      const bool all = wait || cards_waiting_.size() > kWaitingCards;
      if (card.png.valid()) {
        if (!all && card.png.wait_for(std::chrono::seconds(0)) != std::future_status::ready) break;
        const OutFile::Produced png = card.png.get();
        if (writing_failed_) {
          // no further pictures
        } else if (png.err != 0) {
          encoder_failed(card.picture, "out of memory");
        } else {
          card.has_picture = write_picture(card.picture, png.bytes);
        }
      }
      const std::string file = "pictures/" + card.picture;
      const std::string shown =
          card.has_picture ? "<a href=\"" + file + "\"><img src=\"" + file + "\" alt=\"picture of " + card.name +
                                 "\" width=\"" + std::to_string(size_) + "\" height=\"" + std::to_string(size_) +
                                 "\" loading=\"lazy\" decoding=\"async\"></a>\n"
                           : "<div class=\"nopicture\">no picture</div>\n";
      put(card.before + shown + card.after);
      cards_waiting_.pop_front();
    }
  }

  void encoder_failed(const std::string& name, const std::string& why) {
    if (progress_) progress_->clear();
    err_ << "sym2asc: " << Printable(shown_ + "/pictures/" + name) << ": PNG encoder: " << why << '\n';
    picture_failed_ = true;
  }
  // False (told) when the picture's file could not be written: nor can
  // further pictures.
  bool write_picture(const std::string& name, const std::string& png) {
    WholeFile f(written_);
    if (!f.open(dir_ + "/pictures", name, shown_ + "/pictures/" + name) ||
        !f.stream().write(png.data(), static_cast<std::streamsize>(png.size())) || !f.finish()) {
      const int e = errno;
      if (progress_) progress_->clear();
      err_ << "sym2asc: " << Printable(f.name()) << ": " << Describe(e) << " (no further pictures)\n";
      picture_failed_ = writing_failed_ = true;
      return false;
    }
    return true;
  }

  std::string dir_, shown_;
  std::FILE* cards_;
  InfoReport& json_;
  std::ostream& err_;
  std::vector<std::string>& written_;
  int size_;
  PictureFrame frame_;
  int threads_;
  std::unique_ptr<Picture> picture_;  // drawn on next
  std::deque<Card> cards_waiting_;    // in input order
  int file_number_ = 0, object_number_ = 0;
  std::int64_t objects_ = 0, problems_ = 0;
  struct Totals {
    std::int64_t objects = 0, groups = 0, vertices = 0, faces = 0, problems = 0;
  } totals_;
  std::vector<std::string> others_;
  std::vector<FileProblem> file_problems_;  // the FILE's own problems, shown after its cards
  std::vector<CatalogFile> files_;
  bool picture_failed_ = false;  // one picture could not be made or written
  bool writing_failed_ = false;  // one could not be written: no more are
  RunProgress* progress_ = nullptr;
  PictureWorkers workers_;  // last: its threads end first
};

}  // namespace

struct CatalogRun::Parts {
  std::vector<std::string> written;  // the catalogue's files, complete
  WholeFile info{written}, index{written};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> cards{nullptr, std::fclose};
  std::unique_ptr<InfoReport> json;
  std::unique_ptr<CatalogWriter> page;
};

CatalogRun::CatalogRun(const BatchOptions& o, std::ostream& err, RunProgress* progress)
    : o_(o), err_(err), progress_(progress), dir_(o.catalog) {
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
}

CatalogRun::~CatalogRun() { DiscardPendingDirectory(pending_); }  // nothing once committed

bool CatalogRun::begin() {
  // DIR belongs to the catalogue: it is made anew beside DIR and takes its
  // place in one step, so that DIR always holds one run's whole catalogue;
  // a DIR that holds anything else is never replaced.
  if (const std::string why = NotOurs(dir_); !why.empty()) {
    err_ << "sym2asc: " << Printable(dir_) << ": " << Printable(why) << '\n';
    return false;
  }
  RemoveLeftoversBeside(dir_, err_);
  int e = 0;
  if (!OpenPendingDirectory(dir_, pending_, e) || ::mkdir((pending_.hidden + "/pictures").c_str(), 0777) != 0) {
    if (e == 0) e = errno;
    err_ << "sym2asc: " << Printable(dir_) << ": " << Describe(e) << '\n';
    return false;
  }
  parts_ = std::make_unique<Parts>();
  const int cards_fd = OpenTempFile();
  parts_->cards.reset(cards_fd >= 0 ? ::fdopen(cards_fd, "w+") : nullptr);
  if (!parts_->cards) {
    e = errno;
    if (cards_fd >= 0) ::close(cards_fd);
    err_ << "sym2asc: cannot make a temporary file in " << Printable(TempDirectory()) << ": " << Describe(e) << '\n';
    return false;
  }
  if (!parts_->info.open(pending_.hidden, "info.json", dir_ + "/info.json") ||
      !parts_->index.open(pending_.hidden, "index.html", dir_ + "/index.html")) {
    e = errno;
    err_ << "sym2asc: " << Printable(dir_) << ": " << Describe(e) << '\n';
    return false;
  }
  parts_->json = std::make_unique<InfoReport>(parts_->info.stream(), true);
  PictureFrame frame;
  frame.up = o_.settings.picture.up < 0 ? 2 : o_.settings.picture.up;
  parts_->page = std::make_unique<CatalogWriter>(pending_.hidden, dir_, parts_->cards.get(), *parts_->json, err_,
                                                 parts_->written, o_.settings.picture.size, frame, o_.settings.picture.threads);
  parts_->page->set_progress(progress_);
  parts_->json->begin();
  return true;
}

InfoReceiver& CatalogRun::receiver() { return *parts_->page; }
Picture& CatalogRun::picture() { return parts_->page->drawing(); }

void CatalogRun::file(const std::string& shown) { parts_->page->file(shown, ++files_); }

void CatalogRun::file_done(int err) {
  parts_->page->file_done(err);
  if (err == 0) ++files_read_;
}

int CatalogRun::finish() {
  Parts& p = *parts_;
  CatalogWriter& page = *p.page;
  p.json->end();
  // The page: what it holds at its top, then the cards in input order.
  std::ostream& html = p.index.stream();
  const std::int64_t objects = page.objects();
  WriteHead(html, objects, page.files(), page.problems(), o_.settings.picture.up);
  std::fflush(p.cards.get());
  std::rewind(p.cards.get());
  std::vector<char> buf(1 << 16);
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p.cards.get())) > 0;)
    html.write(buf.data(), static_cast<std::streamsize>(n));
  WriteTail(html);
  if (page.cards_failed()) {
    err_ << "sym2asc: " << Printable(p.index.name()) << ": not written: the cards could not all be kept\n";
    return 1;
  }
  if (page.writing_failed()) return 1;  // told; the old catalogue stays
  for (WholeFile* w : {&p.info, &p.index}) {
    if (!w->finish()) {
      const int e = errno;
      err_ << "sym2asc: " << Printable(w->name()) << ": " << Describe(e) << '\n';
      return 1;
    }
  }
  // DIR is looked at again as it is replaced: a file put into it during
  // the run is not the catalogue's to remove.
  const auto ours = [](const std::string& old) { return NotOurs(old).empty(); };
  int e = FlushWritten(p.written);
  if (e == 0 && !ours(dir_)) e = ENOTEMPTY;
  if (e == 0) e = CommitPendingDirectory(pending_, ours);
  if (e != 0) {
    const std::string why = NotOurs(dir_);
    err_ << "sym2asc: " << Printable(dir_) << ": " << Printable(e == ENOTEMPTY && !why.empty() ? why : Describe(e))
         << '\n';
    return 1;
  }
  // FILEs that gave no card (not read, empty, no POLYHEDRON): named, and
  // the run fails, as a conversion of them does.
  std::vector<std::string> none;
  for (const CatalogFile& f : page.files())
    if (f.objects == 0) none.push_back(f.name);
  if (!o_.quiet || !none.empty())
    err_ << "sym2asc: " << Count(objects, "object", "objects") << " from "
         << (files_read_ == files_ ? "" : std::to_string(files_read_) + " of ")
         << Count(files_, "file", "files") << " catalogued: " << Printable(dir_ + "/index.html")
         << (none.empty() ? "" : "; " + std::to_string(none.size()) + " gave no object" + NamedFiles(none)) << '\n';
  return page.pictures_failed() || !none.empty() ? 1 : 0;
}

int Catalog(const BatchOptions& o, std::ostream& /*out*/, std::ostream& err, bool err_is_tty, bool stdin_closed) {
  Inputs inputs;
  if (!inputs.take(o.files, stdin_closed, err)) return 1;
  RunProgress progress(err, err_is_tty && !o.quiet, static_cast<int>(o.files.size()), inputs.total_size(o.files));
  CatalogRun catalog(o, err, &progress);
  if (!catalog.begin()) return 1;
  int status = 0;
  for (const std::string& f : o.files) {
    const std::string shown = Inputs::shown(f);
    catalog.file(shown);
    const std::string path = inputs.path(f);
    progress.begin_file(shown);
    const int r = path.empty() ? EBADF : ReadInfo(path, catalog.receiver(), &catalog.picture());
    catalog.file_done(r);
    progress.end_file(Inputs::size(path));
    if (r != 0) {
      progress.clear();
      err << "sym2asc: " << Printable(shown) << ": cannot read: " << InfoReadError(r) << '\n';
      status = 1;
    }
  }
  progress.clear();
  return std::max(status, catalog.finish());
}

}  // namespace tarvolen
