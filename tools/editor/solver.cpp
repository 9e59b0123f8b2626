// The stage solver; see solver.h.
#include "solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <queue>
#include <set>

#include <unistd.h>

#include "game/replays.h"
#include "game/game.h"
#include "stage/keyfile.h"
#include "play_start.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "save/records.h"
#include "stage/cells.h"
#include "stage/stage.h"
#include "stage/run_state.h"
#include "stage/world.h"
#include "steer.h"

namespace {

// ---------------------------------------------------------------- a run

// Game states are large (megabytes, most of them replay and ghost buffers
// that play never reads): the search keeps the ones it is done with for the
// next run, and copies between runs only what a frame of play reads and
// writes, the world, the session and the play picture.
std::vector<GameState*>& spareStates() {
  static std::vector<GameState*> spare;
  return spare;
}
GameState* takeState() {
  auto& spare = spareStates();
  if (spare.empty()) return new GameState;
  GameState* g = spare.back();
  spare.pop_back();
  return g;
}
void copyPlay(GameState& to, const GameState& from) {
  to.world = from.world;
  to.session = from.session;
  to.picture.play = from.picture.play;
}

// A run of the stage: the game state and the keys of every frame so far.
struct Run {
  GameState* g = takeState();
  std::vector<uint32_t> keys;
  std::vector<uint32_t> masks;   // the actions each frame's keys gave (kept only when asked)
  bool keepMasks = false;
  int32_t clockFrames = 0;       // frames of play proper so far
  Run() = default;
  Run(const Run& o) : keys(o.keys) { copyPlay(*g, *o.g); }
  Run& operator=(const Run& o) {
    if (this != &o) copyPlay(*g, *o.g);
    keys = o.keys;
    return *this;
  }
  ~Run() { spareStates().push_back(g); }
  World& w() const { return g->world; }
  bool lost() const { return w().missState != MISS_NONE || w().timeUp != 0; }
  bool prevZ() const { return !keys.empty() && (keys.back() & SIM_KEY_Z); }
  void frame(uint32_t k) {
    holdSimKeys(k);
    Input in;
    gatherInput(in);
    if (keepMasks) masks.push_back(actionMask(in));
    stepPlay(*g, in);
    g->session.tickCount += 1;
    keys.push_back(k);
    if (keepMasks && playRunning(g->world)) ++clockFrames;
  }
};

// ---------------------------------------------------------------- the cell graph

struct C3 {
  int x, y, z;
  bool operator==(const C3&) const = default;
};
double cellWX(int x) { return -200.0 * x; }
double cellWZ(int z) { return 200.0 * z; }

// The cell whose cube holds world point (x, y, z).
C3 cellAt(double x, double y, double z) {
  return C3{(int)std::lround(-x / 200.0), (int)std::lround(y / 200.0), (int)std::lround(z / 200.0)};
}

enum MoveKind { M_WALK, M_DROP, M_JUMPUP, M_LEAP, M_BOARD, M_RIDE, M_ALIGHT };

// A moving block's track: the cells its centre passes through.
struct Track {
  int block;
  std::vector<C3> cells;
  double speed;
  int period;   // frames for a whole back-and-forth
};

struct Move {
  MoveKind kind;
  C3 to;        // the cell the player stands in afterwards (the rider's cell for BOARD, RIDE)
  int track = -1, pos = -1;
};

class Graph {
 public:
  explicit Graph(const World& w) : w_(w) {
    // One layer over the top: the player may stand on the highest blocks.
    sx_ = w.sizeX, sy_ = w.sizeY + 1, sz_ = w.sizeZ;
    cellCount_ = sx_ * sy_ * sz_;
    for (int i = 0; i < w.keyblockTable.count; ++i) {
      if (w.keyblockTable.kind[i] < 1) continue;
      closedKeyblock_.push_back({C3{(int)std::lround(-w.keyblockTable.x[i] / 200.0), (int)std::lround(w.keyblockTable.y[i] / 200.0),
                                    (int)std::lround(w.keyblockTable.z[i] / 200.0)},
                                 w.keyblockTable.kind[i]});
    }
    buildTracks();
    buildLanes();
  }

  // Cells an enemy passes through on its way back and forth.
  bool lane(const C3& c) const { return inside(c) && lane_[cellId(c)] != 0; }

  bool inside(const C3& c) const { return c.x >= 1 && c.x <= sx_ && c.y >= 1 && c.y <= sy_ && c.z >= 1 && c.z <= sz_; }
  uint8_t code(const C3& c) const { return inside(c) && c.y <= w_.sizeY ? w_.cellGrid[cellIndex(c.x, c.y, c.z)] : 0; }
  int keyblockAt(const C3& c) const {
    for (const auto& kb : closedKeyblock_)
      if (kb.first == c) return kb.second;
    return 0;
  }
  // Stops the player now. A closed key block is a wall to the plan even
  // with its key in hand: the key opens the first block of its colour the
  // player touches, so which block to open is a goal of its own (goals
  // below), never a cell to walk through on the way.
  bool solid(const C3& c) const {
    if (!inside(c)) return false;
    const uint8_t k = code(c);
    if (k == CELL_BLOCK || k == CELL_GLASS || k == CELL_SWITCH) return true;
    if (k == CELL_COUNTBLOCK) return w_.switchState == 2;
    if (k >= CELL_KEYBLOCK_1 && k <= CELL_KEYBLOCK_4) return keyblockAt(c) > 0;
    return false;
  }
  // A closed key block bears the player only while no key of its colour is
  // held: standing on it with one opens it.
  bool support(const C3& c) const {
    if (!inside(c)) return false;
    const uint8_t k = code(c);
    if (k >= CELL_KEYBLOCK_1 && k <= CELL_KEYBLOCK_4) {
      const int colour = keyblockAt(c);
      return colour > 0 && w_.keyCount[colour - 1] == 0;
    }
    return solid(c);
  }
  // A closed key block whose key is held, and so opens at a touch.
  bool openable(const C3& c) const {
    const int colour = inside(c) ? keyblockAt(c) : 0;
    return colour > 0 && w_.keyCount[colour - 1] > 0;
  }
  // Beside an openable block: walking there may open it by a brush.
  bool besideOpenable(const C3& c) const {
    for (const auto& kb : closedKeyblock_) {
      const C3& b = kb.first;
      if (w_.keyCount[kb.second - 1] > 0 && std::abs(b.x - c.x) <= 1 && std::abs(b.z - c.z) <= 1 && (b.y == c.y || b.y == c.y - 1) &&
          !(b == c))
        return true;
    }
    return false;
  }
  const std::vector<std::pair<C3, int>>& closedKeyblocks() const { return closedKeyblock_; }
  bool standable(const C3& c) const {
    return inside(c) && !solid(c) && support(C3{c.x, c.y - 1, c.z}) && lane_[cellId(c)] != 2;
  }
  bool freeAbove(const C3& c) const { return c.y > sy_ || !solid(c); }

