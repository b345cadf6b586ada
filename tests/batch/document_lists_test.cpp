// Every list of the formats and of the options in the documents is the
// table's: a format or an option added to its table and missing from a
// document fails here, naming the document. (The completions ask sym2asc
// for both lists as they complete; the manual page's -t list is compared
// with --list-formats in command_line_test.sh.)
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "batch/option_table.hpp"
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

TEST(DocumentLists, EveryDocumentNamesEveryFormatOfTheTable) {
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

// The option's name as the manual page writes it: "--by-file" as
// "Fl \-by\-file" (Fl gives the first dash).
std::string ManName(const std::string& name) {
  std::string out = "Fl ";
  for (char c : name.substr(1)) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// `word` stands in `text` as a whole word: "--quiet" is not in "--quiet-renames".
bool HasWord(const std::string& text, const std::string& word) {
  auto part_of_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '\\'; };
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !part_of_name(text[at - 1])) && (end == text.size() || !part_of_name(text[end]))) return true;
  }
  return false;
}

TEST(DocumentLists, EveryDocumentNamesEveryOptionOfTheTable) {
  const std::string readme = Document("README.md"), man = Document("man/sym2asc.1");
  ASSERT_FALSE(readme.empty() || man.empty());
  std::string readme_rows, man_items;  // the first cells of README's tables; the manual's items
  for (std::size_t at = readme.find("\n| `"); at != std::string::npos; at = readme.find("\n| `", at + 1))
    readme_rows += readme.substr(at, readme.find(" | ", at + 1) - at);
  for (std::size_t at = man.find("\n.It "); at != std::string::npos; at = man.find("\n.It ", at + 1))
    man_items += man.substr(at, man.find('\n', at + 1) - at);
  std::istringstream list(tarvolen::OptionList());
  int options = 0;
  for (std::string line; std::getline(list, line); ++options) {
    const std::string name = line.substr(0, line.find('\t'));
    EXPECT_TRUE(HasWord(readme_rows, name)) << "README.md's table of options has no row for " << name;
    EXPECT_TRUE(HasWord(man_items, ManName(name))) << "the manual page has no item for " << name;
  }
  EXPECT_GT(options, 20);
  // Every option the usage shows, in the manual's synopsis too.
  const std::string synopsis = Between(man, ".Sh SYNOPSIS", ".Sh DESCRIPTION");
  const std::string usage = tarvolen::BatchUsage();
  const std::regex token(R"(\[-([A-Za-z]+)\]|(--[a-z-]+)|\[-([A-Za-z]) )");
  int shown = 0;
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), token); it != std::sregex_iterator(); ++it, ++shown) {
    const std::string man_form = (*it)[1].matched   ? "Fl " + (*it)[1].str()
                                 : (*it)[2].matched ? ManName((*it)[2].str())
                                                    : "Fl " + (*it)[3].str();
    EXPECT_TRUE(HasWord(synopsis, man_form)) << "the manual's synopsis lacks " << it->str();
  }
  EXPECT_GT(shown, 15);
  // README's synopsis is the usage, without "usage: " and its indent.
  std::string plain = usage.substr(std::string("usage: ").size());
  for (std::size_t at = plain.find("\n       "); at != std::string::npos; at = plain.find("\n       ", at + 1))
    plain.erase(at + 1, 7);
  const std::string block = "## sym2asc\n\n```\n";
  EXPECT_EQ(Between(readme, block, "```").substr(block.size()), plain + "\n");
}

}  // namespace
