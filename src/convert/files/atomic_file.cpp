#include "convert/files/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

#include "convert/base/signals.hpp"

namespace tarvolen {
namespace {

// The hidden names being written, for RemovePendingNames(): a fixed table,
// so that a signal handler can walk it without allocating or locking.
constexpr std::size_t kPathMax = 4096;
constexpr std::size_t kNameMax = 255;
struct Slot {
  std::atomic<bool> used{false};
  std::atomic<bool> ready{false};      // path holds a name to remove
  std::atomic<bool> directory{false};  // a directory, removed with what it holds
  // Odd while `path` is being written: a handler that reads it meanwhile
  // (on another thread, as a slot is taken again) would read a torn name.
  std::atomic<unsigned> version{0};
  std::atomic<char> path[kPathMax];
};
Slot g_slots[kPendingSlots];
// Set by EndWithoutPendingNames(): the process is ending, and a hidden name
// made after the sweep would stay. Whoever makes one looks at this after
// making it, and takes it back.
std::atomic<bool> g_ending{false};

int Register(const std::string& name, bool directory = false) {
  if (name.size() >= kPathMax) return -1;
  for (int i = 0; i < kPendingSlots; ++i) {
    Slot& s = g_slots[i];
    bool expected = false;
    if (s.used.compare_exchange_strong(expected, true)) {
      s.version.fetch_add(1, std::memory_order_acq_rel);
      for (std::size_t k = 0; k <= name.size(); ++k) s.path[k].store(name.c_str()[k], std::memory_order_relaxed);
      s.directory.store(directory, std::memory_order_relaxed);
      s.version.fetch_add(1, std::memory_order_release);
      s.ready.store(true, std::memory_order_release);
      return i;
    }
  }
  return -1;  // more pending names than slots: this one is not removed on a signal
}

void Unregister(int& slot) {
  if (slot < 0) return;
  g_slots[slot].ready.store(false, std::memory_order_release);
  g_slots[slot].used.store(false, std::memory_order_release);
  slot = -1;
}

// Removes `name` in the directory `at`, and when it is a directory, what it
// holds down to `depth` levels. True when nothing of that name is left.
// Async-signal-safe (system calls only), and bounded: an entry that cannot
// be removed is left, and the walk goes on with the next.
bool RemoveTree(int at, const char* name, int depth) {
  if (::unlinkat(at, name, 0) == 0 || errno == ENOENT) return true;
  // EISDIR on Linux, EPERM where unlink() of a directory is refused so.
  if ((errno != EISDIR && errno != EPERM) || depth < 0) return false;
  const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buf[4096];
    // Entries removed while listed may hide others: listed again while a
    // pass removes something, a few times at most. Each entry goes through
    // RemoveTree() whatever its listed type (DT_UNKNOWN on some file
    // systems): a directory is known by the unlink that fails.
    for (int pass = 0; pass < 8; ++pass) {
      bool removed = false;
      ::lseek(fd, 0, SEEK_SET);
      for (ssize_t n; (n = ::getdents64(fd, buf, sizeof buf)) > 0;) {
        for (ssize_t off = 0; off < n;) {
          const auto* d = reinterpret_cast<const struct dirent64*>(buf + off);
          off += d->d_reclen;
          const char* e = d->d_name;
          if (e[0] == '.' && (e[1] == '\0' || (e[1] == '.' && e[2] == '\0'))) continue;
          removed = RemoveTree(fd, e, depth - 1) || removed;
        }
      }
      if (!removed) break;
    }
    ::close(fd);
  }
  return ::unlinkat(at, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

std::string DirectoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

std::string HostName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
  std::string h = host;
  for (char& c : h)
    if (c == '/') c = '_';
  return h;
}

// What every hidden name of this process carries: ".tarvolen-HOST-PID-".
const std::string& Tag() {
  static const std::string tag = ".tarvolen-" + HostName() + "-" + std::to_string(::getpid()) + "-";
  return tag;
}

// A hidden name beside `final_name`, X's to be replaced:
// ".NAME.tarvolen-HOST-PID-XXXXXX", NAME cut so that the whole fits a file
// name of 255 bytes (a final name that fits can always be written and
// replaced).
std::string HiddenBeside(const std::string& final_name) {
  const std::size_t slash = final_name.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : final_name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? final_name : final_name.substr(slash + 1);
  const std::size_t around = 1 + Tag().size() + 6;
  if (base.size() + around > kNameMax) base.resize(kNameMax > around ? kNameMax - around : 0);
  return dir + "." + base + Tag() + "XXXXXX";
}

// A hidden name beside `final_name` with six random characters in place
// of the X's, registered for the signal handler before anything of that
// name is made: a signal between its making and its registration would
// leave it behind. Whatever has that name already is a leftover of a
// process of this host with this process's id, one that no longer exists.
std::string RegisteredCandidate(const std::string& final_name, int& slot, bool directory = false) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string name = HiddenBeside(final_name);
  for (std::size_t i = name.size() - 6; i < name.size(); ++i) name[i] = kChars[rng() % (sizeof kChars - 1)];
  slot = Register(name, directory);
  return name;
}

// Makes something under a new registered hidden name beside `final_name`
// (`make` says whether it made it, with errno set when not), trying another
// name while one is taken. False with `err` set.
template <class Make>
bool MakeHidden(const std::string& final_name, int& slot, bool directory, std::string& hidden, int& err, Make make) {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = RegisteredCandidate(final_name, slot, directory);
    const bool made = !g_ending.load() && make(name);
    if (made && !g_ending.load()) {
      hidden = name;
      return true;
    }
    if (g_ending.load()) {
      // A signal's sweep ran meanwhile: nothing made now may stay.
      if (made) RemoveTree(AT_FDCWD, name.c_str(), 3);
      Unregister(slot);
      err = EINTR;
      return false;
    }
    err = errno;
    Unregister(slot);
    if (err != EEXIST) return false;
  }
  return false;
}

