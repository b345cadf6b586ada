// An Interaction that answers from a script and records what the run showed.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/interaction.hpp"

namespace testing_support {

class ScriptedUi : public tarvolen::Interaction {
 public:
  // Answers for summary and file-exists ('1'/'2') and typed names, in order.
  std::deque<char> keys;
  std::deque<std::string> names;
  std::vector<std::string> events;  // one entry per interaction point
  std::string spins;                // the spinner frames in order
  std::vector<tarvolen::OpenFailure> whys;  // why each file-exists question came

  void restore_backdrop() override { events.push_back("backdrop"); }
  char summary(const std::string& f, std::int64_t g, std::int64_t o) override {
    events.push_back("summary " + f + " " + std::to_string(g) + " " + std::to_string(o));
    return next_key();
  }
  std::string output_name() override {
    if (names.empty()) throw std::runtime_error("script has no name left");
    std::string n = names.front();
    names.pop_front();
    events.push_back("name " + n);
    return n;
  }
  char file_exists(const std::string& n, tarvolen::OpenFailure why, int) override {
    events.push_back("exists " + n);
    whys.push_back(why);
    return next_key();
  }
  void progress(std::string_view token, const std::string& n) override {
    events.push_back("progress " + std::string(token) + " " + n);
    spins += '|';
  }
  void spin(char frame) override { spins += frame; }
  void completion(const std::string& n) override { events.push_back("complete " + n); }
  void end_of_file() override { events.push_back("eof-notice"); }
  void error(const tarvolen::ErrorReport& r) override { events.push_back("error " + r.message); }

 private:
  char next_key() {
    if (keys.empty()) throw std::runtime_error("script has no key left");
    char k = keys.front();
    keys.pop_front();
    return k;
  }
};

}  // namespace testing_support
