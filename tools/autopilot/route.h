// Routes of the autopilot: what a player does to clear a stage, written as a
// list of steps in grid terms. A route is cut into segments; before each one
// the autopilot may stand and wait, which is how it finds the moment to pass
// an enemy or to catch a moving block.
//
//   # comment
//   seg [wait MAX] [step N]   a new segment; waits of 0, N, 2N .. MAX frames are tried
//   go X Z [tol T] [y Y]      walk to cell (X, Z) and stop there (T in units); with y, the
//                             player must then stand in layer Y
//   via X Z [r R] [y Y]       walk toward the point without stopping; passed within R units
//   jump                      Z for one frame, as soon as the player stands
//   hop X Z [y Y]             face the point, jump, and land on it
//   wait N                    N frames without a key
//   until COND                no key until COND holds
//   board K [DX DZ]           walk onto moving block K (its centre, offset in cells)
//   ride K [DX DZ] until COND stay on moving block K until COND holds
//   face X Z                  turn on the spot toward the point
//   keys KEY... N             hold exactly these keys for N frames
//
// X and Z are grid cells, decimals allowed (cell x runs toward world -X).
// COND is `SUBJECT FIELD OP VALUE [and ...]`: SUBJECT is `player`, `move K`,
// `enemy K`, `enemy2 K` or `switch`; FIELD x, y, z in cells, vx, vy, vz in
// units per frame (vx along grid x), `air` (player), `state` and `timer` (switch); OP is one of
// < > <= >= =.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class StepKind { Go, Via, Jump, Wait, Until, Board, Ride, Face, Keys };

struct Condition {
  enum Subject { Player, Move, Enemy, Enemy2, Switch } subject = Player;
  int index = 0;
  std::string field;
  std::string op;
  double value = 0;
};

struct Step {
  StepKind kind = StepKind::Wait;
  int line = 0;
  double x = 0, z = 0;        // grid cell (go, via, face) or offset (board, ride)
  double tolerance = 0;       // units (go, via)
  int layer = 0;              // go, via: the layer to end in (0: any)
  int block = 0;              // moving block (board, ride)
  int frames = 0;             // wait, keys
  uint32_t keys = 0;          // keys
  std::vector<Condition> until;
};

struct Segment {
  int line = 0;
  int maxWait = 240;
  int waitStep = 10;
  std::vector<Step> steps;
};

// Parses a route; false with "LINE: message" in `error`.
bool parseRoute(const std::string& text, std::vector<Segment>& out, std::string& error);
