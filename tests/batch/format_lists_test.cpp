// Every list of the formats in the documents is the format table's: a
// format added to the table and missing from a document fails here, naming
// the document. (The completions' and the manual page's -t lists are
// compared with --list-formats in command_line_test.sh.)
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "convert/formats/format_table.hpp"

namespace {

std::string Document(const std::string& name) {
  std::ifstream in(std::string(TARVOLEN_SOURCE_DIR) + "/" + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text of `doc` from the first `from` up to the next `to` after it.
std::string Between(const std::string& doc, const std::string& from, const std::string& to) {
  const std::size_t a = doc.find(from);
  if (a == std::string::npos) return "";
  const std::size_t b = doc.find(to, a + from.size());
  return doc.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// A sentence's words, wherever its lines were broken.
std::string Words(std::string s) {
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

TEST(FormatLists, EveryDocumentNamesEveryFormatOfTheTable) {
  const std::string readme = Document("README.md"), man = Document("man/sym2asc.1"),
                    cmake = Document("CMakeLists.txt");
  ASSERT_FALSE(readme.empty() || man.empty() || cmake.empty());
  // The sentences that name what sym2asc writes.
  const struct {
    const char* where;
    std::string text;
  } sentences[] = {
      {"README.md's opening paragraph", Words(Between(readme, "tarvolen converts", "\n\n"))},
      {"the manual page's .Nd line", Between(man, ".Nd ", "\n")},
      {"the Debian package's description", Words(Between(cmake, "CPACK_DEBIAN_PACKAGE_DESCRIPTION", "\")"))},
  };
  // The lists that name every format.
  const struct {
    const char* where;
    std::string text;
    std::string (*entry)(const tarvolen::FormatInfo&);
  } lists[] = {
      {"README.md's -t row", Between(readme, "| `-t, --format FORMAT` |", "\n"),
       [](const tarvolen::FormatInfo& f) { return "`" + std::string(f.name) + "`"; }},
      {"README.md's table of formats", Between(readme, "| FORMAT | file |", "\n\n"),
       [](const tarvolen::FormatInfo& f) { return "\n| `" + std::string(f.name) + "` | `" + f.extension + "` |"; }},
  };
  for (const tarvolen::FormatInfo& f : tarvolen::Formats()) {
    SCOPED_TRACE(f.name);
    for (const auto& s : sentences)
      EXPECT_NE(s.text.find(f.kind), std::string::npos) << s.where << " does not name " << f.kind;
    for (const auto& l : lists)
      EXPECT_NE(l.text.find(l.entry(f)), std::string::npos) << l.where << " does not list " << f.name;
  }
}

}  // namespace