// The directories names were made in, for SyncDirectories().
std::mutex g_named_mu;
std::set<std::string> g_named;

void NoteNamedIn(const std::string& final_name) {
  std::lock_guard<std::mutex> lock(g_named_mu);
  g_named.insert(DirectoryOf(final_name));
}

int SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int e = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // A file system that cannot flush a directory has nothing to flush.
  return e == EINVAL ? 0 : e;
}

// Links the unnamed file `fd` at `name`; fails with EEXIST when the name is taken.
int LinkUnnamed(int fd, const std::string& name) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// Renames `from` to `to` without replacing anything at `to`.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: link() fails on a taken name too.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// Replaces whatever stands at the final name with the unnamed file: linked
// at a hidden name first, then renamed over it.
int ReplaceWithUnnamed(PendingFile& f) {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string hidden = RegisteredCandidate(f.final_name, f.slot);
    if (g_ending.load()) {
      Unregister(f.slot);
      return EINTR;
    }
    const int e = LinkUnnamed(f.fd, hidden);
    if (e == 0 && g_ending.load()) {
      ::unlink(hidden.c_str());  // linked while a signal's sweep ran
      Unregister(f.slot);
      return EINTR;
    }
    if (e == EEXIST) {
      Unregister(f.slot);
      continue;
    }
    if (e != 0) {
      Unregister(f.slot);
      return e;
    }
    const int r = ::rename(hidden.c_str(), f.final_name.c_str()) == 0 ? 0 : errno;
    if (r != 0) ::unlink(hidden.c_str());
    Unregister(f.slot);
    return r;
  }
  return EEXIST;
}

}  // namespace

