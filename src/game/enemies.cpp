// The patrolling enemies' part of the rules step: they walk along one axis,
// fall and land on the grid blocks, and turn about at obstacles, at each other
// and at cakes; touching one costs the stage. Also the catchers' pull on the
// player's heading.
//
// Each enemy meets every other enemy and every cake in table order, and its
// own position changes as it is pushed. Only pairs closer than 160 on every
// axis can act, so the enemies and cakes are filed in buckets of 200 units and
// each enemy visits the entries of the 27 buckets around it in table order,
// starting over from its new position (past the last visited entry) whenever
// it is pushed: the same pushes, in the same order, as meeting them all.
#include <algorithm>
#include <cmath>
#include <memory>

#include "assets/catalogue.h"
#include "game/game.h"
#include "game/near_cells.h"
#include "game/rules.h"
#include "platform/kit.h"
#include "stage/world.h"

namespace {

constexpr int SLOT_BITS = 12;
constexpr int SLOTS = 1 << SLOT_BITS;
constexpr double BUCKET = 200.0;

struct Buckets {
  int32_t head[SLOTS];
  int32_t next[MAX_OBJECTS];
  int32_t slot[MAX_OBJECTS];
  int32_t cell[MAX_OBJECTS][3];
};
// Scratch of one rules step: the enemies and the cakes filed by bucket, and
// the candidates met. Made anew for every step; nothing in it lasts.
struct Scratch {
  Buckets enemies;
  Buckets cakes;
  int32_t candidates[MAX_OBJECTS];
};

int bucketCoord(float v) {
  const double b = std::floor(static_cast<double>(v) / BUCKET);
  // Non-finite and far-away positions meet nobody (no strict distance test
  // holds for them); any bucket will do.
  if (!(b > -1.0e8 && b < 1.0e8)) return 100000000;
  return static_cast<int>(b);
}

int slotOf(int bx, int by, int bz) {
  const uint32_t h = static_cast<uint32_t>(bx) * 73856093u ^ static_cast<uint32_t>(by) * 19349663u ^
                     static_cast<uint32_t>(bz) * 83492791u;
  return static_cast<int>(h & (SLOTS - 1));
}

void unlink(Buckets& b, int n) {
  int32_t* link = &b.head[b.slot[n]];
  while (*link != n) link = &b.next[*link];
  *link = b.next[n];
}

void file(Buckets& b, int n, float x, float y, float z) {
  b.cell[n][0] = bucketCoord(x);
  b.cell[n][1] = bucketCoord(y);
  b.cell[n][2] = bucketCoord(z);
  b.slot[n] = slotOf(b.cell[n][0], b.cell[n][1], b.cell[n][2]);
  b.next[n] = b.head[b.slot[n]];
  b.head[b.slot[n]] = n;
}

void build(Buckets& b, const float* x, const float* y, const float* z, int count) {
  std::fill(b.head, b.head + SLOTS, -1);
  for (int n = 0; n < count; ++n) file(b, n, x[n], y[n], z[n]);
}

void refile(Buckets& b, int n, float x, float y, float z) {
  if (bucketCoord(x) == b.cell[n][0] && bucketCoord(y) == b.cell[n][1] &&
      bucketCoord(z) == b.cell[n][2])
    return;
  unlink(b, n);
  file(b, n, x, y, z);
}

// Entries filed in the 27 buckets around (x, y, z) with an index above
// `after`, ascending and each once (two buckets may share a hash slot).
// Returns how many were written to out.
int gather(const Buckets& b, float x, float y, float z, int after, int32_t* out) {
  const int cx = bucketCoord(x), cy = bucketCoord(y), cz = bucketCoord(z);
  int count = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) {
        const int bx = cx + dx, by = cy + dy, bz = cz + dz;
        for (int n = b.head[slotOf(bx, by, bz)]; n >= 0; n = b.next[n])
          if (n > after && b.cell[n][0] == bx && b.cell[n][1] == by && b.cell[n][2] == bz) out[count++] = n;
      }
  std::sort(out, out + count);
  return count;
}

