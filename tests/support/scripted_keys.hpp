// A KeySource that plays a script of key codes and records pauses.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "video/screen.hpp"

namespace testing_support {

class ScriptedKeys : public tarvolen::KeySource {
 public:
  // Marks the moment a question appears: the keys queued before it were
  // typed ahead, and discard_typeahead() drops them (with the mark). Without
  // a mark every key counts as typed when it is read.
  static constexpr int kQuestionShown = -2;

  std::deque<int> keys;
  bool utf8_text = false;
  int discards = 0;
  std::vector<int> pauses;
  int idles = 0;
  // The screen as it stood at each key request and at each pause.
  std::vector<tarvolen::ScreenImage> at_key;
  std::vector<tarvolen::ScreenImage> at_pause;

  ScriptedKeys() { tarvolen::SetKeySource(this); }
  ~ScriptedKeys() override { tarvolen::SetKeySource(nullptr); }

  // Queues the bytes of `text` as keys ('\n' as Enter).
  void type(const std::string& text) {
    for (char c : text) keys.push_back(c == '\n' ? 13 : static_cast<unsigned char>(c));
  }
  void key(int code) { keys.push_back(code); }
  // A key whose bytes, as the terminal sent them, are `text`.
  void key(int code, const std::string& text) {
    keys.push_back(code);
    texts_at_.push_back({keys.size() - 1 + taken_, text});
  }
  void question_shown() { keys.push_back(kQuestionShown); }

  int next_key() override {
    at_key.push_back(tarvolen::Screen());
    while (!keys.empty() && keys.front() == kQuestionShown) take();
    if (keys.empty()) return -1;
    last_text_.clear();
    if (!texts_at_.empty() && texts_at_.front().first == taken_) {
      last_text_ = texts_at_.front().second;
      texts_at_.pop_front();
    }
    return take();
  }
  std::string key_text() override { return last_text_; }
  bool utf8() const override { return utf8_text; }
  void discard_typeahead() override {
    ++discards;
    const auto mark = std::find(keys.begin(), keys.end(), kQuestionShown);
    if (mark == keys.end()) return;
    while (keys.front() != kQuestionShown) take();
    take();
    while (!texts_at_.empty() && texts_at_.front().first < taken_) texts_at_.pop_front();
  }
  void pause(int ms) override {
    pauses.push_back(ms);
    at_pause.push_back(tarvolen::Screen());
  }
  void idle() override { ++idles; }

 private:
  int take() {
    const int k = keys.front();
    keys.pop_front();
    ++taken_;
    return k;
  }
  std::size_t taken_ = 0;  // keys taken from the queue so far
  std::deque<std::pair<std::size_t, std::string>> texts_at_;  // queue position, bytes
  std::string last_text_;
};

}  // namespace testing_support
