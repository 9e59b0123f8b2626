// What the page's test driver may ask of the kit in a web page, and nothing
// the game calls. The page turns it on with the address option ?test=HZ
// (page.js sets Module.kitTestHz), or only the record with ?record=1
// (Module.kitTestRecord), the game then running on the real clock:
//  - a frame clock: the kit's clock reads exactly turn * 1000 / HZ ms at the
//    browser's animation frame number `turn`, so the game advances by frames
//    of its own however the browser's frames stall, and a driver that holds
//    the game at a chosen frame and presses keys there replays a key file
//    exactly; HZ other than 60 stands for a display of that refresh rate;
//  - a record of what the game showed: the strings drawn in the last frame
//    shown, the first frame and time at which each string was drawn, and
//    every sound played with its file name, by frame;
//  - the page time of the last frames: when each was shown and how long the
//    kit and the game worked on it since the browser's animation frame.
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/kit_core.h"
#include "platform/kit_testing.h"
#include "platform/web/kit_web.h"

namespace {
struct FirstDrawn {
  int flip;
  double ms;   // page time (performance.now) of that frame's flip
};
struct SoundPlay {
  int flip;
  std::string file;
  bool loop;
};

constexpr size_t FIRST_DRAWN_LIMIT = 20000;
constexpr int TIMES = 1024;

bool recording = false;
double hz = 0;
double turnStart = 0;
double shownAt[TIMES], workMs[TIMES];   // by flip number modulo TIMES
int turns = 0;
std::vector<std::string> drawing, shown;   // this frame's strings, the last frame's
std::unordered_map<std::string, FirstDrawn> firstDrawn;
std::vector<SoundPlay> sounds;

EM_JS(double, pageTestHz, (), { return typeof Module.kitTestHz === 'number' ? Module.kitTestHz : 0; });
EM_JS(int, pageRecord, (), { return Module.kitTestRecord ? 1 : 0; });
EM_JS(double, pageNow, (), { return performance.now(); });

void appendJsonString(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}
}  // namespace

bool kitWebTesting() { return recording; }

void kitWebTestStart() {
  hz = kitWebInPage() ? pageTestHz() : 0;
  recording = hz > 0 || (kitWebInPage() && pageRecord());
  if (hz > 0) kitTestUseVirtualClock(true);
}

void kitWebBeginTurn() {
  ++turns;
  if (recording) turnStart = pageNow();
  if (hz <= 0) return;
  // Never backwards: a wait inside a frame may have moved the clock on.
  const int at = static_cast<int>(turns * 1000.0 / hz + 0.5);
  const int now = kitTestVirtualNow();
  if (at > now) kitTestAdvanceClock(at - now);
}

void kitWebNoteText(const char* text) {
  if (recording) drawing.emplace_back(text);
}

void kitWebNoteSound(const std::string& file, bool loop) {
  if (recording) sounds.push_back({kitTestFlipCount(), file, loop});
}

void kitWebNoteFlip(int flip) {
  if (!recording) return;
  const double ms = pageNow();
  shownAt[flip % TIMES] = ms;
  workMs[flip % TIMES] = turnStart > 0 ? ms - turnStart : 0;
  for (const std::string& s : drawing)
    if (firstDrawn.size() < FIRST_DRAWN_LIMIT) firstDrawn.try_emplace(s, FirstDrawn{flip, ms});
  shown.swap(drawing);
  drawing.clear();
}

extern "C" {
// The record as JSON: {"flips", "turns", "clock", "texts": [the last frame's
// strings], "sounds": [{"flip", "file", "loop"} from index `soundsFrom` on]}.
// The text lives until the next call.
EMSCRIPTEN_KEEPALIVE const char* kitWebTestState(int soundsFrom) {
  static std::string out;
  out = "{\"flips\":" + std::to_string(kitTestFlipCount()) + ",\"turns\":" + std::to_string(turns) +
        ",\"clock\":" + std::to_string(getNowCount()) + ",\"texts\":[";
  for (size_t i = 0; i < shown.size(); ++i) {
    if (i) out += ',';
    appendJsonString(out, shown[i]);
  }
  out += "],\"sounds\":[";
  for (size_t i = soundsFrom > 0 ? static_cast<size_t>(soundsFrom) : 0, first = i; i < sounds.size(); ++i) {
    if (i != first) out += ',';
    out += "{\"flip\":" + std::to_string(sounds[i].flip) + ",\"file\":";
    appendJsonString(out, sounds[i].file);
    out += sounds[i].loop ? ",\"loop\":true}" : ",\"loop\":false}";
  }
  out += "]}";
  return out.c_str();
}

// The last `count` frames shown (at most 1023): {"shown": [page ms],
// "work": [ms from the animation frame to the flip]}, oldest first.
EMSCRIPTEN_KEEPALIVE const char* kitWebTestFrameTimes(int count) {
  static std::string out;
  const int last = kitTestFlipCount();
  if (count > last) count = last;
  if (count > TIMES - 1) count = TIMES - 1;
  std::string shown, work;
  char buf[32];
  for (int f = last - count + 1; f <= last; ++f) {
    std::snprintf(buf, sizeof buf, "%s%.3f", shown.empty() ? "" : ",", shownAt[f % TIMES]);
    shown += buf;
    std::snprintf(buf, sizeof buf, "%s%.3f", work.empty() ? "" : ",", workMs[f % TIMES]);
    work += buf;
  }
  out = "{\"shown\":[" + shown + "],\"work\":[" + work + "]}";
  return out.c_str();
}

// When a string was first drawn: {"flip", "ms"}, or null.
EMSCRIPTEN_KEEPALIVE const char* kitWebTestFirstDrawn(const char* text) {
  static std::string out;
  auto it = firstDrawn.find(text ? text : "");
  if (it == firstDrawn.end()) return "null";
  char buf[96];
  std::snprintf(buf, sizeof buf, "{\"flip\":%d,\"ms\":%.3f}", it->second.flip, it->second.ms);
  out = buf;
  return out.c_str();
}
}