void enemyWalk(World& w, int e) {
  EnemyTable& t = w.enemyTable;
  t.x[e] += t.vx[e];
  t.y[e] += t.vy[e];
  t.z[e] += t.vz[e];
  bool hit = false;
  nearcells::visitNear(w, &t.x[e], &t.y[e], &t.z[e], 150.0f, 150.0f, 150.0f, [&](int i, int j, int k) {
    if (hit || !isObstacleCode(w.cellGrid[cellIndex(i, j, k)])) return;
    const float x = t.x[e], y = t.y[e], z = t.z[e];
    if (-150 - 200 * i < x && x < 150 - 200 * i && 200 * j - 150 < y && y < 200 * j + 150 &&
        200 * k - 150 < z && z < 200 * k + 150)
      hit = true;
  });
  // Turning back twice is turning back once: the phase is even after the first.
  if (hit) turnBack(t, e);
}

void enemyHalfTurn(World& w, int e) {
  EnemyTable& t = w.enemyTable;
  t.y[e] += t.vy[e];
  // The turns toward - go one way, those toward + the other.
  const EnemyPhase& phase = enemyPhase(t.phase[e]);
  t.heading[e] += phase.turnStep;
  t.turnTimer[e] -= 1;
  if (t.turnTimer[e] > 0) return;
  // Turned about: it walks its lane the other way.
  t.phase[e] = phase.next;
  (phase.alongX ? t.vx : t.vz)[e] = enemyPhase(phase.next).speed;
}

void enemyMeetsEnemies(World& w, Scratch& sc, int e) {
  EnemyTable& t = w.enemyTable;
  int after = -1;
  for (;;) {
    const float ex = t.x[e], ey = t.y[e], ez = t.z[e];
    const int count = gather(sc.enemies, ex, ey, ez, after, sc.candidates);
    bool moved = false;
    for (int c = 0; c < count && !moved; ++c) {
      const int m = sc.candidates[c];
      after = m;
      const float dx = t.x[e] - t.x[m];
      const float dy = t.y[e] - t.y[m];
      const float dz = t.z[e] - t.z[m];
      const float d = distance3(dx, dy, dz);
      if (!(d < 140 && t.ordinal[e] != t.ordinal[m])) continue;
      const float p = (144 - d) * 0.5f;
      if (!(0 <= p && p <= 10)) continue;
      const float pushX = p * dx / d;
      const float pushZ = p * dz / d;
      t.x[e] += pushX;
      t.z[e] += pushZ;
      t.x[m] -= pushX;
      t.z[m] -= pushZ;
      turnBack(t, m);
      turnBack(t, e);
      refile(sc.enemies, m, t.x[m], t.y[m], t.z[m]);
      refile(sc.enemies, e, t.x[e], t.y[e], t.z[e]);
      moved = t.x[e] != ex || t.z[e] != ez;
    }
    if (!moved) return;
  }
}

void enemyMeetsCakes(World& w, Scratch& sc, int e) {
  EnemyTable& t = w.enemyTable;
  const CakeTable& c = w.cakeTable;
  int after = -1;
  for (;;) {
    const float ex = t.x[e], ez = t.z[e];
    const int count = gather(sc.cakes, t.x[e], t.y[e], t.z[e], after, sc.candidates);
    bool moved = false;
    for (int n = 0; n < count && !moved; ++n) {
      const int k = sc.candidates[n];
      after = k;
      const float dx = t.x[e] - c.x[k];
      const float dy = t.y[e] - c.y[k];
      const float dz = t.z[e] - c.z[k];
      const float d = distance3(dx, dy, dz);
      if (!(d < 160 && c.active[k] == 1)) continue;
      const float p = (168 - d) * 0.5f;
      if (!(0 <= p && p <= 10)) continue;
      t.x[e] += p * dx / d;
      t.z[e] += p * dz / d;
      turnBack(t, e);
      moved = t.x[e] != ex || t.z[e] != ez;
    }
    if (!moved) return;
  }
}