  int cellId(const C3& c) const { return (c.x - 1) + sx_ * ((c.y - 1) + sy_ * (c.z - 1)); }
  C3 cellOf(int id) const { return C3{id % sx_ + 1, id / sx_ % sy_ + 1, id / (sx_ * sy_) + 1}; }
  int nodeCount() const { return cellCount_ + rideCount_; }
  int rideId(int t, int p) const { return cellCount_ + rideBase_[t] + p; }
  int rideNodes() const { return rideCount_; }
  int trackOf(int node) const {
    int t = 0;
    while (t + 1 < static_cast<int>(tracks_.size()) && rideBase_[t + 1] <= node - cellCount_) ++t;
    return t;
  }

  // The player's node now: the cell stood in, or the ride on a moving block.
  int playerNode() const {
    const PlayerState& p = w_.player;
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
      const int b = tracks_[t].block;
      const MoveblockTable& m = w_.moveblockTable;
      if (std::fabs(p.posX - m.x[b]) < 180 && std::fabs(p.posZ - m.z[b]) < 180 && std::fabs(p.posY - (m.y[b] + 165)) < 8) {
        int best = 0;
        double bd = 1e9;
        for (std::size_t i = 0; i < tracks_[t].cells.size(); ++i) {
          const C3& c = tracks_[t].cells[i];
          const double d = std::fabs(cellWX(c.x) - m.x[b]) + std::fabs(200.0 * c.y - m.y[b]) + std::fabs(cellWZ(c.z) - m.z[b]);
          if (d < bd) bd = d, best = static_cast<int>(i);
        }
        return rideId(static_cast<int>(t), best);
      }
    }
    const C3 c{(int)std::lround(-p.posX / 200.0), (int)std::lround((p.posY + 30) / 200.0), (int)std::lround(p.posZ / 200.0)};
    for (int dy : {0, 1, -1})
      if (standable(C3{c.x, c.y + dy, c.z})) return cellId(C3{c.x, c.y + dy, c.z});
    // Standing over an edge: the cell under most of the player.
    const C3 near{(int)std::lround(-(p.posX + (p.posX < -200.0 * c.x ? 90 : -90)) / 200.0), c.y,
                  (int)std::lround((p.posZ + (p.posZ > 200.0 * c.z ? 90 : -90)) / 200.0)};
    for (const C3& n : {C3{near.x, c.y, c.z}, C3{c.x, c.y, near.z}, near})
      if (standable(n)) return cellId(n);
    return -1;
  }

  // Shortest plan (in estimated frames) from `from` to every node.
  void plan(int from, std::vector<double>& cost, std::vector<int>& prev, std::vector<Move>& via) const {
    const int n = nodeCount();
    cost.assign(n, 1e18);
    prev.assign(n, -1);
    via.assign(n, Move{M_WALK, C3{0, 0, 0}});
    using QE = std::pair<double, int>;
    std::priority_queue<QE, std::vector<QE>, std::greater<QE>> q;
    cost[from] = 0;
    q.push({0, from});
    std::vector<std::pair<Move, double>> out;
    while (!q.empty()) {
      auto [d, u] = q.top();
      q.pop();
      if (d > cost[u]) continue;
      out.clear();
      edges(u, out);
      for (const auto& [m, c] : out) {
        const int v = m.kind == M_BOARD || m.kind == M_RIDE ? rideId(m.track, m.pos) : cellId(m.to);
        // Count blocks bear the player only while the count lasts.
        if (w_.switchState == 2 && code(C3{m.to.x, m.to.y - 1, m.to.z}) == CELL_COUNTBLOCK && d + c > 0.75 * w_.switchTimer) continue;
        if (d + c < cost[v]) {
          cost[v] = d + c;
          prev[v] = u;
          via[v] = m;
          q.push({cost[v], v});
        }
      }
    }
  }

  const std::vector<Track>& tracks() const { return tracks_; }

  // Whether the player can walk straight from world point (ax, az) to the
  // centre of cell `to` on layer `to.y`: every cell under its box on the way
  // is one to stand in.
  bool straight(double ax, double az, const C3& to) const {
    const double bx = cellWX(to.x), bz = cellWZ(to.z);
    const double len = std::hypot(bx - ax, bz - az);
    const int n = static_cast<int>(len / 40.0) + 1;
    for (int i = 0; i <= n; ++i) {
      const double px = ax + (bx - ax) * i / n, pz = az + (bz - az) * i / n;
      for (double ox : {-85.0, 85.0})
        for (double oz : {-85.0, 85.0})
          if (!standable(C3{(int)std::lround(-(px + ox) / 200.0), to.y, (int)std::lround((pz + oz) / 200.0)})) return false;
    }
    return true;
  }

 private:
  void buildTracks() {
    const MoveblockTable& m = w_.moveblockTable;
    for (int b = 0; b < m.count; ++b) {
      const C3 at{(int)std::lround(-m.x[b] / 200.0), (int)std::lround(m.y[b] / 200.0), (int)std::lround(m.z[b] / 200.0)};
      const int ax = m.vx[b] != 0 ? 0 : m.vy[b] != 0 ? 1 : 2;
      const double speed = std::fabs(ax == 0 ? m.vx[b] : ax == 1 ? m.vy[b] : m.vz[b]);
      if (speed == 0) continue;
      auto step = [&](C3 c, int s) {
        if (ax == 0) c.x += s;
        else if (ax == 1) c.y += s;
        else c.z += s;
        return c;
      };
      auto blocked = [&](const C3& c) { return !inside(c) || c.y > w_.sizeY || cellKind(code(c)).obstacle; };
      Track t{b, {}, speed, 0};
      C3 lo = at;
      while (!blocked(step(lo, -1))) lo = step(lo, -1);
      for (C3 c = lo; !blocked(c); c = step(c, 1)) t.cells.push_back(c);
      if (t.cells.size() < 2) continue;
      t.period = static_cast<int>(2 * 200.0 * (t.cells.size() - 1) / speed) + 2;
      rideBase_.push_back(rideCount_);
      rideCount_ += static_cast<int>(t.cells.size());
      tracks_.push_back(std::move(t));
    }
  }

