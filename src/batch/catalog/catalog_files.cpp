/*
 * Decides whether a directory may give way to a new catalogue, by checking the kind and name of
 * its entries and, for the page, its first bytes. An empty answer means yes; anything else is the
 * reason, worded for a message. CatalogRun asks before it starts and again as it replaces the
 * directory, since files may be put there during the run.
 */
#include "batch/catalog/catalog_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "batch/account/report.hpp"

namespace tarvolen {

std::string NotOurs(const std::string& dir) {
  struct stat st {};
  // lstat does not follow a link, so a link to a directory is seen as a link and refused below.
  if (::lstat(dir.c_str(), &st) != 0) return errno == ENOENT ? "" : Describe(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link, not a catalogue: not replaced";
  if (!S_ISDIR(st.st_mode)) return Describe(ENOTDIR);
  // "F-O" and the extension `ext`: a picture's name, or its 3D view's data's.
  const auto object_file = [](const std::string& n, const std::string& ext) {
    // For "12-3.png" the dash is at 2, the first non-digit after it at 4, which is 8 - 4, where
    // the extension starts. "12-.png" fails the length test: 7 is not above 2 + 1 + 4.
    const std::size_t dash = n.find('-'), e = ext.size();
    return dash > 0 && dash != std::string::npos && n.size() > dash + 1 + e &&
           n.compare(n.size() - e, e, ext) == 0 && n.find_first_not_of("0123456789") == dash &&
           n.find_first_not_of("0123456789", dash + 1) == n.size() - e;
  };
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    bool ours = false;
    if (n == "info.json" || n == "view.js") {
      ours = e.is_regular_file();
    } else if (n == "index.html") {
      std::string head(4096, '\0');
      std::ifstream page(e.path(), std::ios::binary);
      page.read(head.data(), static_cast<std::streamsize>(head.size()));
      // Cut to what was read, so a page that cannot be opened leaves nothing to match and is
      // refused.
      head.resize(static_cast<std::size_t>(page.gcount()));
      ours = head.find("<title>Catalogue of ") != std::string::npos &&
             head.find("<h1>Catalogue</h1>") != std::string::npos;
    } else if ((n == "pictures" || n == "geometry") && e.is_directory() && !e.is_symlink()) {
      ours = true;
      for (const auto& p : std::filesystem::directory_iterator(e.path(), ec))
        ours = ours && p.is_regular_file() && object_file(p.path().filename().string(), n == "pictures" ? ".png" : ".js");
    }
    if (!ours) return "holds " + n + ", which no catalogue of sym2asc holds: not replaced";
  }
  // A directory that cannot be opened gives no entries, so without `ec` it would pass for an empty
  // one.
  return ec ? Describe(ec.value()) : "";
}

}  // namespace tarvolen