void enemyMeetsBlocks(World& w, int e) {
  EnemyTable& t = w.enemyTable;
  nearcells::visitNear(w, &t.x[e], &t.y[e], &t.z[e], 180.0f, 170.0f, 180.0f, [&](int i, int j, int k) {
    if (w.solidGrid[cellIndex(i, j, k)] != 1) return;
    float& x = t.x[e];
    float& y = t.y[e];
    float& z = t.z[e];
    // Each test sees the position and phase the previous one left.
    auto walking = [&](bool alongX, bool towardPlus) {
      const EnemyPhase& p = enemyPhase(t.phase[e]);
      return p.walks && (p.alongX != 0) == alongX && (p.speed > 0) == towardPlus;
    };
    auto ySide = [&] { return 200 * j - 160 < y && y < 200 * j + 160; };
    auto xIn = [&] { return -180 - 200 * i < x && x < 180 - 200 * i; };
    auto zIn = [&] { return 200 * k - 180 < z && z < 200 * k + 180; };
    if (walking(true, true) && -180 - 200 * i < x && x < -160 - 200 * i &&
        ySide() && zIn()) {
      x = static_cast<float>(-180 - 200 * i);
      turnBack(t, e);
    }
    if (walking(true, false) && 160 - 200 * i < x && x < 180 - 200 * i &&
        ySide() && zIn()) {
      x = static_cast<float>(180 - 200 * i);
      turnBack(t, e);
    }
    if (walking(false, true) && xIn() && ySide() && 200 * k - 180 < z &&
        z < 200 * k - 160) {
      z = static_cast<float>(200 * k - 180);
      turnBack(t, e);
    }
    if (walking(false, false) && xIn() && ySide() && 200 * k + 160 < z &&
        z < 200 * k + 180) {
      z = static_cast<float>(200 * k + 180);
      turnBack(t, e);
    }
    if (static_cast<double>(t.vy[e]) < -0.02 && xIn() && 200 * j + 150 < y && y < 200 * j + 170 &&
        zIn()) {
      y = static_cast<float>(200 * j + 170);
      t.vy[e] = 0.0f;
    }
  });
}

}  // namespace

void turnBack(EnemyTable& t, int e) {
  const EnemyPhase& phase = enemyPhase(t.phase[e]);
  if (!phase.walks) return;
  t.phase[e] = phase.next;
  t.turnTimer[e] = phase.turnFrames;
}

void rulesEnemies(World& w, Requests& rq) {
  EnemyTable& t = w.enemyTable;
  const std::unique_ptr<Scratch> scratch(new Scratch);   // filled by build(), not zeroed
  Scratch& sc = *scratch;
  build(sc.enemies, t.x, t.y, t.z, t.count);
  build(sc.cakes, w.cakeTable.x, w.cakeTable.y, w.cakeTable.z, w.cakeTable.count);
  for (int e = 0; e < t.count; ++e) {
    if (enemyPhase(t.phase[e]).walks) enemyWalk(w, e);
    // Read again: an enemy that turned back while walking makes its first
    // turning step in the same frame.
    if (enemyPhase(t.phase[e]).turns) enemyHalfTurn(w, e);
    if (t.phase[e] < ENEMY_FIRST_PHASE) continue;

    const float d = distance3(t.x[e] - w.player.posX, t.y[e] - w.player.posY, t.z[e] - w.player.posZ);
    if (static_cast<double>(d) < 100.0) {
      w.missState = MISS_CAUGHT;
      t.phase[e] = ENEMY_CAUGHT;
      requestPlay(rq, assets.sndGameover, PLAY_BACK);
    }

    t.vy[e] -= 0.2f;
    if (t.vy[e] < -18.0f) t.vy[e] = -18.0f;
    else if (t.vy[e] > 18.0f) t.vy[e] = 18.0f;

    refile(sc.enemies, e, t.x[e], t.y[e], t.z[e]);
    enemyMeetsEnemies(w, sc, e);
    enemyMeetsCakes(w, sc, e);
    enemyMeetsBlocks(w, e);
    refile(sc.enemies, e, t.x[e], t.y[e], t.z[e]);
  }
}

// The heading to the player seen from a catcher, and the pull: 1.57, a hair
// short of the exact quarter turn the model uses, so the view settles that
// little off the straight line to the catcher. The difference is not
// wrapped, so the view may swing the long way round.
void pullTowardCatchers(World& w) {
  PlayerState& p = w.player;
  auto pull = [&p](float x, float z) {
    const float a = static_cast<float>(std::atan2(static_cast<double>(p.posZ - z), static_cast<double>(p.posX - x)));
    p.yaw += ((-a) - p.yaw - 1.57f) * 0.02f;
  };
  const EnemyTable& e = w.enemyTable;
  const int n = std::clamp<int32_t>(e.count, 0, MAX_OBJECTS);
  for (int i = 0; i < n; ++i)
    if (e.phase[i] == ENEMY_CAUGHT) pull(e.x[i], e.z[i]);
  const Enemy2Table& d = w.enemy2Table;
  const int m = std::clamp<int32_t>(d.count, 0, MAX_OBJECTS);
  for (int i = 0; i < m; ++i)
    if (d.phase[i] == DRIFTER_CAUGHT) pull(d.x[i], d.z[i]);
}