bool OpenPending(const std::string& final_name, PendingFile& f, int& err) {
  f = PendingFile{};
  f.final_name = final_name;
  err = 0;
  if (final_name.empty() || final_name.find('\0') != std::string::npos) {
    err = final_name.empty() ? ENOENT : EINVAL;
    return false;
  }
  // Unnamed: linked later through /proc, so /proc must be there.
  static const bool has_proc = ::access("/proc/self/fd", X_OK) == 0;
  if (has_proc) {
    f.fd = ::open(DirectoryOf(final_name).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (f.fd >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      err = errno;
      return false;
    }
  }
  return OpenPendingHidden(final_name, f, err);
}

bool OpenPendingHidden(const std::string& final_name, PendingFile& f, int& err) {
  f = PendingFile{};
  f.final_name = final_name;
  err = 0;
  return MakeHidden(final_name, f.slot, false, f.hidden, err, [&](const std::string& hidden) {
    f.fd = ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return f.fd >= 0;
  });
}

int FlushPending(PendingFile& f, bool flushed) {
  if (f.fd < 0 && f.hidden.empty()) return EBADF;
  // The bytes first: a name never points at a file without them. (A hidden
  // file that a flush closed already is flushed already.)
  if (!flushed && f.fd >= 0 && ::fdatasync(f.fd) != 0 && errno != EINVAL) return errno;
  if (!f.hidden.empty() && f.fd >= 0) {
    const int closed = ::close(f.fd) == 0 ? 0 : errno;
    f.fd = -1;
    if (closed != 0) return closed;
  }
  return 0;
}

int NamePending(PendingFile& f, bool replace) {
  if (f.fd < 0 && f.hidden.empty()) return EBADF;
  if (f.hidden.empty()) {
    if (const int e = replace ? ReplaceWithUnnamed(f) : LinkUnnamed(f.fd, f.final_name); e != 0) return e;
    ::close(f.fd);  // the data are on the disk: nothing a close could lose
    f.fd = -1;
  } else {
    const int e = replace ? (::rename(f.hidden.c_str(), f.final_name.c_str()) == 0 ? 0 : errno)
                          : RenameNoReplace(f.hidden, f.final_name);
    if (e != 0) return e;
    Unregister(f.slot);
    f.hidden.clear();
  }
  NoteNamedIn(f.final_name);
  return 0;
}

int CommitPending(PendingFile& f, bool replace) {
  const int e = FlushPending(f);
  return e != 0 ? e : NamePending(f, replace);
}

void DiscardPending(PendingFile& f) {
  if (!f.hidden.empty()) {
    ::unlink(f.hidden.c_str());
    f.hidden.clear();
  }
  Unregister(f.slot);
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
}

int SyncDirectories() {
  std::set<std::string> dirs;
  {
    std::lock_guard<std::mutex> lock(g_named_mu);
    dirs.swap(g_named);
  }
  // Several directories of one file system: one syncfs commits them all at
  // once, where a fsync of each would cost a journal commit apiece (an
  // archive by FILE makes hundreds of folders).
  std::set<dev_t> synced;
  int first = 0;
  for (const std::string& d : dirs) {
    struct stat st {};
    if (dirs.size() > 1 && ::stat(d.c_str(), &st) == 0) {
      if (synced.count(st.st_dev)) continue;
      const int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        const int e = ::syncfs(fd) == 0 ? 0 : errno;
        ::close(fd);
        if (e == 0) {
          synced.insert(st.st_dev);
          continue;
        }
      }
    }
    if (const int e = SyncDirectory(d); e != 0 && first == 0) first = e;
  }
  return first;
}

int FlushWritten(const std::vector<std::string>& paths) {
  // Files all on one file system (a catalogue's pictures): one syncfs puts
  // their data and their folders' entries on the disk with one journal
  // commit. Else, or when it fails, each file and folder is flushed.
  if (paths.size() >= 2) {
    struct stat first_st {};
    bool one = ::stat(paths[0].c_str(), &first_st) == 0;
    for (std::size_t i = 1; one && i < paths.size(); ++i) {
      struct stat st {};
      one = ::stat(paths[i].c_str(), &st) == 0 && st.st_dev == first_st.st_dev;
    }
    if (one) {
      const int fd = ::open(paths[0].c_str(), O_RDONLY | O_CLOEXEC);
      const bool synced = fd >= 0 && ::syncfs(fd) == 0;
      if (fd >= 0) ::close(fd);
      if (synced) return 0;
    }
  }
  std::set<std::string> dirs;
  int first = 0;
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int e = fd < 0 ? errno : ::fdatasync(fd) == 0 || errno == EINVAL ? 0 : errno;
    if (fd >= 0) ::close(fd);
    if (e != 0 && first == 0) first = e;
    dirs.insert(DirectoryOf(path));
  }
  for (const std::string& d : dirs)
    if (const int e = SyncDirectory(d); e != 0 && first == 0) first = e;
  return first;
}

bool OpenPendingDirectory(const std::string& final_name, PendingDirectory& d, int& err) {
  d = PendingDirectory{};
  d.final_name = final_name;
  return MakeHidden(final_name, d.slot, true, d.hidden, err,
                    [](const std::string& hidden) { return ::mkdir(hidden.c_str(), 0777) == 0; });
}

