/*
 * Builds the catalogue page's HTML as strings that the caller joins in page order: a section's
 * start, then for each object a card's `before`, its picture and its `after`, then the section's
 * end. The card is in two halves because its text is made when the object is read, while the
 * outcome of its picture may come later. Text from the input passes through Html() here, so the
 * pieces can be joined without escaping again. Bodies that get no card appear in the section's
 * end, beside the totals.
 */
#include "batch/catalog/catalog_cards.hpp"

#include "batch/catalog/catalog_page.hpp"
#include "batch/info_report.hpp"
#include "batch/account/report.hpp"

namespace tarvolen {

// The problem count is passed in, not taken from `i`, so that the totals agree with what the page
// shows: CatalogWriter passes 0 for a body without a card, whose vertices and faces are still
// added.
void FileTotals::add(const ObjectInfo& i, std::int64_t problem_count) {
  ++bodies;
  if (i.polyhedron) ++polyhedra;
  if (i.type == "GROUP") ++groups;
  vertices += i.vertices;
  faces += i.faces;
  problems += problem_count;
}

CardText MakeCard(const ObjectInfo& i, std::int64_t index, int file_number, const std::string& file,
                  const std::string& page_dir) {
  const auto problems = InfoProblems(i);
  CardText card;
  card.name = Html(i.name);
  // data-problems is the number of entries in the list, not the sum of their counts: two kinds
  // found 3 and 5 times give 2. CatalogWriter counts problems the same way.
  card.before = "<article class=\"card\" data-i=\"" + std::to_string(index) + "\" data-file=\"" +
                std::to_string(file_number) + "\" data-name=\"" + card.name + "\" data-vertices=\"" +
                std::to_string(i.vertices) + "\" data-faces=\"" + std::to_string(i.faces) + "\" data-problems=\"" +
                std::to_string(problems.size()) + "\">\n";
  std::string& after = card.after;
  after = "<h3 class=\"name\">" + card.name + "</h3>\n<p class=\"from\">" + Html(file) + "</p>\n<dl>";
  // The count found comes first, and the declared one, kept as the text it was given in, is added
  // only where CountDiffers tells them apart: 8 listed against "10" declared reads "8 (10
  // declared)".
  const auto count = [&](const char* what, std::int64_t listed, const std::string& declared) {
    after += std::string("<dt>") + what + "</dt><dd>" + std::to_string(listed);
    if (CountDiffers(declared, listed)) after += " (" + Html(declared) + " declared)";
    after += "</dd>";
  };
  count("vertices", i.vertices, i.declared_vertices);
  count("faces", i.faces, i.declared_faces);
  after += "<dt>line</dt><dd>" + std::to_string(i.line) + "</dd>";
  // Converted in the same run: a link to its file, relative to the page.
  if (!i.output.empty())
    after += "<dt>file</dt><dd><a class=\"output\" href=\"" + Html(UrlPath(RelativeTo(i.output, page_dir))) + "\">" +
             Html(i.output) + "</a></dd>";
  after += "</dl>\n";
  // The bounding box in columns, each number whole.
  if (i.has_bbox) {
    after += "<table class=\"bbox\"><tr><th></th><th>x</th><th>y</th><th>z</th></tr>";
    for (const auto& [what, v] : {std::pair{"min", i.min}, std::pair{"max", i.max}})
      after += std::string("<tr><th>") + what + "</th><td>" + InfoNumber(v[0]) + "</td><td>" + InfoNumber(v[1]) +
               "</td><td>" + InfoNumber(v[2]) + "</td></tr>";
    after += "</table>\n";
  }
  if (problems.empty()) {
    after += "<p class=\"ok\">no problems</p>\n";
  } else {
    after += "<ul class=\"problems\">";
    for (const auto& [kind, n] : problems)
      after += std::string("<li>") + ProblemName(kind) + ": " + std::to_string(n) + "</li>";
    after += "</ul>\n";
  }
  after += "</article>\n";
  return card;
}

// To be called once the picture is settled, as `written` decides between the link and the "no
// picture" box. Giving width and height lets the browser keep the place of a picture that loads
// lazily, so the cards do not shift.
std::string CardPicture(const CardText& card, const PendingPicture& picture, int size) {
  if (!picture.written) return "<div class=\"nopicture\">no picture</div>\n";
  const std::string path = "pictures/" + picture.file;
  std::string geometry;
  // Dropping the 4 characters of ".png" gives the name the data was written under: "3-12.png"
  // leads to "geometry/3-12.js".
  if (picture.geometry)
    geometry = " data-geometry=\"geometry/" + picture.file.substr(0, picture.file.size() - 4) + ".js\"";
  return "<a class=\"picture\" href=\"" + path + "\"" + geometry + "><img src=\"" + path + "\" alt=\"picture of " +
         card.name + "\" width=\"" + std::to_string(size) + "\" height=\"" + std::to_string(size) +
         "\" loading=\"lazy\" decoding=\"async\"></a>\n";
}

std::string OtherBody(const ObjectInfo& i) {
  return Html(i.type) + " \xE2\x80\x9C" + Html(i.name) + "\xE2\x80\x9D (line " + std::to_string(i.line) + ")";
}

// Opens a section and a div that SectionEnd closes, so each start needs its end, with the cards
// written between them.
std::string SectionStart(int number, const std::string& file) {
  const std::string n = std::to_string(number);
  return "<section id=\"f" + n + "\" data-file=\"" + n + "\">\n<h2>" + Html(file) + "</h2>\n<div class=\"cards\">\n";
}

std::string SectionEnd(int err, const std::vector<FileProblem>& problems, const std::vector<std::string>& others,
                       const FileTotals& t) {
  std::string s = "</div>\n";
  // A FILE that fails part way keeps the cards made before the failure. The failure is not in
  // `t.problems`: CatalogWriter adds it to the FILE's entry in the index only.
  if (err != 0) s += "<p class=\"error\">cannot read: " + Html(InfoReadError(err)) + "</p>\n";
  for (const FileProblem& p : problems)
    s += std::string("<p class=\"error\">") + ProblemName(p.kind) + ": " + Html(p.detail) +
         (p.line > 0 ? " (line " + std::to_string(p.line) + ")" : "") + "</p>\n";
  if (!others.empty()) {
    s += "<p class=\"others\">Other bodies: ";
    // These come from OtherBody already escaped; escaping them here would show the entities as
    // text.
    for (std::size_t k = 0; k < others.size(); ++k) s += (k ? ", " : "") + others[k];
    s += "</p>\n";
  }
  s += "<p class=\"totals\">" + Count(t.polyhedra, "object", "objects") + ", " + Count(t.groups, "group", "groups") +
       ", " + std::to_string(t.vertices) + " vertices, " + std::to_string(t.faces) + " faces, " +
       Count(t.problems, "problem", "problems") + "</p>\n</section>\n";
  return s;
}

}  // namespace tarvolen
