/*
 * Writes the run's log, one JSON object to a line. The public methods compose their text and pass
 * it to line(), which writes to the descriptor that open() got. A failed write is not told here:
 * the first error stays in err_, later lines are dropped, and the caller asks error() at the end.
 */
#include "batch/account/run_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>


namespace tarvolen {
namespace {

using Json = nlohmann::ordered_json;

// One line of JSON; bytes of names that are not UTF-8 become U+FFFD.
std::string Line(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

}  // namespace

RunLog::~RunLog() {
  if (fd_ >= 0) ::close(fd_);
}

bool RunLog::open(const std::string& path) {
  path_ = path;
  // O_APPEND puts each write at the file's end as it then stands, so runs sharing the log do not
  // write over each other.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

void RunLog::line(const std::string& text) {
  if (fd_ < 0 || err_ != 0) return;
  // One write: appended whole at the file's end.
  for (;;) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    // Interrupted before any byte went out, so the line can be sent again without doubling it.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err_ = errno;
    else if (static_cast<std::size_t>(n) != text.size()) err_ = ENOSPC;
    return;
  }
}

void RunLog::object(const ObjectRecord& o) {
  Json j;
  j["file"] = o.file;
  if (o.line > 0) j["line"] = o.line;
  j["name"] = o.name;
  j["output"] = o.output;
  j["status"] = StatusName(o.status);
  if (!o.reason.empty()) j["reason"] = o.reason;
  if (!o.warnings.empty()) {
    Json list = Json::array();
    for (const WarningRecord& w : o.warnings) list.push_back({{"kind", ProblemName(w.kind)}, {"count", w.count}, {"detail", w.detail}});
    j["warnings"] = std::move(list);
  }
  line(Line(j));
}

namespace {

Json ProblemJson(const ProblemRecord& p) {
  Json q = {{"kind", ProblemName(p.kind)}, {"level", p.error ? "error" : "warning"}, {"detail", p.detail}};
  if (p.line > 0) q["line"] = p.line;
  return q;
}

}  // namespace

void RunLog::file(const std::string& file, const std::vector<ProblemRecord>& problems) {
  Json list = Json::array();
  for (const ProblemRecord& p : problems) list.push_back(ProblemJson(p));
  line(Line({{"file", file}, {"problems", std::move(list)}}));
}

void RunLog::output(const std::string& output, const ProblemRecord& problem) {
  line(Line({{"output", output}, {"problems", Json::array({ProblemJson(problem)})}}));
}

void RunLog::summary(const Tally& t, int files, int status) {
  StringOut text;
  // Shares its template with the signal handler's line, which passes true for `interrupted`.
  PutLogSummary(text, t, files, status, false);
  line(text.text);
}

}  // namespace tarvolen