  void add(std::vector<std::pair<Move, double>>& out, MoveKind k, const C3& to, double cost, int t = -1, int p = -1) const {
    if (t < 0 && lane(to)) cost += 60;
    // Keep clear of blocks a held key would open by a brush.
    if (t < 0 && !closedKeyblock_.empty() && besideOpenable(to)) cost += 60;
    out.push_back({Move{k, to, t, p}, cost});
  }

  void markLine(C3 c, int axis, bool patrol) {
    auto step = [&](C3 a, int sgn) {
      if (axis == 0) a.x += sgn;
      else if (axis == 1) a.y += sgn;
      else a.z += sgn;
      return a;
    };
    auto stops = [&](const C3& a) {
      if (!inside(a)) return true;
      const uint8_t k = code(a);
      return cellKind(k).obstacle || (patrol && k == CELL_CAKE);
    };
    if (!inside(c)) return;
    lane_[cellId(c)] = 1;
    if (axis < 0) return;
    for (int sgn : {-1, 1})
      for (C3 a = step(c, sgn); !stops(a); a = step(a, sgn)) lane_[cellId(a)] = 1;
  }
  void buildLanes() {
    lane_.assign(cellCount_, 0);
    const EnemyTable& e = w_.enemyTable;
    for (int i = 0; i < e.count; ++i)
      markLine(cellAt(e.x[i], e.y[i] + 30, e.z[i]), e.vx[i] != 0 ? 0 : 2, true);
    const Enemy2Table& d = w_.enemy2Table;
    for (int i = 0; i < d.count; ++i)
      markLine(cellAt(d.x[i], d.y[i], d.z[i]), d.vx[i] != 0 ? 0 : d.vy[i] != 0 ? 1 : d.vz[i] != 0 ? 2 : -1, false);
    // An enemy that never moves: its cell is never stood in.
    for (int i = 0; i < d.count; ++i) {
      if (d.vx[i] != 0 || d.vy[i] != 0 || d.vz[i] != 0) continue;
      const C3 c = cellAt(d.x[i], d.y[i], d.z[i]);
      if (inside(c)) lane_[cellId(c)] = 2;
    }
  }


  // Lands in column (x, z) falling from layer y: the first cell to stand in.
  bool landing(int x, int y, int z, C3& at) const {
    for (int yy = y; yy >= 1; --yy) {
      const C3 c{x, yy, z};
      if (solid(c)) return false;
      if (standable(c)) {
        at = c;
        return true;
      }
    }
    return false;
  }

  void edges(int u, std::vector<std::pair<Move, double>>& out) const {
    static const int DX[4] = {1, -1, 0, 0}, DZ[4] = {0, 0, 1, -1};
    if (u >= cellCount_) {
      // On a moving block: ride along the track, or step off.
      int t = 0;
      while (t + 1 < static_cast<int>(tracks_.size()) && rideBase_[t + 1] <= u - cellCount_) ++t;
      const int p = u - cellCount_ - rideBase_[t];
      const Track& tr = tracks_[t];
      const double perCell = 200.0 / tr.speed;
      for (int dp : {-1, 1}) {
        const int q = p + dp;
        if (q < 0 || q >= static_cast<int>(tr.cells.size())) continue;
        const C3 rc{tr.cells[q].x, tr.cells[q].y + 1, tr.cells[q].z};
        if (solid(rc)) continue;
        add(out, M_RIDE, rc, perCell, t, q);
      }
      const C3 r{tr.cells[p].x, tr.cells[p].y + 1, tr.cells[p].z};
      // Over to another moving block where the two pass side by side.
      for (std::size_t t2 = 0; t2 < tracks_.size(); ++t2) {
        if (static_cast<int>(t2) == t) continue;
        for (std::size_t q = 0; q < tracks_[t2].cells.size(); ++q) {
          const C3& c2 = tracks_[t2].cells[q];
          if (c2.y + 1 != r.y || std::abs(c2.x - r.x) + std::abs(c2.z - r.z) > 1) continue;
          add(out, M_BOARD, C3{c2.x, c2.y + 1, c2.z}, tracks_[t2].period / 2.0 + 60, static_cast<int>(t2), static_cast<int>(q));
        }
      }
      for (int d = 0; d < 4; ++d) {
        C3 n{r.x + DX[d], r.y, r.z + DZ[d]};
        if (standable(n)) add(out, M_ALIGHT, n, 50);
        else if (!solid(n) && landing(n.x, n.y, n.z, n)) add(out, M_ALIGHT, n, 60);
      }
      return;
    }
    const C3 c = cellOf(u);
    for (int d = 0; d < 4; ++d) {
      const C3 n{c.x + DX[d], c.y, c.z + DZ[d]};
      if (!inside(n)) continue;
      if (standable(n)) {
        add(out, M_WALK, n, 40);
      } else if (!solid(n)) {
        C3 at;
        if (landing(n.x, n.y, n.z, at)) add(out, M_DROP, at, 50 + 5 * (c.y - at.y));
      }
      // Jump up one to three layers: the column stood in must be open up to
      // the layer of the landing (a ceiling just above it still lets the head
      // clear the top before it bumps).
      for (int h = 1; h <= 3; ++h) {
        bool ok = true;
        for (int k = 1; k <= h && ok; ++k) ok = freeAbove(C3{c.x, c.y + k, c.z});
        if (!ok) break;
        const C3 t{n.x, c.y + h, n.z};
        if (!standable(t)) continue;
        add(out, M_JUMPUP, t, 70 + 20 * h + (h == 3 ? 60 : 0));
      }
    }
    // Leap: to any cell up to four cells away in a straight line, one layer
    // up to three down, over open air all the way.
    const bool headroom = freeAbove(C3{c.x, c.y + 1, c.z}) && freeAbove(C3{c.x, c.y + 2, c.z});
    for (int dz = -4; dz <= 4 && headroom; ++dz)
      for (int dx = -4; dx <= 4; ++dx) {
        const int d2 = dx * dx + dz * dz;
        if (d2 < 4 || d2 > 17) continue;
        const double dist = std::sqrt(static_cast<double>(d2));
        for (int dy = 1; dy >= -3; --dy) {
          const C3 t{c.x + dx, c.y + dy, c.z + dz};
          if (!standable(t)) continue;
          bool open = true;
          const int n = static_cast<int>(dist * 4);
          for (int i = 1; i < n && open; ++i) {
            const int mx = c.x + static_cast<int>(std::lround(dx * double(i) / n)), mz = c.z + static_cast<int>(std::lround(dz * double(i) / n));
            if ((mx == t.x && mz == t.z) || (mx == c.x && mz == c.z)) continue;
            for (int yy = std::min(c.y, t.y); yy <= c.y + 2 && open; ++yy) open = !solid(C3{mx, yy, mz});
          }
          for (int yy = t.y + 1; yy <= c.y + 2 && open; ++yy) open = freeAbove(C3{t.x, yy, t.z});
          if (open) add(out, M_LEAP, t, 100 + 40 * dist + (dy > 0 ? 40 * dist : 0));
          break;
        }
      }
    // Board a moving block that passes beside this cell, at the same level.
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
      const Track& tr = tracks_[t];
      for (std::size_t p = 0; p < tr.cells.size(); ++p) {
        const C3 r{tr.cells[p].x, tr.cells[p].y + 1, tr.cells[p].z};
        if (std::abs(r.y - c.y) > 1 || std::abs(r.x - c.x) + std::abs(r.z - c.z) != 1 || solid(r)) continue;
        if (r.y > c.y && !(freeAbove(C3{c.x, c.y + 1, c.z}) && freeAbove(C3{c.x, c.y + 2, c.z}) && freeAbove(C3{r.x, r.y + 1, r.z})))
          continue;
        add(out, M_BOARD, r, tr.period / 2.0 + 60, static_cast<int>(t), static_cast<int>(p));
      }
    }
  }

  const World& w_;
  int sx_, sy_, sz_, cellCount_;
  int rideCount_ = 0;
  std::vector<int> rideBase_;
  std::vector<Track> tracks_;
  std::vector<std::pair<C3, int>> closedKeyblock_;
  std::vector<uint8_t> lane_;
};

