// A KeySource that plays a script of key codes and records pauses.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "video/screen.hpp"

namespace testing_support {

class ScriptedKeys : public tarvolen::KeySource {
 public:
  std::deque<int> keys;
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

  int next_key() override {
    at_key.push_back(tarvolen::Screen());
    if (keys.empty()) return -1;
    const int k = keys.front();
    keys.pop_front();
    return k;
  }
  void pause(int ms) override {
    pauses.push_back(ms);
    at_pause.push_back(tarvolen::Screen());
  }
  void idle() override { ++idles; }
};

}  // namespace testing_support
