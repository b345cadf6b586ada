// An Interaction that answers from a script and records what the run showed.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/pass/interaction.hpp"

namespace testing_support {

class ScriptedUi : public tarvolen::Interaction {
 public:
  // Answers for summary and file-exists, in order, as the keys of the
  // interactive program: '1' separate files / a new name, '2' a single file
  // / overwrite (0 stops at a file-exists question); and typed names.
  std::deque<char> keys;
  std::deque<std::string> names;
  std::vector<std::string> events;  // one entry per interaction point
  std::string spins;                // the spinner frames in order
  std::vector<tarvolen::OpenFailure> whys;  // why each file-exists question came

  void restore_backdrop() override { events.push_back("backdrop"); }
  tarvolen::OutputMode summary(const std::string& f, std::int64_t g, std::int64_t o) override {
    events.push_back("summary " + f + " " + std::to_string(g) + " " + std::to_string(o));
    return next_key() == '2' ? tarvolen::OutputMode::Single : tarvolen::OutputMode::Separate;
  }
  std::string output_name() override {
    if (names.empty()) throw std::runtime_error("script has no name left");
    std::string n = names.front();
    names.pop_front();
    events.push_back("name " + n);
    return n;
  }
  tarvolen::FileExistsAnswer file_exists(const std::string& n, tarvolen::OpenFailure why, int) override {
    events.push_back("exists " + n);
    whys.push_back(why);
    switch (next_key()) {
      case '1': return tarvolen::FileExistsAnswer::NewName;
      case '2': return tarvolen::FileExistsAnswer::Overwrite;
      case 's': return tarvolen::FileExistsAnswer::Skip;
      default: return tarvolen::FileExistsAnswer::Stop;
    }
  }
  void progress(std::string_view token, const std::string& n) override {
    events.push_back("progress " + std::string(token) + " " + n);
    spins += '|';
  }
  void spin(char frame) override { spins += frame; }
  void completion(const std::string& n) override { events.push_back("complete " + n); }
  void end_of_file(std::int64_t skipped) override {
    if (skipped > 0) events.push_back("skipped " + std::to_string(skipped));
    events.push_back("eof-notice");
  }
  // Recorded in the words of the interactive program's message box.
  void error(const tarvolen::ErrorReport& r) override {
    using tarvolen::Problem;
    switch (r.kind) {
      case Problem::CannotOpen: events.push_back("error Unable to open file --> " + r.file); break;
      case Problem::OutputNotMade: events.push_back("error " + r.file + " --> Already Exists, Rename!"); break;
      case Problem::UnexpectedEndOfFile: events.push_back("error Unexpected End of File Reached in --> " + r.file); break;
      case Problem::WriteFailed: events.push_back("error Unable to write file --> " + r.file); break;
      default: events.push_back(std::string("error ") + tarvolen::ProblemName(r.kind)); break;
    }
  }

 private:
  char next_key() {
    if (keys.empty()) throw std::runtime_error("script has no key left");
    char k = keys.front();
    keys.pop_front();
    return k;
  }
};

}  // namespace testing_support
