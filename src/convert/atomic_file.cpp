#include "convert/atomic_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarvolen {
namespace {

// The hidden names being written, for RemovePendingNames(): a fixed table,
// so that a signal handler can walk it without allocating or locking.
constexpr int kSlots = 16;
constexpr std::size_t kPathMax = 4096;
struct Slot {
  std::atomic<bool> used{false};
  std::atomic<bool> ready{false};  // path holds a name to remove
  char path[kPathMax];
};
Slot g_slots[kSlots];

int Register(const std::string& name) {
  if (name.size() >= kPathMax) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (g_slots[i].used.compare_exchange_strong(expected, true)) {
      std::memcpy(g_slots[i].path, name.c_str(), name.size() + 1);
      g_slots[i].ready.store(true, std::memory_order_release);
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

std::string DirectoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

// A hidden name beside `final_name` that nothing has: ".NAME.tmpXXXXXX",
// NAME cut so that the whole fits a file name of 255 bytes (a final name
// that fits can always be written and replaced).
std::string HiddenBeside(const std::string& final_name) {
  constexpr std::size_t kNameMax = 255, kAround = 11;  // "." and ".tmpXXXXXX"
  const std::size_t slash = final_name.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : final_name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? final_name : final_name.substr(slash + 1);
  if (base.size() > kNameMax - kAround) base.resize(kNameMax - kAround);
  return dir + "." + base + ".tmpXXXXXX";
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
  std::string hidden = HiddenBeside(final_name);
  f.fd = ::mkostemp(hidden.data(), O_CLOEXEC);
  if (f.fd < 0) {
    err = errno;
    return false;
  }
  // mkostemp makes the file private; give it the mode a new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(f.fd, 0666 & ~mask);
  f.hidden = hidden;
  f.slot = Register(hidden);
  return true;
}

int CommitPending(PendingFile& f, bool replace) {
  if (f.fd < 0) return EBADF;
  if (f.hidden.empty()) {
    if (!replace) return LinkUnnamed(f.fd, f.final_name);
    // Replacing: a hidden name first, then a rename over the final one.
    for (int tries = 0; tries < 100; ++tries) {
      std::string hidden = HiddenBeside(f.final_name);
      // A free name from mkstemp's pattern: made, then removed for the link.
      const int probe = ::mkostemp(hidden.data(), O_CLOEXEC);
      if (probe < 0) return errno;
      ::close(probe);
      ::unlink(hidden.c_str());
      f.slot = Register(hidden);
      const int e = LinkUnnamed(f.fd, hidden);
      if (e == EEXIST) {
        Unregister(f.slot);
        continue;
      }
      if (e != 0) {
        Unregister(f.slot);
        return e;
      }
      if (::rename(hidden.c_str(), f.final_name.c_str()) != 0) {
        const int r = errno;
        ::unlink(hidden.c_str());
        Unregister(f.slot);
        return r;
      }
      Unregister(f.slot);
      return 0;
    }
    return EEXIST;
  }
  const int e = replace ? (::rename(f.hidden.c_str(), f.final_name.c_str()) == 0 ? 0 : errno)
                        : RenameNoReplace(f.hidden, f.final_name);
  if (e == 0) {
    Unregister(f.slot);
    f.hidden.clear();
  }
  return e;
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

int ClosePending(PendingFile& f) {
  if (f.fd < 0) return 0;
  const int r = ::close(f.fd) == 0 ? 0 : errno;
  f.fd = -1;
  return r;
}

void RemovePendingNames() {
  for (Slot& s : g_slots)
    if (s.ready.load(std::memory_order_acquire)) ::unlink(s.path);
}

}  // namespace tarvolen
