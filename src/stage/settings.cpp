// The settings file: "name = value" lines under [sections], '#' comments.
#include "stage/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <vector>

#include "core/atomic_file.h"
#include "core/user_file.h"
#include "platform/kit.h"

namespace {

// A temporary file of the settings this old is no write in progress.
constexpr int STRAY_TEMPORARY_AGE = 60;

// The names of the bindings in the file, in BIND_ACTIONS order.
const char* const BIND_NAMES[BIND_COUNT] = {
    "walk_forward", "walk_back", "turn_left", "turn_right", "jump",   "camera_tilt",
    "pause",        "menu_up",   "menu_down", "menu_left",  "menu_right", "confirm",
    "back",         "retry",     "next_stage", "select",    "title",
};

// Strips spaces, tabs and carriage returns from both ends, so CRLF lines and indented lines read
// like plain ones.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Takes one to three digits worth at most 100: "007" reads as 7, while "101", "1000" and "-5" are
// refused and leave out untouched.
bool parsePercent(std::string_view v, int32_t& out) {
  if (v.empty() || v.size() > 3) return false;
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n > 100) return false;
  out = n;
  return true;
}

// Matches exactly, case included, against parallel tables; with no match out keeps its default.
bool pick(std::string_view v, const char* const* names, const int32_t* values, int count, int32_t& out) {
  for (int i = 0; i < count; ++i)
    if (v == names[i]) {
      out = values[i];
      return true;
    }
  return false;
}

// Parallel tables, index for index; the first entry of each is nameOf's fallback.
const char* const DISPLAY_NAMES[] = {"ask", "window", "fullscreen"};
const int32_t DISPLAY_VALUES[] = {DISPLAY_ASK, DISPLAY_WINDOW, DISPLAY_FULL_SCREEN};
const char* const SCALE_NAMES[] = {"1", "2", "fit"};
const int32_t SCALE_VALUES[] = {SCALE_1X, SCALE_2X, SCALE_FIT};
// Takes two to LANGUAGE_CODE_BYTES - 1 letters, digits or underscores, so the code and its
// terminator fit.
bool languageCode(std::string_view v, char* out) {
  if (v.size() < 2 || v.size() >= LANGUAGE_CODE_BYTES) return false;
  for (char c : v)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  std::memcpy(out, v.data(), v.size());
  out[v.size()] = 0;
  return true;
}
const char* const SWITCH_NAMES[] = {"off", "on"};
const int32_t SWITCH_VALUES[] = {0, 1};

// The ghost is written 1 or 0; on and off read as well.
const char* const GHOST_NAMES[] = {"0", "1", "off", "on"};
// Writing uses only 1 or 0; reading also takes off and on.
const int32_t GHOST_VALUES[] = {0, 1, 0, 1};

// A value the table lacks is written as names[0], so an unknown display mode comes out as "ask".
const char* nameOf(int32_t v, const char* const* names, const int32_t* values, int count) {
  for (int i = 0; i < count; ++i)
    if (values[i] == v) return names[i];
  return names[0];
}

// One "name = value" of a section; an empty string when it was taken, or
// what is wrong with it.
std::string apply(std::string_view section, std::string_view name, std::string_view value, Settings& s) {
  // Under [sound], "music = 80" becomes "sound.music"; a line before any header gets a leading dot
  // and ends as unknown.
  const std::string full = std::string(section) + "." + std::string(name);
  if (full == "sound.music") return parsePercent(value, s.musicVolume) ? "" : "a volume is 0 to 100";
  if (full == "sound.effects") return parsePercent(value, s.effectsVolume) ? "" : "a volume is 0 to 100";
  if (full == "display.mode")
    return pick(value, DISPLAY_NAMES, DISPLAY_VALUES, 3, s.display) ? "" : "mode is ask, window or fullscreen";
  if (full == "display.scale")
    return pick(value, SCALE_NAMES, SCALE_VALUES, 3, s.windowScale) ? "" : "scale is 1, 2 or fit";
  if (full == "game.language")
    return languageCode(value, s.language) ? "" : "a language is a code such as ja or en";
  if (full == "game.gamepad")
    return pick(value, SWITCH_NAMES, SWITCH_VALUES, 2, s.gamepad) ? "" : "gamepad is on or off";
  if (full == "game.ghost") return pick(value, GHOST_NAMES, GHOST_VALUES, 4, s.ghost) ? "" : "ghost is 1 or 0";
  // A name under [keys] that is not in BIND_NAMES falls through to the unknown-setting message.
  if (section == "keys") {
    for (int i = 0; i < BIND_COUNT; ++i) {
      if (name != BIND_NAMES[i]) continue;
      // A code of 0 counts as no such key, and a key that keyFixed reports is refused; either way
      // the binding keeps its old value.
      const int code = keyByName(std::string(value).c_str());
      if (code == 0) return "no key is called \"" + std::string(value) + "\"";
      if (keyFixed(code)) return std::string(value) + " keeps its own meaning and cannot be bound";
      s.keys.key[i] = code;
      return "";
    }
  }
  return "unknown setting \"" + full + "\"";
}

}  // namespace