// ---------------------------------------------------------------- goals

enum GoalKind { G_CAKE, G_CLOCK, G_KEY, G_SWITCH, G_ZONE, G_KEYBLOCK };
struct Goal {
  GoalKind kind;
  int index;     // in its table (cakes, clocks, keys, key blocks)
  int node;      // where to stand
  bool hop;      // jump there to reach it
  double cost;
  C3 push{0, 0, 0};   // a key block: the cell to walk into from `node`
};

bool goalDone(const World& w, const Goal& g, int switchBefore, int timerBefore) {
  switch (g.kind) {
    case G_CAKE: return w.cakeTable.active[g.index] == 0;
    case G_CLOCK: return w.clockTable.active[g.index] == 0;
    case G_KEY: return w.keyTable.kind[g.index] < 1;
    case G_SWITCH: return w.switchState == 2 && switchBefore != 2;
    case G_ZONE: return w.switchTimer > timerBefore + 30;
    case G_KEYBLOCK: return w.keyblockTable.kind[g.index] < 1;
  }
  return false;
}


std::vector<Goal> findGoals(const World& w, const Graph& gr, const std::vector<double>& cost) {
  std::vector<Goal> goals;
  auto itemGoal = [&](GoalKind kind, int index, const C3& c) {
    for (int dy = 0; dy >= -2; --dy) {
      const C3 s{c.x, c.y + dy, c.z};
      if (!gr.inside(s) || !gr.standable(s)) continue;
      const int node = gr.cellId(s);
      if (cost[node] < 1e17) goals.push_back({kind, index, node, dy != 0, cost[node] + (dy != 0 ? 60 : 0)});
      return;
    }
  };
  for (int i = 0; i < w.cakeTable.count; ++i)
    if (w.cakeTable.active[i]) itemGoal(G_CAKE, i, cellAt(w.cakeTable.x[i], w.cakeTable.y[i] + 90, w.cakeTable.z[i]));
  for (int i = 0; i < w.clockTable.count; ++i)
    if (w.clockTable.active[i]) itemGoal(G_CLOCK, i, cellAt(w.clockTable.x[i], w.clockTable.y[i], w.clockTable.z[i]));
  bool lockedBlocks = false;
  for (int i = 0; i < w.keyblockTable.count; ++i) lockedBlocks |= w.keyblockTable.kind[i] >= 1;
  if (lockedBlocks)
    for (int i = 0; i < w.keyTable.count; ++i)
      if (w.keyTable.kind[i] >= 1) itemGoal(G_KEY, i, cellAt(w.keyTable.x[i], w.keyTable.y[i], w.keyTable.z[i]));
  return goals;
}

// Key blocks to open with a key in hand: from a cell beside one on its
// layer, walking into it, or from above, standing on it. Blocks that open
// onto a cell the plan cannot reach now come first; the rest only when
// nothing else is left to try.
std::vector<Goal> keyblockGoals(const World& w, const Graph& gr, const std::vector<double>& cost, bool onlyUseful) {
  std::vector<Goal> goals;
  const KeyblockTable& t = w.keyblockTable;
  auto reachable = [&](const C3& c) { return gr.inside(c) && gr.standable(c) && cost[gr.cellId(c)] < 1e17; };
  static const int DX[4] = {1, -1, 0, 0}, DZ[4] = {0, 0, 1, -1};
  for (int i = 0; i < t.count; ++i) {
    if (t.kind[i] < 1 || t.kind[i] > 4 || w.keyCount[t.kind[i] - 1] == 0) continue;
    const C3 b = cellAt(t.x[i], t.y[i], t.z[i]);
    // What lies past it: a cell to stand in that cannot be reached now.
    bool useful = false;
    for (int d = 0; d < 4 && !useful; ++d)
      for (int dy = -1; dy <= 1 && !useful; ++dy) {
        const C3 n{b.x + DX[d], b.y + dy, b.z + DZ[d]};
        useful = gr.inside(n) && gr.standable(n) && !reachable(n);
      }
    for (int dy = -3; dy <= -1 && !useful; ++dy) {
      const C3 n{b.x, b.y + dy, b.z};
      useful = gr.inside(n) && gr.standable(n) && !reachable(n);
    }
    if (onlyUseful != useful) continue;
    Goal best{G_KEYBLOCK, i, -1, false, 1e18, b};
    for (int d = 0; d < 4; ++d) {
      const C3 n{b.x + DX[d], b.y, b.z + DZ[d]};
      if (reachable(n) && cost[gr.cellId(n)] < best.cost) best.node = gr.cellId(n), best.cost = cost[gr.cellId(n)];
    }
    const C3 top{b.x, b.y + 1, b.z};
    if (gr.inside(top) && !gr.solid(top)) {
      // Standing on it needs it to bear the player, which it will not with
      // the key in hand: the plan reaches it from beside, a layer up.
      for (int d = 0; d < 4; ++d) {
        const C3 n{b.x + DX[d], b.y + 1, b.z + DZ[d]};
        if (reachable(n) && cost[gr.cellId(n)] + 40 < best.cost) best.node = gr.cellId(n), best.cost = cost[gr.cellId(n)] + 40;
      }
    }
    if (best.node >= 0) goals.push_back(best);
  }
  std::sort(goals.begin(), goals.end(), [](const Goal& a, const Goal& b) { return a.cost < b.cost; });
  if (goals.size() > 3) goals.resize(3);
  return goals;
}

