#include "convert/files/placement.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "convert/files/atomic_file.hpp"

namespace tarvolen {
namespace {

bool Protected(const std::vector<FileId>& inputs, const FileId& id) {
  return std::find(inputs.begin(), inputs.end(), id) != inputs.end();
}

// "a/b" + "c" -> "a/b/c"; an empty directory adds nothing.
std::string Joined(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::string SafeStem(std::string_view object, unsigned& changes) {
  std::string stem;
  stem.reserve(object.size() + 1);
  if (object.empty()) {
    changes |= kNameEmpty;
    return "_";
  }
  if (object[0] == '.') {
    changes |= kNameLeadingDot;
    stem += '_';
  }
  for (std::size_t i = 0; i < object.size(); ++i) {
    const char ch = object[i];
    const auto b = static_cast<unsigned char>(ch);
    // C1 controls as UTF-8 (C2 80-9F) are one character: one '_'.
    const bool c1 = b == 0xc2 && i + 1 < object.size() && static_cast<unsigned char>(object[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(object[i + 1]) < 0xa0;
    if (b < 32 || b == 127 || c1 || ch == '/' || ch == '\\' || ch == ':') {
      changes |= kNameUnsafeBytes;
      stem += '_';
      i += c1 ? 1 : 0;
    } else {
      stem += ch;
    }
  }
  return stem;
}

std::string FitFileName(std::string_view stem, std::string_view suffix, std::string_view extension,
                    unsigned& changes) {
  const std::size_t room = kNameMax - std::min(kNameMax, suffix.size() + extension.size());
  if (stem.size() > room) {
    changes |= kNameTooLong;
    std::size_t cut = room;
    // Not inside a character: back over its continuation bytes (three at
    // most; more are not UTF-8, and are cut where they stand).
    const std::size_t lead = cut >= 3 ? cut - 3 : 0;
    while (cut > lead && (static_cast<unsigned char>(stem[cut]) & 0xc0) == 0x80) --cut;
    if ((static_cast<unsigned char>(stem[cut]) & 0xc0) == 0x80) cut = room;
    stem = stem.substr(0, cut);
  }
  std::string name;
  name.reserve(stem.size() + suffix.size() + extension.size());
  name.append(stem).append(suffix).append(extension);
  return name;
}

std::string_view StemOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  const std::string_view stem = name.substr(0, dot);
  return stem == "." || stem == ".." ? name : stem;
}

bool FolderOfFile(std::string_view file, std::string& folder, bool keep_extension) {
  if (file == "-") {
    folder = "stdin";
    return true;
  }
  folder.clear();
  std::size_t i = 0;
  while (i <= file.size()) {
    std::size_t j = file.find('/', i);
    if (j == std::string_view::npos) j = file.size();
    const std::string_view part = file.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    if (!folder.empty()) folder += '/';
    folder.append(part);
  }
  const std::size_t last = folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1;
  const std::size_t stem = last + StemOf(std::string_view(folder).substr(last)).size();
  if (stem < folder.size()) {
    if (keep_extension) folder[stem] = '_';
    else folder.resize(stem);
  }
  return true;
}

SiblingStems::SiblingStems(std::vector<std::string> ignored_extensions) : ignored_(std::move(ignored_extensions)) {}

bool SiblingStems::clashes(std::string_view file) {
  const std::size_t slash = file.rfind('/');
  const std::string dir(slash == std::string_view::npos ? "." : slash == 0 ? "/" : file.substr(0, slash));
  const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  const std::string_view stem = StemOf(name);
  if (stem.size() == name.size() || file == "-") return false;
  auto listed = dirs_.find(dir);
  if (listed == dirs_.end()) listed = dirs_.emplace(dir, list(dir)).first;
  const Listing& l = listed->second;
  const auto stems = l.stems.find(std::string(stem));
  // FILE itself is among those of its stem, when it is a file of the listing.
  const int others = stems == l.stems.end() ? 0 : stems->second - (l.names.count(std::string(name)) ? 1 : 0);
  return others > 0 || l.names.count(std::string(stem)) > 0;
}

SiblingStems::Listing SiblingStems::list(const std::string& dir) const {
  Listing l;
  DIR* dp = ::opendir(dir.c_str());
  if (!dp) return l;
  while (const dirent* e = ::readdir(dp)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // Folders (the outputs of --by-file among them) are no FILEs.
    struct stat st {};
    if (e->d_type == DT_DIR || ((e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) &&
                                ::stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      continue;
    const std::string_view stem = StemOf(name);
    const std::string_view ext = std::string_view(name).substr(stem.size());
    if (std::find(ignored_.begin(), ignored_.end(), ext) != ignored_.end()) continue;
    ++l.stems[std::string(stem)];
    l.names.insert(name);
  }
  ::closedir(dp);
  return l;
}

std::string Placement::in_output_dir(const std::string& name) const {
  return Joined(Joined(rules_.output_dir, folder_), name);
}

int Placement::make_folder() {
  if (made_.count(folder_)) return 0;
  std::string path = rules_.output_dir;
  for (std::size_t i = 0; !folder_.empty() && i <= folder_.size();) {
    std::size_t j = folder_.find('/', i);
    if (j == std::string::npos) j = folder_.size();
    path = Joined(path, folder_.substr(i, j - i));
    i = j + 1;
    if (::mkdir(path.c_str(), 0777) == 0) {
      NoteMadeDirectory(path);  // its name too must survive a crash
      continue;
    }
    const int e = errno;
    struct stat st {};
    // Something of that name: a folder (or a link to one) is used as it
    // is; anything else is never replaced.
    if (e != EEXIST) return e;
    if (::stat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  }
  // Hidden files of runs that were killed here are this run's to remove.
  RemoveLeftovers(Joined(rules_.output_dir, folder_), leftovers_);
  made_.insert(folder_);
  return 0;
}

Placement::Decision Placement::place(std::string_view object, std::string_view extension,
                                     const std::vector<FileId>& inputs) {
  Decision d;
  const std::string stem = SafeStem(object, d.changes);
  d.name = in_output_dir(FitFileName(stem, "", extension, d.changes));
  if (assigned_.count(d.name)) {
    // An earlier object of this run has that name: the first numbered one
    // no object of this run has, whatever is on the disk.
    d.wanted = d.name;
    d.changes |= kNameNumbered;
    for (int n = 2;; ++n) {
      unsigned cut = 0;
      const std::string candidate = in_output_dir(FitFileName(stem, "-" + std::to_string(n), extension, cut));
      if (assigned_.count(candidate)) continue;
      d.name = candidate;
      d.changes |= cut;
      break;
    }
  }
  assigned_.insert(d.name);

  if (const int e = make_folder(); e != 0) {
    d.kind = Decision::Skip;
    d.err = e;
    return d;
  }
  struct stat lst {};
  if (::lstat(d.name.c_str(), &lst) != 0) {
    if (errno != ENOENT) {
      d.kind = Decision::Skip;
      d.err = errno;
    }
    return d;  // a new file
  }
  // Something of that name is there.
  FileId id;
  if (Protected(inputs, {lst.st_dev, lst.st_ino}) || (IdOfPath(d.name, id) && Protected(inputs, id))) {
    d.kind = Decision::Skip;
    d.why = OpenFailure::IsInput;
    return d;
  }
  if (rules_.no_clobber) {
    d.kind = Decision::Keep;
    return d;
  }
  if (!rules_.force) {
    d.kind = Decision::Skip;
    d.why = OpenFailure::Exists;
    d.err = EEXIST;
    return d;
  }
  if (S_ISDIR(lst.st_mode)) {
    d.kind = Decision::Skip;
    d.err = EISDIR;
    return d;
  }
  d.replace = true;
  return d;
}

}  // namespace tarvolen