// The three bytes copy "ja" with its terminator.
void defaultSettings(Settings& s) {
  s.musicVolume = 100;
  s.effectsVolume = 100;
  s.display = DISPLAY_ASK;
  s.windowScale = SCALE_1X;
  std::memcpy(s.language, "ja", 3);
  s.gamepad = 1;
  s.ghost = 1;
  defaultBindings(s.keys);
}

// Each bad line is counted and skipped while the good ones still apply; the return value is that
// count.
int parseSettings(std::string_view text, Settings& out, int* firstBad, std::string* why) {
  defaultSettings(out);
  int bad = 0, lineNo = 0;
  // Keeps only the first problem's line number and reason.
  auto note = [&](const std::string& what) {
    if (bad++ == 0) {
      if (firstBad) *firstBad = lineNo;
      if (why) *why = what;
    }
  };
  std::string section;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // With no newline left, the rest is the last line, so a final newline adds no empty line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNo;
    // Both # and ; open a comment, but only as a line's first non-blank character.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') {
        note("a section name ends with ]");
        // Until the next good header, every value line under "?" fails as unknown.
        section = "?";
        continue;
      }
      section = std::string(trim(line.substr(1, line.size() - 2)));
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      note("not a \"name = value\" line");
      continue;
    }
    const std::string what = apply(section, trim(line.substr(0, eq)), trim(line.substr(eq + 1)), out);
    if (!what.empty()) note(what);
  }
  if (!bindingsValid(out.keys)) {
    lineNo = lineNo > 0 ? lineNo : 1;
    note("two actions share a key; the keys are back to the defaults");
    defaultBindings(out.keys);
  }
  return bad;
}

// Gives the values in file order, spelled as formatSettings writes them; mergeSettings matches the
// file's lines against these.
std::vector<SettingsEntry> settingsEntries(const Settings& s) {
  std::vector<SettingsEntry> e;
  e.push_back({"sound", "music", std::to_string(s.musicVolume)});
  e.push_back({"sound", "effects", std::to_string(s.effectsVolume)});
  e.push_back({"display", "mode", nameOf(s.display, DISPLAY_NAMES, DISPLAY_VALUES, 3)});
  e.push_back({"display", "scale", nameOf(s.windowScale, SCALE_NAMES, SCALE_VALUES, 3)});
  e.push_back({"game", "language", s.language});
  e.push_back({"game", "gamepad", nameOf(s.gamepad, SWITCH_NAMES, SWITCH_VALUES, 2)});
  e.push_back({"game", "ghost", s.ghost ? "1" : "0"});
  for (int i = 0; i < BIND_COUNT; ++i) {
    const char* name = keyName(s.keys.key[i]);
    e.push_back({"keys", BIND_NAMES[i], name ? name : "?"});
  }
  return e;
}

std::string formatSettings(const Settings& s) {
  std::string t = "# ポムポロ settings. Lines the game does not understand are skipped.\n";
  char line[128];
  t += "\n[sound]\n";
  std::snprintf(line, sizeof line, "music = %d\neffects = %d\n", static_cast<int>(s.musicVolume),
                static_cast<int>(s.effectsVolume));
  t += line;
  t += "\n[display]\n";
  t += std::string("mode = ") + nameOf(s.display, DISPLAY_NAMES, DISPLAY_VALUES, 3) + "\n";
  t += std::string("scale = ") + nameOf(s.windowScale, SCALE_NAMES, SCALE_VALUES, 3) + "\n";
  t += "\n[game]\n";
  t += std::string("language = ") + s.language + "\n";
  t += std::string("gamepad = ") + nameOf(s.gamepad, SWITCH_NAMES, SWITCH_VALUES, 2) + "\n";
  t += std::string("ghost = ") + (s.ghost ? "1" : "0") + "\n";
  t += "\n[keys]\n";
  for (int i = 0; i < BIND_COUNT; ++i) {
    const char* name = keyName(s.keys.key[i]);
    t += std::string(BIND_NAMES[i]) + " = " + (name ? name : "?") + "\n";
  }
  return t;
}

// Empty when there is no config folder; loading then keeps the defaults and saving returns false.
std::string settingsFilePath() {
  const char* folder = gameConfigFolder();
  if (folder == nullptr || folder[0] == 0) return "";
  return std::string(folder) + "/settings.ini";
}

