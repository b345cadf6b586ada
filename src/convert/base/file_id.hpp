// The identity of a file on disk, whatever name reaches it.
#pragma once

#include <sys/types.h>

#include <string>

namespace tarvolen {

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

// The identity of the file at `path` (symlinks followed); false when there is none.
bool IdOfPath(const std::string& path, FileId& id);

}  // namespace tarvolen
