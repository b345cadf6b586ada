/*
 * Builds the fixed parts of the catalogue page and the text helpers it needs. The head takes
 * finished totals and the whole list of files, so these must be known before the first byte is
 * written; it leaves the main element open, the cards go inside it, and the tail closes it and
 * adds the scripts. Names go through HTML escaping on their way into the markup. Nothing is kept
 * between calls: what links index rows, sections and cards is the file number in their data
 * attributes, which the embedded script reads back.
 */
#include "batch/catalog/catalog_page.hpp"

#include <filesystem>

#include "batch/account/report.hpp"
#include "batch/info_report.hpp"

namespace tarvolen {

// Scans once from left to right, so an ampersand written as part of an entity is not escaped
// again. Text that is already escaped does change: "&lt;" becomes "&amp;lt;", so apply this once,
// to raw text.
std::string Html(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // As a signed char, a byte from 0x80 up would be negative and would pass the test for control
    // characters below.
    const auto b = static_cast<unsigned char>(s[i]);
    // Both kinds of quote are replaced, so the result fits an attribute quoted either way.
    const char* entity = b == '&' ? "&amp;" : b == '<' ? "&lt;" : b == '>' ? "&gt;" : b == '"' ? "&quot;"
                         : b == '\'' ? "&#39;" : nullptr;
    if (entity) {
      out += entity;
      ++i;
    } else if (b < 0x20 || b == 0x7f) {
      // These three bytes are U+FFFD in UTF-8. Tab and line breaks are below 0x20 and are replaced
      // too.
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (const std::size_t len = Utf8Length(s, i); len > 0) {
      // The whole sequence is copied and skipped together, so its later bytes are not examined on
      // their own.
      out.append(s.substr(i, len));
      i += len;
    } else {
      // One byte is skipped, not more, so a good character straight after a stray byte is kept.
      // The output may outgrow the reserved size, which is a starting size and not a limit.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes. "a b#1.glb"
// gives "a%20b%231.glb". A '%' is itself encoded as "%25", so a path that is already encoded must
// not be passed in again.
std::string UrlPath(std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    // Unsigned, so that the shift below gives an index from 0 to 15; a negative char would index
    // before the table.
    const auto b = static_cast<unsigned char>(ch);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '.' || b == '_' || b == '~' || b == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      // The high half comes first: byte 0xC3 gives hex[12] and hex[3], hence "%C3".
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

// Compares the two paths as text once they are absolute: neither has to exist, and symbolic links
// are not followed. From "/w/cat", the file "/w/out/BOX.glb" is "../out/BOX.glb": one step up for
// "cat", then down.
std::string RelativeTo(const std::string& file, const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Both sides are made absolute and normal first, because the comparison goes component by
  // component: a leftover "." or "..", or one relative path against an absolute one, would give a
  // wrong answer or none. The error code keeps absolute() from throwing a filesystem error.
  const fs::path from = fs::absolute(dir, ec).lexically_normal(), to = fs::absolute(file, ec).lexically_normal();
  const fs::path rel = to.lexically_relative(from);
  // The relative path is empty when no such path exists, as between two drives on Windows; the
  // absolute path is given then.
  return rel.empty() ? to.string() : rel.string();
}

namespace {

// The negative orders put a section's heading and totals above its cards wherever they stand in
// the markup. Cards out of sight are not laid out, and the 330px stands in for their height until
// they are. A card's "from" line shows only inside the flat list, where no section heading names
// its file. The hidden rule needs !important, since the display values set for cards, sections and
// tools would otherwise override the hidden attribute.
const char* const kStyle = R"(<style>
:root{color-scheme:light;font-family:system-ui,sans-serif;background:#f4f5f7;color:#1d2330}
body{margin:0 auto;max-width:1400px;padding:1rem 1.5rem 3rem}
h1{font-size:1.5rem;margin:.5rem 0}
.summary{margin:.2rem 0 1rem;color:#444}
.up{margin:-.6rem 0 1rem;color:#666;font-size:.9em}
#index{margin:0 0 1rem}
#index summary{cursor:pointer;font-weight:600}
#index .list{max-height:40vh;overflow:auto;border:1px solid #d9dde4;border-radius:6px;background:#fff;margin-top:.4rem}
#index table{border-collapse:collapse;width:100%;font-size:.85rem}
#index th,#index td{padding:.15rem .6rem;text-align:right;border-bottom:1px solid #eef0f3}
#index th:first-child,#index td:first-child{text-align:left;word-break:break-all}
#index tr.bad td:last-child{color:#a40000;font-weight:600}
#tools{display:flex;flex-wrap:wrap;gap:1rem;align-items:center;margin:0 0 1rem}
#tools input[type=search]{padding:.3rem .5rem;min-width:16rem}
section{display:flex;flex-direction:column;margin:1.5rem 0}
section>h2{order:-2;font-size:1.1rem;margin:0;word-break:break-all}
section>.totals{order:-1;margin:.2rem 0 .6rem;color:#555;font-size:.9rem}
.error{color:#a40000;font-weight:600}
.cards{display:grid;grid-template-columns:repeat(auto-fill,minmax(210px,1fr));gap:.8rem}
.card{content-visibility:auto;contain-intrinsic-size:auto 330px;background:#fff;border:1px solid #d9dde4;border-radius:6px;padding:.5rem;display:flex;flex-direction:column}
.card img,.card .nopicture{display:block;width:100%;height:auto;aspect-ratio:1;background:#e9edf3;border-radius:4px}
.card .nopicture{display:flex;align-items:center;justify-content:center;color:#777;font-size:.85rem}
.card h3{font-size:1rem;margin:.4rem 0 .2rem;word-break:break-all}
.card .from{display:none;margin:0;font-size:.75rem;color:#777;word-break:break-all}
#flat .card .from{display:block}
.card dl{display:grid;grid-template-columns:auto 1fr;gap:0 .5rem;margin:0;font-size:.8rem;color:#333}
.card dt{color:#777}
.card dd{margin:0;overflow-wrap:anywhere}
.bbox{border-collapse:collapse;margin:.3rem 0 0;font-size:.75rem;color:#333;display:block;overflow-x:auto}
.bbox th{color:#777;font-weight:normal;text-align:left;padding:0 .4rem 0 0}
.bbox td{text-align:right;white-space:nowrap;padding:0 0 0 .5rem;font-variant-numeric:tabular-nums}
.problems{margin:.3rem 0 0;padding-left:1.1rem;font-size:.8rem;color:#a40000}
.ok{margin:.3rem 0 0;font-size:.8rem;color:#2a7a2a}
.others{font-size:.85rem;color:#555}
[hidden]{display:none!important}
.noview{color:#555;font-size:.9em}
#view{position:fixed;inset:0;background:rgba(20,24,32,.55);display:flex;align-items:center;justify-content:center;z-index:10}
#view .frame{background:#fff;border-radius:8px;padding:.8rem;max-width:95vw;max-height:95vh;overflow:auto;text-align:center}
#view canvas{display:block;margin:0 auto;width:min(80vmin,100%);height:auto;aspect-ratio:1;background:#e9edf3;border-radius:4px;touch-action:none;cursor:grab}
#view p{margin:.4rem 0 0;font-size:.85rem;color:#333}
#view .keys{color:#777;font-size:.75rem}
html.viewing{overflow:hidden}
</style>
)";

// For a browser with scripts on (without, the page shows every card in
// input order, grouped by FILE): a filter by name across all FILEs (a FILE
// none of whose objects is left is hidden, in the index too); sorting
// across all FILEs (the cards then in one list, each naming its FILE, and
// the FILEs that gave no card below it, with their problems); the FILEs
// with problems first.
const char* const kScript = R"(<script>
(function(){
var tools=document.getElementById('tools');tools.hidden=false;
var q=document.getElementById('filter'),by=document.getElementById('sort'),first=document.getElementById('problems-first');
var flat=document.getElementById('flat'),main=document.getElementById('files');
var sections=[].slice.call(main.querySelectorAll('section'));
var empty=new Set(sections.filter(function(s){return !s.querySelector('.card');}));
var rows=[].slice.call(document.querySelectorAll('#index tbody tr'));
var cards=[].slice.call(document.querySelectorAll('.card'));
var home=new Map();cards.forEach(function(c){home.set(c,c.parentNode);});
var probs={};rows.forEach(function(r){probs[r.getAttribute('data-file')]=Number(r.getAttribute('data-problems'));});
function num(e,k){return Number(e.getAttribute('data-'+k));}
function order(){
var k=by.value;
if(k==='input'){
flat.hidden=true;
cards.forEach(function(c){home.get(c).appendChild(c);});
}else{
var cs=cards.slice();
cs.sort(function(a,b){
if(k==='name')return a.getAttribute('data-name').localeCompare(b.getAttribute('data-name'))||num(a,'i')-num(b,'i');
return num(b,k)-num(a,k)||num(a,'i')-num(b,'i');});
cs.forEach(function(c){flat.appendChild(c);});
flat.hidden=false;
}
var ss=sections.slice(),rs=rows.slice();
if(first.checked){
var bad=function(e){return probs[e.getAttribute('data-file')]>0?0:1;};
ss.sort(function(a,b){return bad(a)-bad(b)||num(a,'file')-num(b,'file');});
rs.sort(function(a,b){return bad(a)-bad(b)||num(a,'file')-num(b,'file');});
}
ss.forEach(function(s){main.appendChild(s);});
rs.forEach(function(r){r.parentNode.appendChild(r);});
filter();
}
function filter(){
var t=q.value.toLowerCase(),left={};
cards.forEach(function(c){
var keep=t===''||c.getAttribute('data-name').toLowerCase().indexOf(t)>=0;
c.hidden=!keep;if(keep)left[c.getAttribute('data-file')]=1;});
var grouped=by.value==='input';
// Sorted, a FILE's cards stand in the one list, but a FILE that gave none
// still shows why.
sections.forEach(function(s){s.hidden=(!grouped&&!empty.has(s))||(t!==''&&!left[s.getAttribute('data-file')]);});
rows.forEach(function(r){r.hidden=t!==''&&!left[r.getAttribute('data-file')];});
}
q.addEventListener('input',filter);by.addEventListener('change',order);first.addEventListener('change',order);
})();
</script>
)";

}  // namespace

// Call once, before any card; WriteTail must follow the last one. The ids and data attributes
// written here are looked up by name in kScript, so a change to either has to be made in both. The
// index starts unfolded for up to 50 files and folded from 51.
void WriteHead(std::ostream& html, std::int64_t objects, const std::vector<CatalogFile>& files, std::int64_t problems,
               int up, int size, const PictureFrame& frame) {
  html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       << "<title>Catalogue of " << Count(objects, "object", "objects") << "</title>\n"
       << kStyle << "</head>\n<body>\n<h1>Catalogue</h1>\n<p class=\"summary\" id=\"summary\">"
       << Count(objects, "object", "objects") << " in " << Count(static_cast<std::int64_t>(files.size()), "file", "files")
       << ", " << Count(problems, "problem", "problems") << " &middot; <a href=\"info.json\">info.json</a></p>\n";
  // Which axis the pictures show up, and how to say another.
  const char axis = static_cast<char>('X' + (up < 0 ? 2 : up));
  // With `up` at -1 the letter is 'X' + 2, so Z, and the longer hint is shown; with 1 it is Y,
  // followed by " (--up y)".
  html << "<p class=\"up\">Pictures drawn with " << axis << " up"
       << (up < 0 ? " (the default; if the objects lie on their side, catalogue again with --up x or --up y, and "
                    "convert with the same --up so that every file agrees)"
                  : std::string(" (--up ") + static_cast<char>('x' + up) + ")")
       << ".</p>\n";
  // The index: every FILE, a link to its section, with its counts.
  html << "<nav id=\"index\" aria-label=\"files\"><details" << (files.size() <= 50 ? " open" : "")
       << "><summary>Files</summary>\n<div class=\"list\"><table>\n<thead><tr><th>file</th><th>objects</th>"
          "<th>problems</th></tr></thead>\n<tbody>\n";
  // Files are numbered from 1 in list order. The same number serves as the link's target and as
  // data-file, by which the script finds a row's section and cards.
  for (std::size_t k = 0; k < files.size(); ++k) {
    const CatalogFile& f = files[k];
    const std::string n = std::to_string(k + 1);
    // The problem count is written twice: as an attribute the script sorts by, and as the cell
    // people read. The "bad" class, which colours that cell, is left out at zero.
    html << "<tr data-file=\"" << n << "\" data-problems=\"" << f.problems << "\"" << (f.problems ? " class=\"bad\"" : "")
         << "><td><a href=\"#f" << n << "\">" << Html(f.name) << "</a></td><td>" << f.objects << "</td><td>"
         << f.problems << "</td></tr>\n";
  }
  // The tools start hidden, and the script shows them, so a browser without scripts offers no dead
  // controls. Apart from "input" and "name", each sort option's value is the ending of the cards'
  // data attribute it sorts by: "faces" reads data-faces.
  html << "</tbody></table></div></details></nav>\n"
       << "<div id=\"tools\" hidden><label>Filter <input id=\"filter\" type=\"search\" "
          "placeholder=\"object name\"></label> <label>Sort <select id=\"sort\"><option value=\"input\">input "
          "order, by file</option><option value=\"name\">name</option><option value=\"faces\">most faces</option>"
          "<option value=\"vertices\">most vertices</option><option value=\"problems\">most problems</option>"
          "</select></label> <label><input id=\"problems-first\" type=\"checkbox\"> files with problems first"
          "</label></div>\n<div id=\"flat\" class=\"cards\" hidden></div>\n<main id=\"files\" data-size=\""
       << size << "\" data-up=\"" << (up < 0 ? 2 : up) << "\"";
  // Written only for a turned frame. Both angles go out in their shortest text, separated by a
  // comma.
  if (frame.turned) html << " data-view=\"" << InfoNumber(frame.azimuth) << "," << InfoNumber(frame.elevation) << "\"";
  html << ">\n";
}

// The inline script runs as soon as it is parsed and looks up the tools, index, sections and cards
// at once, so it has to come after all of them. It moves the cards themselves between their
// sections and the flat list, not copies, and breaks ties by input number.
void WriteTail(std::ostream& html) {
  html << "</main>\n" << kScript << "<script src=\"view.js\"></script>\n</body>\n</html>\n";
}

}  // namespace tarvolen
