/*
 * Builds a directory with a page of cards, one for each polyhedron of the input files, along with
 * its pictures and a JSON report. Catalog checks that the target may be replaced, then fills a
 * hidden directory beside it. ReadInfo drives a CatalogWriter, which writes each picture at once,
 * passes each object on to the JSON report and puts its card in a temporary file, because the top
 * of the page shows totals known only after the last input. The page is then put together, the
 * files are finished and flushed, and the directory takes its final name last.
 */
#include "batch/catalog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "batch/info_report.hpp"
#include "batch/report.hpp"
#include "batch/standard_input.hpp"
#include "convert/files/atomic_file.hpp"
#include "convert/pass/info.hpp"
#include "convert/formats/picture.hpp"
#include "convert/files/temp_file.hpp"

namespace tarvolen {
namespace {

// Text for HTML, in an element or a quoted attribute: markup characters
// as entities, control characters and bytes that are not UTF-8 as U+FFFD.
std::string Html(std::string_view s) {
  // For example, A<B becomes A&lt;B. Tabs and newlines count as control characters here, so they
  // too become U+FFFD.
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const char* entity = b == '&' ? "&amp;" : b == '<' ? "&lt;" : b == '>' ? "&gt;" : b == '"' ? "&quot;"
                         : b == '\'' ? "&#39;" : nullptr;
    if (entity) {
      out += entity;
      ++i;
    } else if (b < 0x20 || b == 0x7f) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (const std::size_t len = Utf8Length(s, i); len > 0) {
      // A well-formed multi-byte character is copied whole, and i moves past all of its bytes.
      out.append(s.substr(i, len));
      i += len;
    } else {
      // Only one byte is skipped, so that decoding picks up again at the next one: a stray 0xFF
      // followed by the letter a gives U+FFFD and then a.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// A stream buffer over a file descriptor that keeps the first write
// failure's errno, so that a full disk is told as such.
class FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd) : fd_(fd), buf_(1 << 16) { setp(buf_.data(), buf_.data() + buf_.size()); }
  int error() const { return err_; }

 protected:
  int_type overflow(int_type c) override {
    // The full buffer is written out first, which empties the put area, so there is room for c.
    // Returning eof makes the stream go bad, and the caller sees that as a failed write.
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    // write may take only part of the data: with 65536 bytes pending and 40000 taken, the next
    // round offers the remaining 25536. An interrupted call is repeated, and a write of zero bytes
    // counts as EIO so that the loop ends.
    for (const char* p = pbase(); p < pptr() && err_ == 0;) {
      const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) err_ = n < 0 ? errno : EIO;
      else p += n;
    }
    // The buffer is emptied after a failure too, dropping what was pending. err_ stays set, so
    // each later drain writes nothing and fails again.
    setp(buf_.data(), buf_.data() + buf_.size());
    return err_ == 0;
  }

