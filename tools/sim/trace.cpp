// The runner's trace lines; see trace.h.
#include "trace.h"

#include <charconv>
#include <cmath>

#include "stage/session.h"
#include "stage/world.h"

namespace {

// Float form of the trace's value writer; the other overloads below handle integers.
void put(std::string& out, float v) {
  // JSON has no infinities or NaN; such a value is written as null.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  // With no format given, std::to_chars writes the shortest text that reads back to the same
  // float; 32 bytes hold any float written this way. No terminating null is written, so the append
  // stops at r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void put(std::string& out, int64_t v) { out += std::to_string(v); }
// Narrower integers widen to the int64_t form, so every integer is written with std::to_string.
void put(std::string& out, int32_t v) { put(out, static_cast<int64_t>(v)); }

template <class T>
void member(std::string& out, const char* name, T v) {
  // The leading comma means a member can never come first in an object; appendTraceLine opens with
  // "f" for that reason.
  out += ",\"";
  out += name;
  out += "\":";
  put(out, v);
}

// One array of per-entry arrays; `entry` appends the values of entry n.
template <class Entry>
void table(std::string& out, const char* name, int32_t count, Entry entry) {
  out += ",\"";
  out += name;
  out += "\":[";
  for (int32_t n = 0; n < count; ++n) {
    if (n) out += ',';
    out += '[';
    entry(n);
    out += ']';
  }
  out += ']';
}

// Writes a comma before every value but the first, so Row{out}(1)(2)(3) appends 1,2,3. It holds a
// reference to `out` and is built fresh for each entry so that `first` starts true again.
struct Row {
  std::string& out;
  bool first = true;
  template <class T>
  Row& operator()(T v) {
    if (!first) out += ',';
    first = false;
    put(out, v);
    return *this;
  }
};

}  // namespace

void appendTraceLine(std::string& out, const GameState& g, int32_t frame) {
  const World& w = g.world;
  const Session& s = g.session;
  const PlayerState& p = w.player;
  // The frame number comes first and takes no comma, which every later member relies on.
  out += "{\"f\":";
  put(out, frame);
  member(out, "scene", s.scene);
  member(out, "px", p.posX);
  member(out, "py", p.posY);
  member(out, "pz", p.posZ);
  member(out, "vy", p.velY);
  member(out, "wvx", p.walkVX);
  member(out, "wvz", p.walkVZ);
  member(out, "cvx", p.carryVX);
  member(out, "cvz", p.carryVZ);
  member(out, "yaw", p.yaw);
  member(out, "yawRate", p.yawRate);
  member(out, "speed", p.speed);
  member(out, "bob", p.bob);
  member(out, "airborne", p.airborne);
  member(out, "camMode", p.camMode);
  member(out, "camPitch", p.camPitch);
  member(out, "camPitchNow", p.camPitchNow);
  member(out, "started", w.started);
  member(out, "miss", w.missState);
  member(out, "cleared", w.stageCleared);
  member(out, "timeUp", w.timeUp);
  member(out, "paused", w.paused);
  member(out, "introDist", w.introCamDist);
  member(out, "introYaw", w.introCamYaw);
  member(out, "introFrames", w.introFrames);
  member(out, "titleAlpha", w.titleAlpha);
  member(out, "cakes", w.cakesEaten);
  // The casts make both time counters go through the integer put.
  member(out, "timeLeft", static_cast<int32_t>(w.timeLeft));
  member(out, "sub", static_cast<int32_t>(w.timeSubFrames));
  member(out, "sw", w.switchState);
  member(out, "swTimer", w.switchTimer);
  member(out, "swSquash", w.switchSquash);
  member(out, "swTop", w.switchTop);
  out += ",\"keys\":[";
  // The four key counts form one flat array rather than a table of rows.
  for (int c = 0; c < 4; ++c) {
    if (c) out += ',';
    put(out, w.keyCount[c]);
  }
  out += ']';

  const CakeTable& ck = w.cakeTable;
  // Each lambda reads the tables by reference and is called only for n below the table's count.
  table(out, "cake", ck.count, [&](int n) { Row{out}(ck.x[n])(ck.y[n])(ck.z[n])(ck.spin[n])(ck.active[n]); });
  const EnemyTable& en = w.enemyTable;
  table(out, "enemy", en.count, [&](int n) {
    Row{out}(en.x[n])(en.y[n])(en.z[n])(en.vx[n])(en.vy[n])(en.vz[n])(en.heading[n])(en.turnTimer[n])(
        en.phase[n]);
  });
  const ClockTable& cl = w.clockTable;
  table(out, "clock", cl.count, [&](int n) { Row{out}(cl.x[n])(cl.y[n])(cl.z[n])(cl.spin[n])(cl.active[n]); });
  const MoveblockTable& mb = w.moveblockTable;
  table(out, "move", mb.count,
        [&](int n) { Row{out}(mb.x[n])(mb.y[n])(mb.z[n])(mb.vx[n])(mb.vy[n])(mb.vz[n]); });
  const KeyblockTable& kb = w.keyblockTable;
  table(out, "keyblock", kb.count, [&](int n) { Row{out}(kb.x[n])(kb.y[n])(kb.z[n])(kb.kind[n]); });
  const KeyTable& ky = w.keyTable;
  table(out, "key", ky.count, [&](int n) { Row{out}(ky.x[n])(ky.y[n])(ky.z[n])(ky.spin[n])(ky.kind[n]); });
  const Enemy2Table& e2 = w.enemy2Table;
  table(out, "enemy2", e2.count, [&](int n) {
    Row{out}(e2.x[n])(e2.y[n])(e2.z[n])(e2.vx[n])(e2.vy[n])(e2.vz[n])(e2.rotX[n])(e2.rotY[n])(e2.rotZ[n])(
        e2.phase[n]);
  });
  // Only the object is closed here; the caller adds the newline.
  out += '}';
}

// The order of the checks sets the priority when several end flags are set in the same frame: a
// miss is reported before time-up, and time-up before a clear. With missState MISS_FELL and timeUp
// 1 the result is "fell". A stageCleared below CLEAR_DONE still counts as running.
const char* simResult(const World& w) {
  if (w.missState == MISS_CAUGHT) return "caught";
  if (w.missState == MISS_FELL) return "fell";
  if (w.timeUp == 1) return "timeup";
  if (w.stageCleared >= CLEAR_DONE) return "cleared";
  return "running";
}