std::vector<Goal> switchGoals(const World& w, const Graph& gr, const std::vector<double>& cost) {
  std::vector<Goal> goals;
  if (w.switchState != 1) return goals;
  for (int y = 1; y <= w.sizeY; ++y)
    for (int z = 1; z <= w.sizeZ; ++z)
      for (int x = 1; x <= w.sizeX; ++x) {
        const uint8_t k = w.cellGrid[cellIndex(x, y, z)];
        if (k == CELL_SWITCH && w.switchTimer > 60) {
          const C3 s{x, y + 1, z};
          if (gr.standable(s) && cost[gr.cellId(s)] < 1e17) goals.push_back({G_SWITCH, 0, gr.cellId(s), false, cost[gr.cellId(s)]});
        }
        if (k >= CELL_TIMER_ZONE_FIRST && k <= CELL_TIMER_ZONE_LAST && (k - 47) * 60 > w.switchTimer + 30) {
          for (int dy : {0, 1}) {
            const C3 s{x, y + dy, z};
            if (gr.inside(s) && gr.standable(s) && cost[gr.cellId(s)] < 1e17)
              goals.push_back({G_ZONE, 0, gr.cellId(s), false, cost[gr.cellId(s)]});
          }
        }
      }
  std::sort(goals.begin(), goals.end(), [](const Goal& a, const Goal& b) { return a.cost < b.cost; });
  return goals;
}

// ---------------------------------------------------------------- running a leg

struct Leg {
  std::vector<Move> moves;
  Goal goal;
  double cost;
  std::size_t hold = 0;   // the move before which the leg's wait is spent
  int fromTrack = -1;     // the moving block ridden at the start
};

// Walks the moves until the goal is reached. Returns true when it is.
constexpr double LEADS[3] = {12, 25, 40};
// The player walks at 5.2 a frame at most: a faster block is boarded from the edge.
constexpr double FASTER_THAN_WALKING = 5.2;

// How far moving block b is from cell c, and whether it is coming toward it.
double blockDistance(const MoveblockTable& mb, int b, const C3& c, bool& coming) {
  const double dx = cellWX(c.x) - mb.x[b], dy = 200.0 * c.y - mb.y[b], dz = cellWZ(c.z) - mb.z[b];
  coming = dx * mb.vx[b] + dy * mb.vy[b] + dz * mb.vz[b] > 0;
  return std::fabs(dx) + std::fabs(dy) + std::fabs(dz);
}

