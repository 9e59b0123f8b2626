// Reader of the autopilot's route files (the language is in route.h).
#include "route.h"

#include <cstdlib>
#include <sstream>

#include "stage/keyfile.h"

namespace {

// Succeeds only when strtod consumes every character, so "12x" or a trailing sign fails. The empty
// check comes first because strtod on "" leaves end at the terminator and would report 0 as a
// valid number.
bool number(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end && *end == '\0';
}

// Takes decimals that are whole, so "3.0" gives 3 while "2.5" fails. The range test runs before
// the cast, because casting an out-of-range double to int is undefined. A parsed NaN fails it,
// since every comparison with NaN is false.
bool whole(const std::string& s, int& out) {
  double d;
  // Out of an int's range (or not a number at all) is no whole number here.
  if (!number(s, d) || !(d >= -2147483648.0 && d <= 2147483647.0) || d != static_cast<int>(d)) return false;
  out = static_cast<int>(d);
  return true;
}

// words[at..] = COND [and COND ...]
bool parseConditions(const std::vector<std::string>& w, size_t at, std::vector<Condition>& out, std::string& why) {
  // Each pass reads one whole condition, for example "enemy 2 x < 4.5" and then "player air = 1"
  // from "enemy 2 x < 4.5 and player air = 1". Conditions are appended to `out` and stop at the
  // end of the line.
  while (at < w.size()) {
    Condition c;
    const std::string& s = w[at++];
    if (s == "player") c.subject = Condition::Player;
    else if (s == "move") c.subject = Condition::Move;
    else if (s == "enemy") c.subject = Condition::Enemy;
    else if (s == "enemy2") c.subject = Condition::Enemy2;
    else if (s == "switch") c.subject = Condition::Switch;
    else { why = "unknown subject " + s; return false; }
    // Only these subjects take an object number. Player and switch go straight to FIELD.
    if (c.subject == Condition::Move || c.subject == Condition::Enemy || c.subject == Condition::Enemy2) {
      if (at >= w.size() || !whole(w[at++], c.index) || c.index < 0) { why = "object number expected"; return false; }
    }
    // Three more words must remain, so a cut-off condition is reported here rather than as an
    // out-of-range read.
    if (at + 3 > w.size()) { why = "FIELD OP VALUE expected"; return false; }
    c.field = w[at++];
    c.op = w[at++];
    if (c.op != "<" && c.op != ">" && c.op != "<=" && c.op != ">=" && c.op != "=") { why = "bad operator " + c.op; return false; }
    if (!number(w[at++], c.value)) { why = "bad value"; return false; }
    // The field is checked after the operator and value, so a line with both faults reports the
    // operator. Fields are not matched to subjects here, so "player timer" passes.
    static const char* fields[] = {"x", "y", "z", "vx", "vy", "vz", "air", "state", "timer"};
    bool known = false;
    for (const char* f : fields) known = known || c.field == f;
    if (!known) { why = "unknown field " + c.field; return false; }
    out.push_back(c);
    if (at < w.size()) {
      if (w[at] != "and") { why = "'and' expected"; return false; }
      ++at;
    }
  }
  // A bare "until" with no words after it ends up here.
  if (out.empty()) { why = "condition expected"; return false; }
  return true;
}

}  // namespace

