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

#include "batch/catalog/catalog_cards.hpp"
#include "batch/catalog/catalog_files.hpp"
#include "batch/catalog/catalog_geometry.hpp"
#include "batch/catalog/catalog_page.hpp"
#include "batch/catalog/catalog_pictures.hpp"
#include "batch/catalog/catalog_view.hpp"
#include "batch/info_report.hpp"
#include "batch/progress.hpp"
#include "batch/account/report.hpp"
#include "batch/standard_input.hpp"
#include "convert/files/atomic_file.hpp"
#include "convert/pass/info.hpp"
#include "convert/formats/picture.hpp"
#include "convert/files/temp_file.hpp"

namespace tarvolen {
namespace {

// The catalogue's receiver: pictures drawn as the objects are read
// (CatalogPictures), cards written to the waiting file in input order, the
// JSON document to info.json. A card waits for its picture's outcome (it
// shows the picture, or says there is none); at most a few dozen wait.
class CatalogWriter final : public InfoReceiver {
 public:
  // The page will be in `shown`; `pictures` draws and writes the pictures.
  CatalogWriter(std::string shown, std::FILE* cards, InfoReport& json, CatalogPictures& pictures,
                CatalogGeometry& geometry)
      : shown_(std::move(shown)), cards_(cards), json_(json), pictures_(pictures), geometry_(geometry) {}

  void file(const std::string& shown, int number) {
    json_.file(shown);
    file_number_ = number;
    object_number_ = 0;
    totals_ = {};
    others_.clear();
    file_problems_.clear();
    files_.push_back({shown});
    put(SectionStart(number, shown));
  }

  void working(std::uint64_t done, std::uint64_t /*total*/) override {
    if (progress_) progress_->read(done);
  }

  Picture* picture(Picture& p) override {
    if (progress_) progress_->object();
    Card& card = cards_waiting_.emplace_back();
    const std::string name = std::to_string(file_number_) + "-" + std::to_string(object_number_ + 1);
    card.picture.file = name + ".png";
    card.picture.geometry = geometry_.write(name);
    return pictures_.take(p, card.picture);
  }

  void object(const ObjectInfo& i) override {
    json_.object(i);
    if (!i.polyhedron) {
      // No card shows its problems: they are not counted.
      others_.push_back(OtherBody(i));
      totals_.add(i, 0);
      return;
    }
    ++object_number_;
    ++objects_;
    const auto problems = static_cast<std::int64_t>(InfoProblems(i).size());
    problems_ += problems;
    totals_.add(i, problems);
    if (cards_waiting_.empty() || cards_waiting_.back().made) cards_waiting_.emplace_back();  // told without a picture
    Card& card = cards_waiting_.back();
    card.made = true;
    card.text = MakeCard(i, objects_, file_number_, files_.back().name, shown_);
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
    put(SectionEnd(err, file_problems_, others_, totals_));
    files_.back().objects = totals_.polyhedra;
    files_.back().problems = totals_.problems + (err != 0 ? 1 : 0);  // a FILE not read is one
  }

  // The run's progress line: told of each object, taken off before a message.
  void set_progress(RunProgress* progress) {
    progress_ = progress;
    pictures_.set_progress(progress);
    geometry_.set_progress(progress);
  }
  std::int64_t objects() const { return objects_; }
  std::int64_t problems() const { return problems_; }
  // The FILEs, for the page's index.
  const std::vector<CatalogFile>& files() const { return files_; }
  // The waiting cards could not all be kept: no page.
  bool cards_failed() const { return std::ferror(cards_) != 0; }

 private:
  // A card, made (object()) or not yet, and its picture.
  struct Card {
    PendingPicture picture;
    bool made = false;
    CardText text;
  };

  void put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), cards_); }

  // The made cards at the front whose pictures are done (`wait`: all made
  // cards, waiting for their pictures), written in turn, each picture's
  // file written first. Then no more than kWaitingCards wait.
  void put_cards(bool wait) {
    static constexpr std::size_t kWaitingCards = 64;
    while (!cards_waiting_.empty() && cards_waiting_.front().made) {
      Card& card = cards_waiting_.front();
      if (!pictures_.settle(card.picture, wait || cards_waiting_.size() > kWaitingCards)) break;
      put(card.text.before + CardPicture(card.text, card.picture, pictures_.size()) + card.text.after);
      cards_waiting_.pop_front();
    }
  }

  std::string shown_;
  std::FILE* cards_;
  InfoReport& json_;
  CatalogPictures& pictures_;
  CatalogGeometry& geometry_;
  std::deque<Card> cards_waiting_;  // in input order
  int file_number_ = 0, object_number_ = 0;
  std::int64_t objects_ = 0, problems_ = 0;
  FileTotals totals_;
  std::vector<std::string> others_;
  std::vector<FileProblem> file_problems_;  // the FILE's own problems, shown after its cards
  std::vector<CatalogFile> files_;
  RunProgress* progress_ = nullptr;
};

}  // namespace

struct CatalogRun::Parts {
  std::vector<std::string> written;  // the catalogue's files, complete
  WholeFile info{written}, index{written};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> cards{nullptr, std::fclose};
  std::unique_ptr<InfoReport> json;
  std::unique_ptr<CatalogGeometry> geometry;
  std::unique_ptr<CatalogPictures> pictures;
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
  if (!OpenPendingDirectory(dir_, pending_, e) || ::mkdir((pending_.hidden + "/pictures").c_str(), 0777) != 0 ||
      ::mkdir((pending_.hidden + "/geometry").c_str(), 0777) != 0) {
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
  PictureFrame frame = o_.settings.picture.frame;  // --view
  frame.up = o_.settings.picture.up < 0 ? 2 : o_.settings.picture.up;
  parts_->pictures = std::make_unique<CatalogPictures>(pending_.hidden, dir_, err_, parts_->written,
                                                       o_.settings.picture.size, frame, o_.settings.picture.threads);
  parts_->geometry = std::make_unique<CatalogGeometry>(pending_.hidden, dir_, err_, parts_->written);
  parts_->pictures->set_tap(parts_->geometry.get());
  parts_->page = std::make_unique<CatalogWriter>(dir_, parts_->cards.get(), *parts_->json, *parts_->pictures,
                                                 *parts_->geometry);
  parts_->page->set_progress(progress_);
  parts_->json->begin();
  return true;
}

InfoReceiver& CatalogRun::receiver() { return *parts_->page; }
Picture& CatalogRun::picture() { return parts_->pictures->drawing(); }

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
  WriteHead(html, objects, page.files(), page.problems(), o_.settings.picture.up, o_.settings.picture.size,
            o_.settings.picture.frame);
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
  if (p.pictures->writing_failed()) return 1;  // told; the old catalogue stays
  WholeFile view(p.written);
  const char* script = ViewScript();
  if (!view.open(pending_.hidden, "view.js", dir_ + "/view.js") || !view.stream().write(script, std::strlen(script))) {
    const int e = errno;
    err_ << "sym2asc: " << Printable(view.name()) << ": " << Describe(e) << '\n';
    return 1;
  }
  for (WholeFile* w : {&view, &p.info, &p.index}) {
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
  // A picture or a view's data not written (told) fails the run too.
  return p.pictures->failed() || p.geometry->failed() || !none.empty() ? 1 : 0;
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