bool runLeg(Run& run, const Leg& leg, const Graph& gr, int budget, int wait, int lead) {
  const std::vector<Track>& tracks = gr.tracks();
  World& w = run.w();
  const int switchBefore = w.switchState, timerBefore = w.switchTimer;
  std::size_t i = 0;
  int phase = 0, used = 0, inMove = 0;
  double sx = w.player.posX, sz = w.player.posZ;   // where the current move began
  bool hopped = false;
  while (used < budget) {
    if (w.stageCleared || goalDone(w, leg.goal, switchBefore, timerBefore)) return true;
    if (run.lost()) return false;
    uint32_t keys = 0;
    const PlayerState& p = w.player;
    const int layer = static_cast<int>(std::lround((p.posY + 30) / 200.0));
    if (i == leg.hold && wait > 0) {
      // Stand where the way reaches an enemy's lane until it has passed.
      const C3 at = i == 0 ? C3{(int)std::lround(-sx / 200.0), 0, (int)std::lround(sz / 200.0)} : leg.moves[i - 1].to;
      walkToward(p, cellWX(at.x), cellWZ(at.z), 40, true, keys);
      --wait;
      if (i == 0) keys = 0;
    } else if (i >= leg.moves.size() && leg.goal.kind == G_KEYBLOCK) {
      // Beside the block (or a layer up): into it until it opens.
      const C3& b = leg.goal.push;
      walkToward(p, cellWX(b.x), cellWZ(b.z), 10, false, keys);
      if (++inMove > 150) return false;
    } else if (i >= leg.moves.size()) {
      // At the goal's cell: a goal overhead needs a jump in place.
      if (!leg.goal.hop || hopped) {
        const C3 at = leg.moves.empty() ? C3{0, 0, 0} : leg.moves.back().to;
        if (!leg.moves.empty()) walkToward(p, cellWX(at.x), cellWZ(at.z), 20, true, keys);
        if (p.airborne == 0 && inMove > 90) return false;
      } else if (canJump(p, run.prevZ())) {
        keys = SIM_KEY_Z;
        hopped = true;
      }
      ++inMove;
    } else {
      const Move& m = leg.moves[i];
      const double tx = cellWX(m.to.x), tz = cellWZ(m.to.z);
      const bool last = i + 1 == leg.moves.size();
      bool done = false;
      switch (m.kind) {
        case M_WALK:
        case M_DROP: {
          // Straight on past the cells in between where the way is open.
          if (m.kind == M_WALK && p.airborne == 0) {
            std::size_t j = i;
            const std::size_t limit = wait > 0 && i < leg.hold ? leg.hold - 1 : leg.moves.size() - 1;
            while (j < limit && leg.moves[j + 1].kind == M_WALK && leg.moves[j + 1].to.y == m.to.y &&
                   gr.straight(p.posX, p.posZ, leg.moves[j + 1].to))
              ++j;
            if (j != i) {
              i = j;
              continue;
            }
          }
          // Items are taken on contact: no need to stop for them.
          const bool stopHere = (last && leg.goal.hop) || (!last && leg.moves[i + 1].kind != M_WALK && leg.moves[i + 1].kind != M_DROP) ||
                                (last && (leg.goal.kind == G_SWITCH || leg.goal.kind == G_ZONE));
          const bool there = walkToward(p, tx, tz, stopHere ? 50 : last ? 30 : 90, stopHere, keys);
          done = there && p.airborne == 0 && layer == m.to.y;
          if (there && !done) walkToward(p, tx, tz, 20, true, keys);
          if (!there && p.airborne == 0 && layer < m.to.y - 0) return false;
          break;
        }
        case M_JUMPUP: {
          if (phase == 0) {
            walkToward(p, tx, tz, 30, true, keys);
            const double err = std::fabs(wrapAngle(headingTo(p, tx, tz) - p.yaw));
            if (err < 0.35 && canJump(p, run.prevZ())) {
              keys |= SIM_KEY_Z;
              phase = 1;
            }
          } else {
            const bool there = walkToward(p, tx, tz, 50, true, keys);
            if (p.airborne == 0 && layer == m.to.y && there) done = true;
            if (p.airborne == 0 && layer < m.to.y && inMove > 12) {
              if (++phase > 3) return false;   // fell back: try again, twice
              phase = 0;
            }
          }
          break;
        }
        case M_LEAP: {
          const double dirX = tx - sx, dirZ = tz - sz;
          const double len = std::sqrt(dirX * dirX + dirZ * dirZ);
          if (phase == 0) {
            // Stand on the near cell's centre facing the far one.
            const C3 from = i == 0 ? C3{(int)std::lround(-sx / 200.0), 0, (int)std::lround(sz / 200.0)} : leg.moves[i - 1].to;
            if (walkToward(p, cellWX(from.x), cellWZ(from.z), 25, true, keys)) phase = 1;
            sx = cellWX(from.x), sz = cellWZ(from.z);
          } else if (phase == 1) {
            if (faceToward(p, headingTo(p, tx, tz), 0.004, keys)) phase = 2;
          } else if (phase == 2) {
            keys = steerToward(p, headingTo(p, tx, tz)) | SIM_KEY_UP;
            const double along = ((p.posX - sx) * dirX + (p.posZ - sz) * dirZ) / len;
            if (along > 75 && canJump(p, run.prevZ())) {
              keys |= SIM_KEY_Z;
              phase = 3;
            }
            if (p.airborne && p.velY < -1) return false;
          } else {
            const bool there = walkToward(p, tx, tz, 60, true, keys);
            if (p.airborne == 0 && inMove > 5) {
              if (layer != m.to.y) return false;
              done = there;
            }
          }
          break;
        }
        case M_BOARD: {
          const Track& tr = tracks[m.track];
          const int b = tr.block;
          const C3 bc = tr.cells[m.pos];
          const MoveblockTable& mb = w.moveblockTable;
          const bool riding = std::fabs(p.posY - (mb.y[b] + 165)) < 1 && std::fabs(p.posX - mb.x[b]) < 150 && std::fabs(p.posZ - mb.z[b]) < 150;
          const int ridden = i == 0 ? leg.fromTrack
                             : (leg.moves[i - 1].kind == M_RIDE || leg.moves[i - 1].kind == M_BOARD) ? leg.moves[i - 1].track : -1;
          if (phase == 0 && ridden >= 0) {
            // Riding: stay on, and step over when the other block is alongside.
            const int cb = tracks[ridden].block;
            walkToward(p, mb.x[cb], mb.z[cb], 30, true, keys);
            const double gap = std::fabs(mb.x[cb] - mb.x[b]) + std::fabs(mb.z[cb] - mb.z[b]);
            if (std::fabs(mb.y[cb] - mb.y[b]) < 30 && gap < 120 + 20 * LEADS[lead] / 12) phase = 1;
            if (inMove > 2 * (tr.period + tracks[ridden].period) + 60) return false;
          } else if (phase == 0) {
            // Wait beside the track (where the previous move ended) for the block.
            const C3 from = i == 0 ? C3{(int)std::lround(-sx / 200.0), 0, (int)std::lround(sz / 200.0)} : leg.moves[i - 1].to;
            bool coming;
            const double d = blockDistance(mb, b, bc, coming);
            const double fx = cellWX(from.x), fz = cellWZ(from.z);
            const double ex = cellWX(bc.x) - fx, ez = cellWZ(bc.z) - fz, el = std::hypot(ex, ez);
            if (tr.speed > FASTER_THAN_WALKING && m.to.y == layer && el > 1) {
              // A block faster than a walk: wait at the very edge, facing it,
              // so that one short step is all it takes once it is there.
              if (walkToward(p, fx + ex / el * 90, fz + ez / el * 90, 8, true, keys)) {
                keys = 0;
                faceToward(p, headingTo(p, cellWX(bc.x), cellWZ(bc.z)), 0.004, keys);
              }
              if (d < 30 || (coming && d < LEADS[lead] * tr.speed)) phase = 1;
            } else {
              walkToward(p, fx, fz, 40, true, keys);
              // Step out as it comes: sooner the faster it is (lead 0..2 are tried).
              if (d < 30 || (coming && d < 40 + LEADS[lead] * tr.speed)) phase = 1;
            }
            if (inMove > tr.period + 60) return false;
          } else {
            bool coming;
            const double d = blockDistance(mb, b, bc, coming);
            if (d > 100 && !riding) walkToward(p, cellWX(bc.x), cellWZ(bc.z), 60, true, keys);
            else walkToward(p, mb.x[b], mb.z[b], 60, true, keys);
            // A block that passes a layer up is jumped onto.
            if (phase == 1 && m.to.y > layer && canJump(p, run.prevZ())) {
              keys |= SIM_KEY_Z;
              phase = 2;
            }
            if (riding) done = true;
            if (inMove > tr.period + 260) return false;
          }
          break;
        }
        case M_RIDE: {
          const Track& tr = tracks[m.track];
          const int b = tr.block;
          const C3 bc = tr.cells[m.pos];
          const MoveblockTable& mb = w.moveblockTable;
          // Kept near the middle, and turned already toward where the ride
          // is left: a turn taken at the end is a turn the block goes back on.
          std::size_t j = i;
          while (j < leg.moves.size() && leg.moves[j].kind == M_RIDE) ++j;
          if (walkToward(p, mb.x[b], mb.z[b], 30, true, keys) && j < leg.moves.size() && leg.moves[j].kind == M_ALIGHT) {
            keys = 0;
            faceToward(p, headingTo(p, cellWX(leg.moves[j].to.x), cellWZ(leg.moves[j].to.z)), 0.004, keys);
          }
          bool coming;
          const double d = blockDistance(mb, b, bc, coming);
          // Stepping off takes a while: leave a little before a fast block is there.
          const bool off = i + 1 < leg.moves.size() && leg.moves[i + 1].kind == M_ALIGHT;
          if (d < tr.speed + 1 || (off && coming && d < tr.speed * LEADS[lead] * 0.5)) done = true;
          if (inMove > 2 * tr.period + 60) return false;
          break;
        }
        case M_ALIGHT: {
          const bool stopHere = last || (leg.moves[i + 1].kind != M_WALK && leg.moves[i + 1].kind != M_DROP);
          const bool there = walkToward(p, tx, tz, stopHere ? 50 : 90, stopHere, keys);
          done = there && p.airborne == 0 && layer == m.to.y;
          if (inMove > 240) return false;
          break;
        }
      }
      if (done) {
        sx = p.posX, sz = p.posZ;
        ++i;
        phase = 0;
        inMove = 0;
        continue;   // the next move chooses this frame's keys
      }
      ++inMove;
    }
    if ((keys & SIM_KEY_Z) && run.prevZ()) keys &= ~SIM_KEY_Z;
    run.frame(keys);
    ++used;
  }
  return false;
}