  int fd_;
  std::vector<char> buf_;
  int err_ = 0;
};

// A file of the catalogue, written in its directory while that has no
// name yet (the directory appears whole, so the file needs no hidden name
// of its own). `shown` is the name messages give it: where it will be.
// Finished files are listed in `written`, to be flushed to the disk
// together before the directory takes its name.
class WholeFile {
 public:
  // Keeps a reference to the list, which must therefore outlive this object.
  explicit WholeFile(std::vector<std::string>& written) : written_(written) {}
  // A file that was never finished is closed without its buffered bytes being written, and it is
  // not listed in written_. After finish, fd_ is -1 and nothing is closed twice.
  ~WholeFile() {
    stream_.reset();
    if (fd_ >= 0) ::close(fd_);
  }
  // False with errno set.
  bool open(const std::string& dir, const std::string& name, const std::string& shown) {
    path_ = dir + "/" + name;
    shown_ = shown;
    // O_EXCL makes an existing file of that name an error rather than overwriting it. The names
    // are set before this, so name() can be used in the message when opening fails.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    buf_ = std::make_unique<FdBuf>(fd_);
    stream_ = std::make_unique<std::ostream>(buf_.get());
    return true;
  }
  std::ostream& stream() { return *stream_; }
  // Complete: written out, on its way to the disk, closed. False with
  // errno set.
  bool finish() {
    stream_->flush();
    // The buffer's own errno says most about the cause. A stream that is bad without one is
    // reported as EIO.
    int e = buf_->error() != 0 ? buf_->error() : !*stream_ ? EIO : 0;
    // This only starts the writing to disk and does not wait for it, so that the later
    // FlushWritten over all the files has less left to do. Its result is not needed for that.
    if (e == 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    // close can report a write error of its own, but an earlier error is kept in preference to it.
    if (::close(fd_) != 0 && e == 0) e = errno;
    fd_ = -1;
    // Set last, since the calls above may have changed errno and callers read it right after a
    // false return.
    errno = e;
    if (e == 0) written_.push_back(path_);
    return e == 0;
  }
  const std::string& name() const { return shown_; }

 private:
  std::vector<std::string>& written_;
  std::string path_, shown_;
  int fd_ = -1;
  std::unique_ptr<FdBuf> buf_;
  std::unique_ptr<std::ostream> stream_;
};

// Why `dir` may not be replaced by a catalogue, or "" when it may: it does
// not exist, is empty, or holds a catalogue of ours and nothing else.
std::string NotOurs(const std::string& dir) {
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it. This works because the caller has
  // cut trailing slashes: with a slash at the end, the link would be followed.
  if (::lstat(dir.c_str(), &st) != 0) return errno == ENOENT ? "" : Describe(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link, not a catalogue: not replaced";
  if (!S_ISDIR(st.st_mode)) return Describe(ENOTDIR);
  // Matches the names CatalogWriter::picture makes: digits, a dash, digits, .png. In 12-3.png the
  // dash is at 2, the size 8 is above 7, and the next character that is no digit is at 4, which is
  // 8 - 4. 1-.png fails, as its size 6 is not above 6.
  const auto picture_name = [](const std::string& n) {
    const std::size_t dash = n.find('-');
    return dash > 0 && dash != std::string::npos && n.size() > dash + 5 && n.compare(n.size() - 4, 4, ".png") == 0 &&
           n.find_first_not_of("0123456789") == dash &&
           n.find_first_not_of("0123456789", dash + 1) == n.size() - 4;
  };
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    bool ours = false;
    if (n == "info.json") {
      ours = e.is_regular_file();
    } else if (n == "index.html") {
      // Only the first 4096 bytes are searched. WriteHead puts the style sheet between the title
      // and the heading, so kStyle must stay short enough for the heading to fall within them, or
      // the next run would refuse to replace its own catalogue.
      std::string head(4096, '\0');
      std::ifstream page(e.path(), std::ios::binary);
      page.read(head.data(), static_cast<std::streamsize>(head.size()));
      head.resize(static_cast<std::size_t>(page.gcount()));
      ours = head.find("<title>Catalogue of ") != std::string::npos &&
             head.find("<h1>Catalogue</h1>") != std::string::npos;
    } else if (n == "pictures" && e.is_directory() && !e.is_symlink()) {
      // An empty directory passes; a single entry that is not a picture of ours makes the whole
      // directory foreign.
      ours = true;
      for (const auto& p : std::filesystem::directory_iterator(e.path(), ec))
        ours = ours && p.is_regular_file() && picture_name(p.path().filename().string());
    }
    if (!ours) return "holds " + n + ", which no catalogue of sym2asc holds: not replaced";
  }
  return ec ? Describe(ec.value()) : "";
}

// A file's totals come after its cards in the markup, as they are known only then; the negative
// order values lift the heading and the totals above the cards. The last rule is needed because
// the display settings for the tools and the cards would otherwise override the hidden attribute.
const char* const kStyle = R"(<style>
:root{color-scheme:light;font-family:system-ui,sans-serif;background:#f4f5f7;color:#1d2330}
body{margin:0 auto;max-width:1400px;padding:1rem 1.5rem 3rem}
h1{font-size:1.5rem;margin:.5rem 0}
.summary{margin:.2rem 0 1rem;color:#444}
#tools{display:flex;gap:1rem;align-items:center;margin:0 0 1rem}
#tools input{padding:.3rem .5rem;min-width:16rem}
section{display:flex;flex-direction:column;margin:1.5rem 0}
section>h2{order:-2;font-size:1.1rem;margin:0;word-break:break-all}
section>.totals{order:-1;margin:.2rem 0 .6rem;color:#555;font-size:.9rem}
.error{color:#a40000;font-weight:600}
.cards{display:grid;grid-template-columns:repeat(auto-fill,minmax(210px,1fr));gap:.8rem}
.card{content-visibility:auto;contain-intrinsic-size:auto 330px;background:#fff;border:1px solid #d9dde4;border-radius:6px;padding:.5rem;display:flex;flex-direction:column}
.card img,.card .nopicture{display:block;width:100%;height:auto;aspect-ratio:1;background:#e9edf3;border-radius:4px}
.card .nopicture{display:flex;align-items:center;justify-content:center;color:#777;font-size:.85rem}
.card h3{font-size:1rem;margin:.4rem 0 .2rem;word-break:break-all}
.card dl{display:grid;grid-template-columns:auto 1fr;gap:0 .5rem;margin:0;font-size:.8rem;color:#333}
.card dt{color:#777}
.card dd{margin:0;word-break:break-all}
.problems{margin:.3rem 0 0;padding-left:1.1rem;font-size:.8rem;color:#a40000}
.ok{margin:.3rem 0 0;font-size:.8rem;color:#2a7a2a}
.others{font-size:.85rem;color:#555}
[hidden]{display:none!important}
</style>
)";

// Sorting and a filter by name, for a browser with scripts on; without,
// the page shows the same cards in input order.
const char* const kScript = R"(<script>
(function(){
var tools=document.getElementById('tools');tools.hidden=false;
var q=document.getElementById('filter'),by=document.getElementById('sort');
var cards=[].slice.call(document.querySelectorAll('.card'));
function apply(){
var t=q.value.toLowerCase();
cards.forEach(function(c){c.hidden=t!==''&&c.getAttribute('data-name').toLowerCase().indexOf(t)<0;});
var k=by.value;
[].slice.call(document.querySelectorAll('.cards')).forEach(function(g){
var cs=[].slice.call(g.children);
cs.sort(function(a,b){
if(k==='name')return a.getAttribute('data-name').localeCompare(b.getAttribute('data-name'));
var d=k==='input'?0:Number(b.getAttribute('data-'+k))-Number(a.getAttribute('data-'+k));
return d||Number(a.getAttribute('data-i'))-Number(b.getAttribute('data-i'));});
cs.forEach(function(c){g.appendChild(c);});});}
q.addEventListener('input',apply);by.addEventListener('change',apply);
})();
</script>
)";

// The number with its noun: 1 gives "1 object", while 0 and 2 give "0 objects" and "2 objects".
std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The page up to its cards: what it holds, and the filter and sorting a
// script shows.
void WriteHead(std::ostream& html, std::int64_t objects, std::size_t files, std::int64_t problems) {
  // NotOurs recognises a page by the start of this title and by the exact heading, so a change to
  // either text must be made there too. The values of the sort options are the endings of the
  // data- attributes on the cards, apart from input, which stands for the original order.
  html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       << "<title>Catalogue of " << Count(objects, "object", "objects") << "</title>\n"
       << kStyle << "</head>\n<body>\n<h1>Catalogue</h1>\n<p class=\"summary\" id=\"summary\">"
       << Count(objects, "object", "objects") << " in " << Count(static_cast<std::int64_t>(files), "file", "files")
       << ", " << Count(problems, "problem", "problems") << " &middot; <a href=\"info.json\">info.json</a></p>\n"
       << "<div id=\"tools\" hidden><label>Filter <input id=\"filter\" type=\"search\" "
          "placeholder=\"object name\"></label> <label>Sort <select id=\"sort\"><option value=\"input\">input "
          "order</option><option value=\"name\">name</option><option value=\"faces\">most faces</option>"
          "<option value=\"vertices\">most vertices</option><option value=\"problems\">most problems</option>"
          "</select></label></div>\n";
}

// The catalogue's receiver: pictures written as they are drawn, cards
// written to the waiting file, the JSON document to info.json.
class CatalogWriter final : public InfoReceiver {
 public:
  // Pictures are written into `dir`, which will be named `shown`.
  // Finished files are listed in `written`.
  CatalogWriter(std::string dir, std::string shown, std::FILE* cards, InfoReport& json, std::ostream& err,
                std::vector<std::string>& written)
      : dir_(std::move(dir)), shown_(std::move(shown)), cards_(cards), json_(json), err_(err), written_(written) {}

  // Starts one input's section and resets the counts kept per file. The section and the grid of
  // cards stay open until file_done, so each call needs its file_done before the next.
  void file(const std::string& shown, int number) {
    json_.file(shown);
    file_number_ = number;
    object_number_ = 0;
    totals_ = {};
    others_.clear();
    put("<section>\n<h2>" + Html(shown) + "</h2>\n<div class=\"cards\">\n");
  }

  // Runs before object() for the same object and leaves the picture's name in picture_file_ for
  // the card; an empty name means no picture.
  void picture(const Picture& p) override {
    picture_file_.clear();
    if (pictures_failed_) return;
    // object() counts the object only later, hence the + 1: the first polyhedron of the second
    // input gets 2-1.png. The file number keeps names apart even when the same input is given
    // twice.
    const std::string name = std::to_string(file_number_) + "-" + std::to_string(object_number_ + 1) + ".png";
    std::string png, why;
    WholeFile f(written_);
    // Encoding comes before the file is opened, so a failure here leaves no file behind and costs
    // only this one picture; later objects are still drawn.
    if (!EncodePng(p, png, why)) {
      err_ << "sym2asc: " << Printable(shown_ + "/pictures/" + name) << ": PNG encoder: " << why << '\n';
      failed_ = true;
      return;
    }
    if (!f.open(dir_ + "/pictures", name, shown_ + "/pictures/" + name) || !f.stream().write(png.data(), static_cast<std::streamsize>(png.size())) ||
        !f.finish()) {
      const int e = errno;
      err_ << "sym2asc: " << Printable(f.name()) << ": " << Describe(e) << " (no further pictures)\n";
      // A failed write ends all further pictures and, through writing_failed(), the whole
      // catalogue, whereas a failed encoding sets failed_ alone.
      failed_ = pictures_failed_ = true;
      return;
    }
    picture_file_ = "pictures/" + name;
  }

  // Every object goes to the JSON report, but only polyhedra get a card and a number. The others
  // are gathered for one line at the end of the section.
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
    // The entries are counted, not the numbers they carry: two entries with counts 1 and 5 add 2
    // here, and the card lists both counts.
    problems_ += static_cast<std::int64_t>(problems.size());
    totals_.problems += static_cast<std::int64_t>(problems.size());
    const std::string name = Html(i.name);
    // The script reads these attributes to filter and sort. data-i runs on through all inputs and
    // restores the input order or settles ties. The name is already escaped, which the quoted
    // attribute needs.
    std::string c = "<article class=\"card\" data-i=\"" + std::to_string(objects_) + "\" data-name=\"" + name +
                    "\" data-vertices=\"" + std::to_string(i.vertices) + "\" data-faces=\"" +
                    std::to_string(i.faces) + "\" data-problems=\"" + std::to_string(problems.size()) + "\">\n";
    if (!picture_file_.empty()) {
      c += "<a href=\"" + picture_file_ + "\"><img src=\"" + picture_file_ + "\" alt=\"picture of " + name +
           "\" width=\"" + std::to_string(size_) + "\" height=\"" + std::to_string(size_) +
           "\" loading=\"lazy\" decoding=\"async\"></a>\n";
    } else {
      c += "<div class=\"nopicture\">no picture</div>\n";
    }
    c += "<h3 class=\"name\">" + name + "</h3>\n<dl>";
    // Adds one row with the number found, and the declared one beside it when CountDiffers says
    // so: 8 found and 9 declared gives "8 (9 declared)". The declared count is text, so it is
    // escaped.
    const auto count = [&](const char* what, std::int64_t listed, const std::string& declared) {
      c += std::string("<dt>") + what + "</dt><dd>" + std::to_string(listed);
      if (CountDiffers(declared, listed)) c += " (" + Html(declared) + " declared)";
      c += "</dd>";
    };
    count("vertices", i.vertices, i.declared_vertices);
    count("faces", i.faces, i.declared_faces);
    if (i.has_bbox)
      c += "<dt>min</dt><dd>" + InfoNumber(i.min[0]) + " " + InfoNumber(i.min[1]) + " " + InfoNumber(i.min[2]) +
           "</dd><dt>max</dt><dd>" + InfoNumber(i.max[0]) + " " + InfoNumber(i.max[1]) + " " +
           InfoNumber(i.max[2]) + "</dd>";
    c += "<dt>line</dt><dd>" + std::to_string(i.line) + "</dd></dl>\n";
    if (problems.empty()) {
      c += "<p class=\"ok\">no problems</p>\n";
    } else {
      c += "<ul class=\"problems\">";
      for (const auto& [kind, n] : problems)
        c += std::string("<li>") + ProblemName(kind) + ": " + std::to_string(n) + "</li>";
      c += "</ul>\n";
    }
    c += "</article>\n";
    put(c);
    // Cleared so that a following object without a picture does not show this one.
    picture_file_.clear();
  }

  // Closes what file() opened, also when reading failed: the cards made before the error stay,
  // with the error below them.
  void file_done(int err) {
    json_.file_done(err);
    put("</div>\n");
    if (err != 0) put("<p class=\"error\">cannot read: " + Html(InfoReadError(err)) + "</p>\n");
    if (!others_.empty()) {
      std::string o = "<p class=\"others\">Other bodies: ";
      for (std::size_t k = 0; k < others_.size(); ++k) o += (k ? ", " : "") + others_[k];
      put(o + "</p>\n");
    }
    const Totals& t = totals_;
    put("<p class=\"totals\">" + Count(t.objects, "object", "objects") + ", " + Count(t.groups, "group", "groups") +
        ", " + std::to_string(t.vertices) + " vertices, " + std::to_string(t.faces) + " faces, " +
        Count(t.problems, "problem", "problems") + "</p>\n</section>\n");
  }

  // Gives the width and height written for each image, so it must be the size of the Picture being
  // drawn; Catalog passes the same option to both.
  void set_size(int size) { size_ = size; }
  std::int64_t objects() const { return objects_; }
  std::int64_t problems() const { return problems_; }
  // A picture could not be made (told): its card says so.
  bool pictures_failed() const { return failed_; }
  // A picture could not be written (told): nor can the catalogue be.
  bool writing_failed() const { return pictures_failed_; }
  // The waiting cards could not all be kept: no page.
  bool cards_failed() const { return std::ferror(cards_) != 0; }

 private:
  void put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), cards_); }

  std::string dir_, shown_;
  std::FILE* cards_;
  InfoReport& json_;
  std::ostream& err_;
  std::vector<std::string>& written_;
  int size_ = Picture::kDefaultSize;
  int file_number_ = 0, object_number_ = 0;
  // These run over the whole catalogue for the top of the page, while totals_ starts again with
  // each file.
  std::int64_t objects_ = 0, problems_ = 0;
  struct Totals {
    std::int64_t objects = 0, groups = 0, vertices = 0, faces = 0, problems = 0;
  } totals_;
  std::vector<std::string> others_;
  std::string picture_file_;
  bool failed_ = false, pictures_failed_ = false;
};

}  // namespace

// Returns 1 without a new catalogue when the directory, the temporary file or the output fails. An
// input that cannot be read, or a picture that cannot be encoded, also gives 1, but the catalogue
// is still completed with the rest.
int Catalog(const BatchOptions& o, std::ostream& /*out*/, std::ostream& err, bool stdin_closed) {
  // DIR belongs to the catalogue: it is made anew beside DIR and takes its
  // place in one step, so that DIR always holds one run's whole catalogue;
  // a DIR that holds anything else is never replaced.
  std::string dir = o.catalog;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // Checked before anything is created or removed, so a refused directory leaves the disk as it
  // was.
  if (const std::string why = NotOurs(dir); !why.empty()) {
    err << "sym2asc: " << Printable(dir) << ": " << why << '\n';
    return 1;
  }
  RemoveLeftoversBeside(dir, err);
  PendingDirectory pending;
  int e = 0;
  if (!OpenPendingDirectory(dir, pending, e) || ::mkdir((pending.hidden + "/pictures").c_str(), 0777) != 0) {
    // errno is saved before the discard, which may change it. The discard is explicit because the
    // guard below does not exist yet.
    if (e == 0) e = errno;
    DiscardPendingDirectory(pending);
    err << "sym2asc: " << Printable(dir) << ": " << Describe(e) << '\n';
    return 1;
  }
  // Discards the hidden directory on every early return below. It is declared before the files, so
  // they are destroyed, and thereby closed, before their directory is removed.
  struct Drop {
    PendingDirectory& d;
    ~Drop() { DiscardPendingDirectory(d); }  // nothing once committed
  } drop{pending};

  Inputs inputs;
  if (!inputs.take(o.files, stdin_closed, err)) return 1;

  std::vector<std::string> written;  // the catalogue's files, complete
  WholeFile info(written), index(written);
  const int cards_fd = OpenTempFile();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> cards(cards_fd >= 0 ? ::fdopen(cards_fd, "w+") : nullptr,
                                                        std::fclose);
  if (!cards) {
    e = errno;
    // When fdopen fails, the descriptor still belongs to this function, and the empty pointer will
    // not close it.
    if (cards_fd >= 0) ::close(cards_fd);
    err << "sym2asc: cannot make a temporary file in " << Printable(TempDirectory()) << ": " << Describe(e) << '\n';
    return 1;
  }
  if (!info.open(pending.hidden, "info.json", dir + "/info.json") ||
      !index.open(pending.hidden, "index.html", dir + "/index.html")) {
    e = errno;
    err << "sym2asc: " << Printable(dir) << ": " << Describe(e) << '\n';
    return 1;
  }

  InfoReport json(info.stream(), true);
  CatalogWriter page(pending.hidden, dir, cards.get(), json, err, written);
  page.set_size(o.size);
  Picture picture(o.size);
  json.begin();
  int status = 0, number = 0, files_read = 0;
  for (const std::string& f : o.files) {
    const std::string shown = Inputs::shown(f);
    page.file(shown, ++number);
    const std::string path = inputs.path(f);
    // An input without a path is not read; EBADF takes the place of the result, so its section is
    // still closed and the error told like the others.
    const int r = path.empty() ? EBADF : ReadInfo(path, page, &picture);
    page.file_done(r);
    if (r != 0) {
      err << "sym2asc: " << Printable(shown) << ": cannot read: " << InfoReadError(r) << '\n';
      status = 1;
    } else {
      ++files_read;
    }
  }
  json.end();

  // The page: what it holds at its top, then the cards in input order.
  std::ostream& html = index.stream();
  const std::int64_t objects = page.objects();
  // The number of files includes those that could not be read.
  WriteHead(html, objects, o.files.size(), page.problems());
  std::fflush(cards.get());
  std::rewind(cards.get());
  char buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, cards.get())) > 0;) html.write(buf, static_cast<std::streamsize>(n));
  // The script looks up the tools and cards as soon as it runs, so it has to come after them.
  html << kScript << "</body>\n</html>\n";
  if (page.cards_failed()) {
    err << "sym2asc: " << Printable(index.name()) << ": not written: the cards could not all be kept\n";
    return 1;
  }
  if (page.writing_failed()) return 1;  // told; the old catalogue stays
  if (page.pictures_failed()) status = 1;
  // Finishing adds both files to written, which the flush below needs in order to cover them along
  // with the pictures.
  for (WholeFile* w : {&info, &index}) {
    if (!w->finish()) {
      e = errno;
      err << "sym2asc: " << Printable(w->name()) << ": " << Describe(e) << '\n';
      return 1;
    }
  }
  // The contents are flushed before the directory takes its name, so that the name does not come
  // to stand for files not yet on disk. If the flush fails, the commit is not tried.
  if ((e = FlushWritten(written)) != 0 || (e = CommitPendingDirectory(pending)) != 0) {
    err << "sym2asc: " << Printable(dir) << ": " << Describe(e) << '\n';
    return 1;
  }
  // With 12 objects and one of three inputs unreadable, this says "12 objects from 2 of 3 files
  // catalogued"; when all were read, the "2 of" part is left out.
  if (!o.quiet)
    err << "sym2asc: " << Count(objects, "object", "objects") << " from "
        << (files_read == static_cast<int>(o.files.size()) ? "" : std::to_string(files_read) + " of ")
        << Count(static_cast<std::int64_t>(o.files.size()), "file", "files") << " catalogued: "
        << Printable(dir + "/index.html") << '\n';
  return status;
}

}  // namespace tarvolen