int CommitPendingDirectory(PendingDirectory& d, bool (*replaceable)(const std::string& old)) {
  if (d.hidden.empty()) return EBADF;
  if (const int e = SyncDirectory(d.hidden); e != 0) return e;
  const std::string parent = DirectoryOf(d.final_name);
  // Signals wait until the exchange is settled: the old directory, under
  // the hidden name for a moment, may turn out to hold what is not its own
  // and go back, which a signal's sweep would have removed meanwhile.
  const HeldSignals hold;
  int e = 0;
  // Nothing at the name (the exchange found none, or, where there is no
  // exchange, none stands there): the new one is named where nothing was.
  // Another run may name its directory in between: the exchange is then
  // tried again, with it.
  enum { Failed, Exchanged, Named, NoExchange } how = Failed;
  for (int attempt = 0; attempt < 3 && how == Failed; ++attempt) {
    if (::renameat2(AT_FDCWD, d.hidden.c_str(), AT_FDCWD, d.final_name.c_str(), RENAME_EXCHANGE) == 0) {
      how = Exchanged;
      continue;
    }
    const bool no_exchange = errno == EINVAL || errno == ENOSYS;
    if (!no_exchange && errno != ENOENT) return errno;
    struct stat st {};
    if (no_exchange && ::lstat(d.final_name.c_str(), &st) == 0) {
      how = NoExchange;
    } else if ((e = RenameNoReplace(d.hidden, d.final_name)) == 0) {
      how = Named;
    } else if (e != EEXIST) {
      return e;
    }
  }
  if (how == Failed) return e;
  if (how == Exchanged) {
    // The old directory is now under the hidden name (still removed on a
    // signal): gone once the new one's name is on the disk, unless it got
    // something that is not its own meanwhile.
    if (replaceable && !replaceable(d.hidden)) {
      ::renameat2(AT_FDCWD, d.hidden.c_str(), AT_FDCWD, d.final_name.c_str(), RENAME_EXCHANGE);
      return ENOTEMPTY;
    }
    e = SyncDirectory(parent);
    RemoveTree(AT_FDCWD, d.hidden.c_str(), 3);
  } else if (how == Named) {
    e = SyncDirectory(parent);
  } else {
    // No exchange here: the old one moved aside (onto an empty directory of
    // a free hidden name), the new one named, the old one removed. (Signals
    // wait between the two renames: the handler removes every hidden name,
    // and would take both catalogues, the old aside and the new unnamed.)
    int slot = -1;
    const std::string aside = RegisteredCandidate(d.final_name, slot, true);
    if (::mkdir(aside.c_str(), 0700) != 0 || ::rename(d.final_name.c_str(), aside.c_str()) != 0) {
      e = errno;
      ::rmdir(aside.c_str());
      Unregister(slot);
      return e;
    }
    if (replaceable && !replaceable(aside)) {
      e = ENOTEMPTY;
    } else if (::rename(d.hidden.c_str(), d.final_name.c_str()) != 0) {
      e = errno;
    }
    if (e != 0) {
      ::rename(aside.c_str(), d.final_name.c_str());
      Unregister(slot);
      return e;
    }
    e = SyncDirectory(parent);
    RemoveTree(AT_FDCWD, aside.c_str(), 3);
    Unregister(slot);
  }
  Unregister(d.slot);
  d.hidden.clear();
  return e;
}

void DiscardPendingDirectory(PendingDirectory& d) {
  if (!d.hidden.empty()) RemoveTree(AT_FDCWD, d.hidden.c_str(), 3);
  d.hidden.clear();
  Unregister(d.slot);
}

void RemoveLeftovers(const std::string& dir, std::vector<std::string>& removed) {
  DIR* dp = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!dp) return;
  const std::string host = ".tarvolen-" + HostName() + "-";
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dp)) {
    const std::string name = e->d_name;
    // ".NAME" + host + "PID-XXXXXX"
    const std::size_t at = name.rfind(host);
    if (name[0] != '.' || at == std::string::npos || at == 0) continue;
    const std::string rest = name.substr(at + host.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.size() != dash + 7 ||
        rest.find_first_not_of("0123456789") != dash)
      continue;
    const long pid = std::strtol(rest.c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    names.push_back(name);
  }
  ::closedir(dp);
  for (const std::string& name : names) {
    const std::string path = dir.empty() ? name : (dir.back() == '/' ? dir + name : dir + "/" + name);
    RemoveTree(AT_FDCWD, path.c_str(), 3);
    removed.push_back(path);
  }
}

void NoteMadeDirectory(const std::string& path) { NoteNamedIn(path); }

void EndWithoutPendingNames() {
  g_ending.store(true);
  RemovePendingNames();
}

void RemovePendingNames() {
  ForEachPendingName([](const char* path, bool directory) { RemoveTree(AT_FDCWD, path, directory ? 3 : -1); });
}

void ForEachPendingName(void (*visit)(const char* path, bool directory)) {
  for (Slot& s : g_slots) {
    if (!s.ready.load(std::memory_order_acquire)) continue;
    const unsigned before = s.version.load(std::memory_order_acquire);
    if (before % 2 != 0) continue;  // being written: its maker takes it back (g_ending)
    char path[kPathMax];
    std::size_t k = 0;
    for (; k + 1 < kPathMax && (path[k] = s.path[k].load(std::memory_order_relaxed)) != '\0'; ++k) {
    }
    path[k] = '\0';
    const bool directory = s.directory.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // Taken again while read: the name read may be torn, and is not used.
    if (s.version.load(std::memory_order_relaxed) != before) continue;
    visit(path, directory);
  }
}

}  // namespace tarvolen