Leg legTo(const Graph& gr, int from, const Goal& g, const std::vector<int>& prev, const std::vector<Move>& via,
          const std::vector<double>& cost) {
  Leg leg{{}, g, cost[g.node]};
  if (from >= static_cast<int>(gr.nodeCount()) - gr.rideNodes()) leg.fromTrack = gr.trackOf(from);
  for (int v = g.node; v != from && v >= 0; v = prev[v]) leg.moves.push_back(via[v]);
  std::reverse(leg.moves.begin(), leg.moves.end());
  while (leg.hold < leg.moves.size() && !gr.lane(leg.moves[leg.hold].to)) ++leg.hold;
  if (leg.hold == leg.moves.size()) leg.hold = 0;
  return leg;
}

bool verbose() {
  static const bool v = std::getenv("POMPORO_SOLVE_VERBOSE") != nullptr;
  return v;
}

// The cakes not eaten: how many, and where the first few are (a line to
// read, however many there are).
constexpr int CAKES_NAMED = 5;
std::string cakesLeft(const World& w) {
  std::string s;
  int left = 0;
  for (int i = 0; i < w.cakeTable.count; ++i) {
    if (!w.cakeTable.active[i]) continue;
    if (++left > CAKES_NAMED) continue;
    const C3 c = cellAt(w.cakeTable.x[i], w.cakeTable.y[i] + 90, w.cakeTable.z[i]);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s(%d, %d, %d)", s.empty() ? "" : " ", c.x, c.y, c.z);
    s += buf;
  }
  if (left > CAKES_NAMED) s += " ...";
  return std::to_string(left) + (left == 1 ? " cake" : " cakes") + " not reached: " + s;
}

bool kitReady() {
  static int state = 0;
  if (state == 0) {
    kitTestSetRunMode(KitRunMode::Logic);
    state = kitInit() == -1 ? -1 : 1;
  }
  return state == 1;
}

// What the search has found so far.
struct Search {
  std::function<double()> elapsed;
  double seconds;
  std::set<std::string> seen;   // states already searched from
  Run best;                     // the clear, or the run that ate the most cakes
  int bestCakes;
  std::string bestWhy;
  size_t memoryCap = 0;         // bytes resident at most
  std::string stopped;          // the bound that ended the search, if one did
  // True when the search must stop: out of time or over its memory.
  bool over() {
    if (!stopped.empty()) return true;
    char text[64];
    if (elapsed() > seconds) {
      std::snprintf(text, sizeof text, "out of search time (%g s)", seconds);
      stopped = text;
    } else if (memoryCap > 0 && residentBytes() > memoryCap) {
      std::snprintf(text, sizeof text, "out of search memory (%zu MB)", memoryCap >> 20);
      stopped = text;
    }
    return !stopped.empty();
  }
  // The process's resident memory, from /proc (0 where there is none).
  static size_t residentBytes() {
    size_t pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%zu %zu", &pages, &resident) != 2) resident = 0;
      std::fclose(f);
    }
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  }
};

// A state is the cell stood in, what has been taken and the switch.
std::string stateKey(const World& w, int node) {
  std::string k = std::to_string(node) + ":" + std::to_string(w.switchState) + ":" + std::to_string(w.switchTimer / 60) + ":";
  for (int i = 0; i < w.cakeTable.count; ++i) k += w.cakeTable.active[i] ? '1' : '0';
  for (int i = 0; i < w.clockTable.count; ++i) k += w.clockTable.active[i] ? '1' : '0';
  for (int i = 0; i < w.keyTable.count; ++i) k += w.keyTable.kind[i] >= 1 ? '1' : '0';
  for (int i = 0; i < w.keyblockTable.count; ++i) k += w.keyblockTable.kind[i] >= 1 ? '1' : '0';
  return k;
}