// Sets the defaults first, so every early return leaves them in out.
void loadSettingsFile(const std::string& path, Settings& out) {
  defaultSettings(out);
  if (path.empty()) return;
  // Writes cut short by a crash leave their temporary files beside the
  // file written (a link's target).
  const std::string target = atomicWriteTarget(path);
  // The folder to sweep: "/home/a/settings.ini" gives "/home/a", "/settings.ini" gives "/" through
  // the max, and a bare name gives ".".
  const size_t slash = target.rfind('/');
  if (!target.empty())
    removeStrayTemporaries(slash == std::string::npos ? "." : target.substr(0, std::max<size_t>(slash, 1)),
                           STRAY_TEMPORARY_AGE);
  std::string text;
  const UserFileResult r = readUserFile(path, USER_FILE_SETTINGS_CAP, text);
  // A missing file is the first run's normal case and goes unreported.
  if (r.status == UserFileStatus::Absent) return;
  // Any other read failure is reported and falls back to the defaults.
  if (!r.ok()) {
    std::fprintf(stderr, "pomporo: %s; using the default settings\n",
                 userFileMessage(path, r, USER_FILE_SETTINGS_CAP).c_str());
    return;
  }
  int firstBad = 0;
  std::string why;
  // Lines that read well stay applied even when others were skipped.
  const int bad = parseSettings(text, out, &firstBad, &why);
  if (bad > 0)
    std::fprintf(stderr, "pomporo: %s: %d line%s skipped (line %d: %s)\n", path.c_str(), bad, bad == 1 ? "" : "s",
                 firstBad, why.c_str());
}

// Keeps the old text's comments, unknown lines, order and line endings. Matching lines get new
// values, missing values go after their section's last setting, and missing sections are appended.
std::string mergeSettings(std::string_view old, const Settings& s) {
  if (trim(old).empty()) return formatSettings(s);
  const std::vector<SettingsEntry> owned = settingsEntries(s);
  std::vector<std::string> lines;
  for (size_t at = 0; at <= old.size();) {
    size_t end = old.find('\n', at);
    if (end == std::string_view::npos) end = old.size();
    lines.emplace_back(old.substr(at, end - at));
    at = end + 1;
  }
  // A final newline leaves one empty piece after it.
  const bool endedWithNewline = !old.empty() && old.back() == '\n';
  // Text ending in a newline splits into one more empty piece than it has lines; this drops that
  // piece.
  if (endedWithNewline) lines.pop_back();

  std::vector<bool> found(owned.size(), false);
  // Per section, the line after which a missing value of it goes.
  std::vector<std::pair<std::string, size_t>> sectionEnds;
  std::string section;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      // Each header, even a repeated one, opens its own entry, which ends at the header itself
      // until a setting follows.
      section = line.back() == ']' ? std::string(trim(line.substr(1, line.size() - 2))) : "?";
      sectionEnds.emplace_back(section, i);
      continue;
    }
    // Comments and blank lines never move the end, so inserted values land before a section's
    // trailing comments.
    if (!sectionEnds.empty() && sectionEnds.back().first == section) sectionEnds.back().second = i;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = trim(line.substr(0, eq));
    for (size_t k = 0; k < owned.size(); ++k) {
      if (owned[k].section != section || owned[k].name != name) continue;
      // The value in place: the line's indent and its spelling of the name stay.
      const std::string& raw = lines[i];
      const size_t indent = raw.find_first_not_of(" \t");
      const bool cr = !raw.empty() && raw.back() == '\r';
      lines[i] = raw.substr(0, indent) + std::string(name) + " = " + owned[k].value + (cr ? "\r" : "");
      found[k] = true;
      break;
    }
  }
  // What the file lacks goes at the end of its section, or of the file.
  std::vector<std::vector<std::string>> after(lines.size());
  std::string tail;
  std::string tailSection;
  for (size_t k = 0; k < owned.size(); ++k) {
    if (found[k]) continue;
    const std::string line = owned[k].name + " = " + owned[k].value;
    // Searches from the back, so a section written twice gets the value in its last occurrence.
    const auto it = std::find_if(sectionEnds.rbegin(), sectionEnds.rend(),
                                 [&](const auto& e) { return e.first == owned[k].section; });
    if (it != sectionEnds.rend()) {
      after[it->second].push_back(line);
      continue;
    }
    // owned is grouped by section, so each missing section gets one header.
    if (tailSection != owned[k].section) {
      tail += "\n[" + owned[k].section + "]\n";
      tailSection = owned[k].section;
    }
    tail += line + "\n";
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    out += '\n';
    for (const std::string& l : after[i]) out += l + "\n";
  }
  // Drops the newline added after the last line when the old text lacked one and nothing was
  // inserted after that line.
  if (!endedWithNewline && !out.empty() && lines.size() > 0 && after.back().empty()) out.pop_back();
  if (!tail.empty() && !out.empty() && out.back() != '\n') out += '\n';
  return out + tail;
}

// Returns false for an empty path, a folder that cannot be made, no write target, or a failed
// atomic write.
bool saveSettingsFile(const std::string& path, const Settings& s) {
  if (path.empty()) return false;
  // The folder and its missing parents, private to the player.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // A link to the settings stays a link: the file it names is written.
  const std::string target = atomicWriteTarget(path);
  if (target.empty()) return false;
  // What the player wrote there and what a later version of the game keeps
  // stay as they are; only the values this game owns are brought up to date.
  std::string old;
  const UserFileResult r = readUserFile(target, USER_FILE_SETTINGS_CAP, old);
  // A file that is present but unreadable counts as empty, so a fresh file replaces its contents.
  if (!r.ok() && r.status != UserFileStatus::Absent) old.clear();
  const std::string text = mergeSettings(old, s);
  return writeFileAtomically(target, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
