// Visiting only the grid cells that can still act on one object, in the grid
// order (layer j outermost, then k, then i) that the whole-grid sweeps use.
//
// Every per-cell test of the collision and bounce rules is a strict range
// around the cell's centre, so a cell whose centre lies farther than the reach
// from the object's current position on some axis can do nothing, whatever the
// object's velocity or state. Visiting the remaining cells in grid order, and
// starting over from the new position (past the last visited cell) whenever a
// visit moves the object, gives exactly the result of visiting every cell.
#pragma once

#include <cmath>
#include <cstdint>

#include "stage/world.h"

namespace nearcells {

// The cells c (clipped to 1..size) whose centre c*scale may lie strictly
// within `reach` of v: c*scale in (v - reach, v + reach). The bounds are
// taken in double and widened by a millionth of a cell against rounding, so
// no cell that can pass the exact test is left out; a cell on the bound is
// included and fails the visit's own strict test. Non-finite v matches nothing.
inline bool axisRange(float v, float scale, float reach, int size, int& lo, int& hi) {
  const double dv = static_cast<double>(v);
  if (!std::isfinite(dv) || size < 1) return false;
  double a = (dv - reach) / scale;
  double b = (dv + reach) / scale;
  if (a > b) {
    const double t = a;
    a = b;
    b = t;
  }
  constexpr double SLACK = 1e-6;
  const double first = std::floor(a - SLACK) + 1.0;
  const double last = std::ceil(b + SLACK) - 1.0;
  if (last < 1.0 || first > static_cast<double>(size) || first > last) return false;
  lo = first < 1.0 ? 1 : static_cast<int>(first);
  hi = last > static_cast<double>(size) ? size : static_cast<int>(last);
  return lo <= hi;
}

// Order of a cell in the grid sweep.
inline int64_t orderKey(int i, int j, int k) {
  return (static_cast<int64_t>(j) * GRID_NZ + k) * GRID_NX + i;
}

// Visits, in grid order, every stage cell that can still catch the point
// (*px, *py, *pz) within (rx, ry, rz) of the cell's centre (-200i, 200j, 200k).
// visit(i, j, k) runs the literal per-cell rule and may move the point; the
// search then goes on from the new position after the last visited cell.
template <class Visit>
inline void visitNear(const World& w, const float* px, const float* py, const float* pz, float rx, float ry,
                      float rz, Visit&& visit) {
  int64_t cursor = -1;
  for (;;) {
    const float x = *px, y = *py, z = *pz;
    int i0, i1, j0, j1, k0, k1;
    if (!axisRange(x, -200.0f, rx, w.sizeX, i0, i1) || !axisRange(y, 200.0f, ry, w.sizeY, j0, j1) ||
        !axisRange(z, 200.0f, rz, w.sizeZ, k0, k1))
      return;
    bool moved = false;
    for (int j = j0; j <= j1 && !moved; ++j) {
      for (int k = k0; k <= k1 && !moved; ++k) {
        for (int i = i0; i <= i1; ++i) {
          const int64_t key = orderKey(i, j, k);
          if (key <= cursor) continue;
          cursor = key;
          visit(i, j, k);
          // A NaN position also counts as moved; the next round then finds
          // no cell, as no strict test can hold for it.
          if (*px != x || *py != y || *pz != z) {
            moved = true;
            break;
          }
        }
      }
    }
    if (!moved) return;
  }
}

}  // namespace nearcells