// Depth first over the goals in reach, nearest first: each goal is reached by
// the first wait (and, onto moving blocks, the first lead) that works; when
// nothing works further on, the next goal is tried instead.
bool searchFrom(Search& s, const Run& run) {
  if (run.w().stageCleared) {
    s.best = run;
    return true;
  }
  if (run.w().cakesEaten > s.bestCakes) {
    s.bestCakes = run.w().cakesEaten;
    s.best = run;
  }
  if (s.over()) return false;
  const Graph gr(run.w());
  const int from = gr.playerNode();
  if (from < 0) {
    if (s.bestWhy.empty()) s.bestWhy = "the player stands nowhere the plan knows";
    return false;
  }
  if (!s.seen.insert(stateKey(run.w(), from)).second) return false;
  std::vector<double> cost;
  std::vector<int> prev;
  std::vector<Move> via;
  gr.plan(from, cost, prev, via);
  std::vector<Goal> goals = findGoals(run.w(), gr, cost);
  std::sort(goals.begin(), goals.end(), [](const Goal& a, const Goal& b) { return a.cost < b.cost; });
  if (goals.size() > 3) goals.resize(3);
  for (const Goal& g : keyblockGoals(run.w(), gr, cost, true)) goals.push_back(g);
  if (goals.empty()) goals = keyblockGoals(run.w(), gr, cost, false);
  for (const Goal& g : switchGoals(run.w(), gr, cost)) {
    if (goals.size() >= 5) break;
    goals.push_back(g);
  }
  if (verbose()) {
    const C3 at = gr.cellOf(from);
    std::fprintf(stderr, "plan from (%d, %d, %d): %zu goals\n", at.x, at.y, at.z, goals.size());
  }
  if (goals.empty()) {
    if (run.w().cakesEaten >= s.bestCakes) s.bestWhy = "no cake left can be reached";
    return false;
  }
  for (const Goal& g : goals) {
    const Leg leg = legTo(gr, from, g, prev, via, cost);
    const int budget = static_cast<int>(leg.cost * 2.5) + 400;
    bool rides = false;
    for (const Move& m : leg.moves) rides |= m.kind == M_BOARD;
    for (int tryNo = 0; tryNo < 31 * (rides ? 3 : 1); ++tryNo) {
      const int lead = rides ? tryNo % 3 : 0;
      const int step = rides ? tryNo / 3 : tryNo;
      const int wait = step <= 6 ? step * 10 : 60 + (step - 6) * 20;
      if (s.over()) return false;
      Run attempt(run);
      bool ok = runLeg(attempt, leg, gr, budget + wait, wait, lead) && !attempt.lost();
      // A goal taken in the air: land before the next plan.
      for (int k = 0; ok && attempt.w().player.airborne && !attempt.w().stageCleared && k < 240; ++k) attempt.frame(0);
      ok = ok && !attempt.lost();
      if (verbose()) {
        const C3 to = gr.cellOf(g.node < gr.nodeCount() ? g.node : 0);
        std::fprintf(stderr, "frame %zu: goal %d #%d at (%d, %d, %d), %zu moves, wait %d: %s at (%.2f, %.2f, %.2f) frame %zu\n",
                     run.keys.size(), static_cast<int>(g.kind), g.index, to.x, to.y, to.z, leg.moves.size(), wait,
                     ok ? "reached" : attempt.w().missState == MISS_CAUGHT ? "caught" : attempt.w().missState == MISS_FELL ? "fell" : "failed",
                     -attempt.w().player.posX / 200.0, (attempt.w().player.posY + 30) / 200.0, attempt.w().player.posZ / 200.0,
                     attempt.keys.size());
      }
      // Out of time on the way: starting later only comes later still.
      if (!ok && attempt.w().timeUp != 0) break;
      if (!ok) continue;
      if (searchFrom(s, attempt)) return true;
      break;   // the next goal, rather than a later start for this one
    }
  }
  if (run.w().cakesEaten >= s.bestCakes && s.bestWhy.empty()) s.bestWhy = "no way found to the cakes in reach";
  return false;
}

}  // namespace

SolveResult solveStageFile(const std::string& path, double seconds, size_t memoryMb) {
  // The search is timed by the wall clock, so that the one who waits for it
  // (the editor's check, a person at a prompt) waits no longer than asked.
  const auto t0 = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  SolveResult r;
  if (!kitReady()) {
    r.why = "the kit could not start";
    return r;
  }
  std::vector<uint8_t> bytes;
  const UserFileResult file = readUserFile(path, USER_FILE_STAGE_CAP, bytes);
  if (!file.ok()) {
    r.why = userFileMessage(path, file, USER_FILE_STAGE_CAP);
    return r;
  }
  const bool read = bytes.size() >= 4;
  const int32_t layout = read && std::memcmp(bytes.data(), "PMP0", 4) == 0 ? STAGE_LAYOUT_CUSTOM : STAGE_LAYOUT_MAP;
  Run run;
  resetGameState(*run.g);
  if (!startSimStage(*run.g, path.c_str(), layout)) {
    r.why = path + ": the stage cannot be loaded";
    return r;
  }
  while (!run.w().started && run.keys.size() < 2000) run.frame(0);
  const std::size_t introFrames = run.keys.size();
  r.cakes = run.w().cakeTable.count;
  if (r.cakes == 0) {
    r.why = "the stage has no cake";
    return r;
  }

  Search search{elapsed, seconds, {}, run, 0, "", memoryMb << 20, ""};
  search.best = run;
  searchFrom(search, run);
  run = search.best;
  const std::string lastWhy = !search.stopped.empty() ? search.stopped
                              : search.bestWhy.empty() ? "no way found to the cakes in reach" : search.bestWhy;

  r.cakesEaten = run.w().cakesEaten;
  r.searchSeconds = elapsed();
  if (!run.w().stageCleared) {
    r.why = lastWhy + "; " + cakesLeft(run.w());
    return r;
  }
  // Proof: the keys replayed from a fresh start clear the stage in the same
  // frame. The replay of the run is taken from this proof, as pomporo-sim
  // --record-replay would take it.
  Run check;
  resetGameState(*check.g);
  startSimStage(*check.g, path.c_str(), layout);
  const Session& cs = check.g->session;
  const uint8_t latches[4] = {static_cast<uint8_t>(cs.jumpLatch), static_cast<uint8_t>(cs.cameraLatch),
                              static_cast<uint8_t>(cs.pauseLatch), static_cast<uint8_t>(cs.quitLatch)};
  check.keepMasks = true;
  for (uint32_t k : run.keys) check.frame(k);
  if (!check.w().stageCleared) {
    r.why = "the run did not replay to a clear";
    return r;
  }
  {
    const auto replay = std::make_unique<Replay>();
    replayBegin(*replay, stageHashOf(check.w()), latches);
    for (uint32_t m : check.masks) replayAppend(*replay, m);
    replay->tickBase = 0;
    replay->clearFrames = check.clockFrames;
    if (!replay->overflowed) encodeReplay(*replay, r.replay);
  }
  r.cleared = true;
  r.keys = run.keys;
  r.clearFrame = static_cast<int>(run.keys.size()) - 1;
  r.playSeconds = (run.keys.size() - introFrames) / 60.0;
  r.searchSeconds = elapsed();
  return r;
}

std::string solveKeyFileText(const SolveResult& r) {
  std::string out = "# Written by pomporo-stage solve; cleared in frame " + std::to_string(r.clearFrame) + ".\n";
  uint32_t held = 0;
  for (std::size_t f = 0; f < r.keys.size(); ++f) {
    if (r.keys[f] == held) continue;
    held = r.keys[f];
    out += std::to_string(f);
    if (held == 0) out += " -";
    for (int k = 0; k < SIM_KEY_COUNT; ++k)
      if (held & (1u << k)) out += std::string(" ") + simKeyNames()[k];
    out += "\n";
  }
  // S on the clear screen leaves the stage, which ends a replay there.
  out += std::to_string(r.keys.size()) + " s\n";
  return out;
}
