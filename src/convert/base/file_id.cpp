/*
 * Asks stat() which file a path reaches.
 */
#include "convert/base/file_id.hpp"

#include <sys/stat.h>

namespace tarvolen {

bool IdOfPath(const std::string& path, FileId& id) {
  struct stat st {};
  // c_str() would end at an embedded NUL, testing another path.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

}  // namespace tarvolen
