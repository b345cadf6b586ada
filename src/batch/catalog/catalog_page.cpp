#include "batch/catalog/catalog_page.hpp"

#include "batch/report.hpp"

namespace tarvolen {

std::string Html(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const char* entity = b == '&' ? "&amp;" : b == '<' ? "&lt;" : b == '>' ? "&gt;" : b == '"' ? "&quot;"
                         : b == '\'' ? "&#39;" : nullptr;
    if (entity) {
      out += entity;
      ++i;
    } else if (b < 0x20 || b == 0x7f) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (const std::size_t len = Utf8Length(s, i); len > 0) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

namespace {

const char* const kStyle = R"(<style>
:root{color-scheme:light;font-family:system-ui,sans-serif;background:#f4f5f7;color:#1d2330}
body{margin:0 auto;max-width:1400px;padding:1rem 1.5rem 3rem}
h1{font-size:1.5rem;margin:.5rem 0}
.summary{margin:.2rem 0 1rem;color:#444}
#tools{display:flex;gap:1rem;align-items:center;margin:0 0 1rem}
#tools input{padding:.3rem .5rem;min-width:16rem}
section{display:flex;flex-direction:column;margin:1.5rem 0}
section>h2{order:-2;font-size:1.1rem;margin:0;word-break:break-all}
section>.totals{order:-1;margin:.2rem 0 .6rem;color:#555;font-size:.9rem}
.error{color:#a40000;font-weight:600}
.cards{display:grid;grid-template-columns:repeat(auto-fill,minmax(210px,1fr));gap:.8rem}
.card{content-visibility:auto;contain-intrinsic-size:auto 330px;background:#fff;border:1px solid #d9dde4;border-radius:6px;padding:.5rem;display:flex;flex-direction:column}
.card img,.card .nopicture{display:block;width:100%;height:auto;aspect-ratio:1;background:#e9edf3;border-radius:4px}
.card .nopicture{display:flex;align-items:center;justify-content:center;color:#777;font-size:.85rem}
.card h3{font-size:1rem;margin:.4rem 0 .2rem;word-break:break-all}
.card dl{display:grid;grid-template-columns:auto 1fr;gap:0 .5rem;margin:0;font-size:.8rem;color:#333}
.card dt{color:#777}
.card dd{margin:0;word-break:break-all}
.problems{margin:.3rem 0 0;padding-left:1.1rem;font-size:.8rem;color:#a40000}
.ok{margin:.3rem 0 0;font-size:.8rem;color:#2a7a2a}
.others{font-size:.85rem;color:#555}
[hidden]{display:none!important}
</style>
)";

// Sorting and a filter by name, for a browser with scripts on; without,
// the page shows the same cards in input order.
const char* const kScript = R"(<script>
(function(){
var tools=document.getElementById('tools');tools.hidden=false;
var q=document.getElementById('filter'),by=document.getElementById('sort');
var cards=[].slice.call(document.querySelectorAll('.card'));
function apply(){
var t=q.value.toLowerCase();
cards.forEach(function(c){c.hidden=t!==''&&c.getAttribute('data-name').toLowerCase().indexOf(t)<0;});
var k=by.value;
[].slice.call(document.querySelectorAll('.cards')).forEach(function(g){
var cs=[].slice.call(g.children);
cs.sort(function(a,b){
if(k==='name')return a.getAttribute('data-name').localeCompare(b.getAttribute('data-name'));
var d=k==='input'?0:Number(b.getAttribute('data-'+k))-Number(a.getAttribute('data-'+k));
return d||Number(a.getAttribute('data-i'))-Number(b.getAttribute('data-i'));});
cs.forEach(function(c){g.appendChild(c);});});}
q.addEventListener('input',apply);by.addEventListener('change',apply);
})();
</script>
)";

}  // namespace

std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void WriteHead(std::ostream& html, std::int64_t objects, std::size_t files, std::int64_t problems) {
  html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       << "<title>Catalogue of " << Count(objects, "object", "objects") << "</title>\n"
       << kStyle << "</head>\n<body>\n<h1>Catalogue</h1>\n<p class=\"summary\" id=\"summary\">"
       << Count(objects, "object", "objects") << " in " << Count(static_cast<std::int64_t>(files), "file", "files")
       << ", " << Count(problems, "problem", "problems") << " &middot; <a href=\"info.json\">info.json</a></p>\n"
       << "<div id=\"tools\" hidden><label>Filter <input id=\"filter\" type=\"search\" "
          "placeholder=\"object name\"></label> <label>Sort <select id=\"sort\"><option value=\"input\">input "
          "order</option><option value=\"name\">name</option><option value=\"faces\">most faces</option>"
          "<option value=\"vertices\">most vertices</option><option value=\"problems\">most problems</option>"
          "</select></label></div>\n";
}

void WriteTail(std::ostream& html) { html << kScript << "</body>\n</html>\n"; }

}  // namespace tarvolen
