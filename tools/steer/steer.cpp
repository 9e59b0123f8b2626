// The steering controller; see steer.h.
#include "steer.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double PI = 3.14159265358979323846;
}  // namespace

double wrapAngle(double a) {
  while (a > PI) a -= 2 * PI;
  while (a <= -PI) a += 2 * PI;
  return a;
}

double headingTo(const PlayerState& p, double x, double z) { return std::atan2(x - p.posX, z - p.posZ); }

uint32_t steerToward(const PlayerState& p, double target) {
  // The turn already under way still adds about ten times the current rate, so it is subtracted
  // first; e.g. an error of 0.1 with yawRate 0.01 gives 0, so no key is pressed. Errors within
  // 0.0225 also press no key.
  const double err = wrapAngle(target - p.yaw) - 10.0 * p.yawRate;
  if (err > 0.0225) return SIM_KEY_RIGHT;
  if (err < -0.0225) return SIM_KEY_LEFT;
  return 0;
}

bool walkToward(const PlayerState& p, double tx, double tz, double tolerance, bool stop, uint32_t& keys) {
  const double dx = tx - p.posX, dz = tz - p.posZ;
  const double dist = std::sqrt(dx * dx + dz * dz);
  const double speed = p.speed;
  // When stopping, arrival also needs speed below 0.35; `keys` is left untouched on arrival.
  if (stop ? (dist < tolerance && std::fabs(speed) < 0.35) : dist < tolerance) return true;
  const double toward = std::atan2(dx, dz);
  double err = wrapAngle(toward - p.yaw);
  // Close by and behind: step back rather than turn round.
  const bool backward = stop && dist < 120 && std::fabs(err) > 2.0;
  const double aim = backward ? wrapAngle(toward + PI) : toward;
  err = wrapAngle(aim - p.yaw);
  keys = steerToward(p, aim);
  const uint32_t forward = backward ? SIM_KEY_DOWN : SIM_KEY_UP;
  const uint32_t brake = backward ? SIM_KEY_UP : SIM_KEY_DOWN;
  const double ahead = backward ? -speed : speed;   // speed toward the point
  // `along` is the distance projected onto the current heading.
  const double along = dist * std::cos(err);
  if (!stop) {
    if (std::fabs(err) < (ahead < 1.0 ? 0.3 : 0.6)) keys |= forward;
    else if (ahead > 2.0 && std::fabs(err) > 1.2) keys |= brake;
    return false;
  }
  if (std::fabs(err) < (std::fabs(ahead) < 1.0 ? 0.25 : 0.5)) {
    // Letting go stops from speed s in about 19 s units.
    const double coast = 19.0 * std::max(0.0, ahead);
    // Keep walking while farther than the estimated coasting distance; e.g. ahead 2 and tolerance
    // 10 give 41.06 + 4 = 45.06. Brake once `along` drops below 0.6 × 38 = 22.8.
    if (along > 19.0 * (std::max(0.0, ahead) + 0.275) * 0.95 + 0.4 * tolerance) keys |= forward;
    else if (along < coast * 0.6) keys |= brake;
  } else if (std::fabs(ahead) > 1.0) {
    // Badly aimed and still moving: press against the motion.
    keys |= ahead > 0 ? brake : forward;
  }
  return false;
}

bool faceToward(const PlayerState& p, double target, double rateTolerance, uint32_t& keys) {
  keys = steerToward(p, target);
  return std::fabs(wrapAngle(target - p.yaw)) < 0.03 && std::fabs(p.yawRate) < rateTolerance;
}

// `airborne` must be exactly zero.
bool canJump(const PlayerState& p, bool jumpHeldBefore) { return p.airborne == 0 && !jumpHeldBefore; }
