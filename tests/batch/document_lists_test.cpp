// Every list of the formats in the documents is made from the format
// table, and every option of the option table is in every document. A
// made list that differs from the table's fails here, naming the document;
// scripts/documents writes them anew (this test with
// TARVOLEN_WRITE_DOCUMENTS=1). (The completions ask sym2asc for both lists
// as they complete; the manual page's -t list is also compared with
// --list-formats in command_line_test.sh.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "batch/option_table.hpp"
#include "batch/options.hpp"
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

// "`asc` (the default), `obj`, ... or `png`".
std::string TRow() {
  std::string text;
  const auto formats = tarvolen::Formats();
  for (std::size_t i = 0; i < formats.size(); ++i) {
    text += i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ";
    text += "`" + std::string(formats[i].name) + "`" + (i == 0 ? " (the default)" : "");
  }
  return text;
}

// The extensions -s NAME takes a format from, but the first row's.
std::string SingleExtensions() {
  std::vector<std::string> seen;
  for (const tarvolen::FormatInfo& f : tarvolen::Formats().subspan(1))
    if (std::find(seen.begin(), seen.end(), f.extension) == seen.end()) seen.push_back(f.extension);
  std::string text;
  for (const std::string& e : seen) text += (text.empty() ? "`" : ", `") + e + "`";
  return text;
}

std::string ReadmeTable() {
  std::string text;
  for (const tarvolen::FormatInfo& f : tarvolen::Formats())
    text += std::string(text.empty() ? "" : "\n") + "| `" + f.name + "` | `" + f.extension + "` | " +
            f.documents.stores + " | " + f.documents.memory + " | " + f.documents.opened_by + " |";
  return text;
}

// The manual's list under -t, names in mdoc ("ply\-ascii").
std::string ManualList() {
  auto roff = [](std::string_view name) {
    std::string out;
    for (char c : name) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
  };
  std::size_t widest = 0;
  const char* width = "";
  for (const tarvolen::FormatInfo& f : tarvolen::Formats())
    if (std::string_view(f.name).size() > widest) widest = std::string_view(width = f.name).size();
  std::string text = std::string(".Bl -tag -width ") + width + " -compact";
  for (const tarvolen::FormatInfo& f : tarvolen::Formats())
    text += "\n.It Cm " + roff(f.name) + "\n" + f.documents.manual;
  return text;
}

// A part of a document made from the table: what stands between `from`
// and the next `to`.
struct Made {
  const char* document;
  const char* what;
  std::string from, to, text;
};

std::vector<Made> MadeParts() {
  return {
      {"README.md", "the opening's kinds", "`sym2asc` runs the same conversion from scripts, and writes\n",
       " too, for the tools of today", tarvolen::FormatKinds(" and ")},
      {"README.md", "the -t row", "| `-t, --format FORMAT` | the files' format: ", " (below) |", TRow()},
      {"README.md", "the -s row's extensions", "(no `.asc` added; ", " pick their format", SingleExtensions()},
      {"README.md", "the table of formats",
       "| FORMAT | file | what it stores | memory | opened by |\n|---|---|---|---|---|\n", "\n\n", ReadmeTable()},
      {"man/sym2asc.1", "the .Nd line's kinds",
       ".Nd convert Symbolics geometry files into 3D Studio ASCII scene files, ", "\n", tarvolen::FormatKinds(" or ")},
      {"man/sym2asc.1", "the list under -t", "\\-format Ar format\nThe format of the files written:\n", "\n.El\n",
       ManualList()},
      {"CMakeLists.txt", "the Debian description's kinds", "set(TARVOLEN_FORMAT_KINDS \"", "\")",
       tarvolen::FormatKinds(" and ")},
  };
}

TEST(DocumentLists, EveryListOfFormatsIsTheTables) {
  const bool write = std::getenv("TARVOLEN_WRITE_DOCUMENTS") != nullptr;
  std::vector<std::string> names;
  for (const Made& m : MadeParts())
    if (std::find(names.begin(), names.end(), m.document) == names.end()) names.push_back(m.document);
  for (const std::string& name : names) {
    std::string doc = Document(name);
    ASSERT_FALSE(doc.empty()) << name;
    for (const Made& m : MadeParts()) {
      if (m.document != name) continue;
      const std::size_t a = doc.find(m.from);
      ASSERT_NE(a, std::string::npos) << name << ": the text before " << m.what << " is gone: " << m.from;
      const std::size_t b = doc.find(m.to, a + m.from.size());
      ASSERT_NE(b, std::string::npos) << name << ": the text after " << m.what << " is gone: " << m.to;
      const std::string now = doc.substr(a + m.from.size(), b - a - m.from.size());
      if (write)
        doc.replace(a + m.from.size(), now.size(), m.text);
      else
        EXPECT_EQ(now, m.text) << name << "'s " << m.what
                               << " is not the format table's: run scripts/documents to make it anew";
    }
    if (write) std::ofstream(std::string(TARVOLEN_SOURCE_DIR) + "/" + name, std::ios::binary) << doc;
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