// `out` is cleared first. On failure it keeps the segments parsed so far, and `error` names the
// 1-based line.
bool parseRoute(const std::string& text, std::vector<Segment>& out, std::string& error) {
  out.clear();
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  auto fail = [&](const std::string& why) {
    error = std::to_string(line) + ": " + why;
    return false;
  };
  while (std::getline(in, raw)) {
    ++line;
    const size_t hash = raw.find('#');
    // A '#' anywhere cuts the rest of the line, so no word can contain one.
    if (hash != std::string::npos) raw.resize(hash);
    std::istringstream ws(raw);
    std::vector<std::string> w;
    for (std::string s; ws >> s;) w.push_back(s);
    // Blank and comment-only lines are skipped but still counted, so later error line numbers stay
    // right.
    if (w.empty()) continue;

    if (w[0] == "seg") {
      Segment seg;
      seg.line = line;
      // Reads keyword/value pairs, and a repeated keyword overwrites the earlier one. "step 0"
      // falls through to the error because step needs v > 0.
      for (size_t i = 1; i < w.size(); i += 2) {
        if (i + 1 >= w.size()) return fail("seg takes 'wait N' and 'step N'");
        int v;
        if (!whole(w[i + 1], v) || v < 0) return fail("bad number " + w[i + 1]);
        if (w[i] == "wait") seg.maxWait = v;
        else if (w[i] == "step" && v > 0) seg.waitStep = v;
        else return fail("seg takes 'wait N' and 'step N'");
      }
      out.push_back(seg);
      continue;
    }
    // Steps before any "seg" go into an implicit first segment with maxWait 0, so it starts
    // without waiting.
    if (out.empty()) {
      Segment first;
      first.line = line;
      first.maxWait = 0;
      out.push_back(first);
    }
    Step st;
    st.line = line;
    const std::string& k = w[0];
    if (k == "go" || k == "via" || k == "face") {
      st.kind = k == "go" ? StepKind::Go : k == "via" ? StepKind::Via : StepKind::Face;
      // Default tolerances are 25 units for go and 60 for via and face. Face also accepts a
      // "tol"/"r" override.
      st.tolerance = k == "go" ? 25 : 60;
      // Three, five or seven words allow zero, one or two option pairs. "tol" and "r" are accepted
      // for all three kinds, and a repeated pair overwrites.
      if (w.size() != 3 && w.size() != 5 && w.size() != 7) return fail(k + " X Z [tol|r N] [y Y]");
      if (!number(w[1], st.x) || !number(w[2], st.z)) return fail("bad cell");
      for (size_t i = 3; i + 1 < w.size(); i += 2) {
        if (w[i] == "y") {
          if (!whole(w[i + 1], st.layer) || st.layer < 1) return fail("bad layer");
        } else if ((w[i] != "tol" && w[i] != "r") || !number(w[i + 1], st.tolerance) || st.tolerance <= 0) {
          return fail("bad tolerance");
        }
      }
    } else if (k == "hop") {
      // Face the point, jump, and steer to it in the air.
      if ((w.size() != 3 && w.size() != 5) || !number(w[1], st.x) || !number(w[2], st.z)) return fail("hop X Z [y Y]");
      if (w.size() == 5 && (w[3] != "y" || !whole(w[4], st.layer) || st.layer < 1)) return fail("bad layer");
      st.kind = StepKind::Face;
      st.tolerance = 60;
      out.back().steps.push_back(st);
      Step j;
      j.line = line;
      j.kind = StepKind::Jump;
      out.back().steps.push_back(j);
      st.kind = StepKind::Go;
      st.tolerance = 25;
    } else if (k == "jump") {
      st.kind = StepKind::Jump;
      if (w.size() != 1) return fail("jump takes nothing");
    } else if (k == "wait") {
      st.kind = StepKind::Wait;
      if (w.size() != 2 || !whole(w[1], st.frames) || st.frames < 0) return fail("wait N");
    } else if (k == "until") {
      st.kind = StepKind::Until;
      std::string why;
      if (!parseConditions(w, 1, st.until, why)) return fail(why);
    } else if (k == "board" || k == "ride") {
      st.kind = k == "board" ? StepKind::Board : StepKind::Ride;
      st.tolerance = 30;
      if (w.size() < 2 || !whole(w[1], st.block) || st.block < 0) return fail(k + " K ...");
      size_t at = 2;
      // An offset is read only when two words remain and the first is not "until". "board 3 1"
      // therefore fails the length check below.
      if (at + 1 < w.size() && w[at] != "until") {
        if (!number(w[at], st.x) || !number(w[at + 1], st.z)) return fail("bad offset");
        at += 2;
      }
      if (st.kind == StepKind::Ride) {
        if (at >= w.size() || w[at] != "until") return fail("ride K [DX DZ] until COND");
        std::string why;
        if (!parseConditions(w, at + 1, st.until, why)) return fail(why);
      } else if (at != w.size()) {
        return fail("board K [DX DZ]");
      }
    } else if (k == "keys") {
      st.kind = StepKind::Keys;
      // The last word is the frame count and every word before it is a key name. "keys 10" holds
      // no key for 10 frames, and a repeated key sets the same bit.
      if (w.size() < 2 || !whole(w.back(), st.frames) || st.frames < 0) return fail("keys KEY... N");
      for (size_t i = 1; i + 1 < w.size(); ++i) {
        int bit = -1;
        for (int b = 0; b < SIM_KEY_COUNT; ++b)
          if (w[i] == simKeyNames()[b]) bit = b;
        if (bit < 0) return fail("unknown key " + w[i]);
        st.keys |= 1u << bit;
      }
    } else {
      return fail("unknown step " + k);
    }
    out.back().steps.push_back(st);
  }
  // Reached when the text has only blank or comment lines.
  if (out.empty()) return fail("empty route");
  return true;
}
