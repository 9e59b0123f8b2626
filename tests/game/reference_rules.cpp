// The literal sweeps: see reference_rules.h.
#include "game/reference_rules.h"

#include <cmath>
#include <cstdint>

#include "assets/catalogue.h"
#include "platform/kit.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/world.h"

namespace {

// The world and session being stepped, for the duration of one call.
World* W = nullptr;
// Set only by referenceUpdateRules. referenceCollidePlayerWithBlocks sets only W, so S keeps
// whatever the last rules call left in it.
Session* S = nullptr;

// The squares are summed in float. Only the root is taken in double and then narrowed back to
// float.
float fdist(float dx, float dy, float dz) {
  return (float)std::sqrt((double)(dx * dx + dy * dy + dz * dz));
}

// The cell codes that turn a patrolling enemy and bounce the movers in refBounce: 2, 3, 16 to 19,
// 24, 25 and 33.
bool obstacle(int code) {
  return code == 2 || code == 3 || (code >= 16 && code <= 19) || code == 24 || code == 25 ||
         code == 33;
}

// ---------------------------------------------------------------- face clamps

void refTop(int i, int j, int k) {
  // Landing on the top face of cell (i,j,k). It needs the player to be falling faster than 0.02. X
  // must lie within 180 of the cell centre at -200*i, Z within 180 of 200*k, and Y in the band
  // just under 200*j+170. Example: for j=2 the band is 550 to 570, and the player is snapped to
  // 570.
  if ((double)W->player.velY < -0.02 && -180 - 200 * i < W->player.posX && W->player.posX < 180 - 200 * i &&
      200 * j + 150 < W->player.posY && W->player.posY < 200 * j + 170 && 200 * k - 180 < W->player.posZ &&
      W->player.posZ < 200 * k + 180) {
    W->player.posY = 200 * j + 170;
    W->player.velY = 0;
    W->player.airborne = 0;
  }
}
// Head bump. It needs the player to be rising faster than 0.02 with Y in the band 200*j-170 to
// 200*j-150. Example: for j=3 the band is 430 to 450. The player is set to 430 with velY -5, so
// the jump turns into a fall.
void refBottom(int i, int j, int k) {
  if ((double)W->player.velY > 0.02 && -180 - 200 * i < W->player.posX && W->player.posX < 180 - 200 * i &&
      200 * j - 170 < W->player.posY && W->player.posY < 200 * j - 150 && 200 * k - 180 < W->player.posZ &&
      W->player.posZ < 200 * k + 180) {
    W->player.posY = 200 * j - 170;
    W->player.velY = -5.0f;
    W->player.airborne = 1;
  }
}
// Stops walking along +Z into the cell's -Z face. This tests walkVZ, not the vertical speed. A
// player in the 20-unit band 200*k-180 to 200*k-160 is pushed back to 200*k-180.
void refMinusZ(int i, int j, int k) {
  if ((double)W->player.walkVZ > 0.02 && -180 - 200 * i < W->player.posX && W->player.posX < 180 - 200 * i &&
      200 * j - 170 < W->player.posY && W->player.posY < 200 * j + 170 && 200 * k - 180 < W->player.posZ &&
      W->player.posZ < 200 * k - 160)
    W->player.posZ = 200 * k - 180;
}
// The mirror of refMinusZ for walking along -Z into the +Z face, at 200*k+180.
void refPlusZ(int i, int j, int k) {
  if ((double)W->player.walkVZ < -0.02 && -180 - 200 * i < W->player.posX && W->player.posX < 180 - 200 * i &&
      200 * j - 170 < W->player.posY && W->player.posY < 200 * j + 170 && 200 * k + 160 < W->player.posZ &&
      W->player.posZ < 200 * k + 180)
    W->player.posZ = 200 * k + 180;
}
// X runs negated, because cell i is centred at -200*i. A player walking toward -X inside the band
// 160-200*i to 180-200*i is pushed to 180-200*i. Example: for i=1 the band is -40 to -20, and the
// player is set to -20.
void refPlusX(int i, int j, int k) {
  if ((double)W->player.walkVX < -0.02 && 160 - 200 * i < W->player.posX && W->player.posX < 180 - 200 * i &&
      200 * j - 170 < W->player.posY && W->player.posY < 200 * j + 170 && 200 * k - 180 < W->player.posZ &&
      W->player.posZ < 200 * k + 180)
    W->player.posX = 180 - 200 * i;
}
// The mirror of refPlusX for walking toward +X. For i=1 the band is -380 to -360, and the player
// is set to -380.
void refMinusX(int i, int j, int k) {
  if ((double)W->player.walkVX > 0.02 && -180 - 200 * i < W->player.posX && W->player.posX < -160 - 200 * i &&
      200 * j - 170 < W->player.posY && W->player.posY < 200 * j + 170 && 200 * k - 180 < W->player.posZ &&
      W->player.posZ < 200 * k + 180)
    W->player.posX = -180 - 200 * i;
}

// ---------------------------------------------------------------- shared movers

void refBounce(float& x, float& y, float& z, float& vx, float& vy, float& vz) {
  // Sweeps every cell. Each obstacle cell whose box, 200 either way around its centre, holds the
  // point sets every moving axis to the box edge on the side it came from. It then reverses all
  // three velocities, not just the one that hit. Neighbouring boxes overlap, so a later cell in
  // the same sweep can reverse the velocities back.
  for (int j = 1; j <= W->sizeY; j++)
    for (int k = 1; k <= W->sizeZ; k++)
      for (int i = 1; i <= W->sizeX; i++) {
        if (!obstacle(W->cellGrid[cellIndex(i, j, k)])) continue;
        if (-200 - 200 * i < x && x < 200 - 200 * i && 200 * j - 200 < y && y < 200 * j + 200 &&
            200 * k - 200 < z && z < 200 * k + 200) {
          // An axis with zero velocity keeps its position.
          if (vx > 0) x = -200 - 200 * i;
          if (vx < 0) x = 200 - 200 * i;
          if (vy > 0) y = 200 * j - 200;
          if (vy < 0) y = 200 * j + 200;
          if (vz > 0) z = 200 * k - 200;
          if (vz < 0) z = 200 * k + 200;
          vx = -vx;
          vy = -vy;
          vz = -vz;
        }
      }
}

// Reverses the velocity on each axis whose position lies outside the stage: X outside [-200*sizeX,
// -200], Y and Z outside [200, 200*size]. The position itself is not moved, so a mover that stays
// outside flips every frame. Example: with sizeX=6, vx flips while x < -1200.
void refBounds(float x, float y, float z, float& vx, float& vy, float& vz) {
  if (x < -200 * W->sizeX) vx = -vx;
  if ((double)x > -200.0) vx = -vx;
  if (z < 200) vz = -vz;
  if (z > 200 * W->sizeZ) vz = -vz;
  if (y < 200) vy = -vy;
  if (y > 200 * W->sizeY) vy = -vy;
}

// Turns an odd moving phase into the even turning phase after it. Phases 1, 3, 5 and 7 turn for
// 100 frames, and 9, 11, 13 and 15 for 50. A phase that is already turning is left alone, so
// several hits in one frame start one turn.
void refTurnBack(int e) {
  int& ph = W->enemyTable.phase[e];
  if (ph == 1 || ph == 3 || ph == 5 || ph == 7) {
    ph += 1;
    W->enemyTable.turnTimer[e] = 100;
  } else if (ph == 9 || ph == 11 || ph == 13 || ph == 15) {
    ph += 1;
    W->enemyTable.turnTimer[e] = 50;
  }
}

// ---------------------------------------------------------------- sections

void refCakes() {
  for (int n = 0; n < W->cakeTable.count; n++) {
    if (W->cakeTable.active[n] != 1) continue;
    // Only active cakes spin.
    W->cakeTable.spin[n] += 0.03f;
    // The catch box is 150 either way in X and Z and 100 in Y, with the comparison done in double.
    if ((double)W->cakeTable.x[n] - 150 < (double)W->player.posX && (double)W->player.posX < (double)W->cakeTable.x[n] + 150 &&
        (double)W->cakeTable.y[n] - 100 < (double)W->player.posY && (double)W->player.posY < (double)W->cakeTable.y[n] + 100 &&
        (double)W->cakeTable.z[n] - 150 < (double)W->player.posZ && (double)W->player.posZ < (double)W->cakeTable.z[n] + 150) {
      W->cakeTable.active[n] = 0;
      playSound(assets.sndEat, PLAY_BACK);
      S->slotCakes[S->saveSlot] += 1;
      W->cakesEaten += 1;
      // The stage clears when the eaten count reaches the table's count. The break leaves the rest
      // of the table unvisited this frame.
      if (W->cakesEaten >= W->cakeTable.count) {
        W->stageCleared = CLEAR_DONE;
        playSound(assets.sndStageclear, PLAY_BACK);
        // Progress rises only in story play and only while it is 24 or less, so it stops at 25.
        // Example: 23 becomes 24, and 25 stays 25.
        if (W->playSource == SOURCE_STORY && S->slotProgress[S->saveSlot] <= 24) S->slotProgress[S->saveSlot] += 1;
        // The slot write is left out: the comparisons run without save files.
        break;
      }
    }
  }
}

void refEnemies() {
  EnemyTable& t = W->enemyTable;
  for (int e = 0; e < t.count; e++) {
    int ph = t.phase[e];
    // Odd phases 1 to 15 move the enemy by its velocity. Any obstacle cell within 150 of the new
    // position then turns it back.
    if (ph >= 1 && ph <= 15 && ph % 2 == 1) {
      t.x[e] += t.vx[e];
      t.y[e] += t.vy[e];
      t.z[e] += t.vz[e];
      for (int j = 1; j <= W->sizeY; j++)
        for (int k = 1; k <= W->sizeZ; k++)
          for (int i = 1; i <= W->sizeX; i++)
            if (obstacle(W->cellGrid[cellIndex(i, j, k)]) && -150 - 200 * i < t.x[e] &&
                t.x[e] < 150 - 200 * i && 200 * j - 150 < t.y[e] && t.y[e] < 200 * j + 150 &&
                200 * k - 150 < t.z[e] && t.z[e] < 200 * k + 150)
              refTurnBack(e);
    }
    // The phase is read again, so an enemy turned back above already takes its first turning step
    // in the same frame.
    ph = t.phase[e];
    // Even phases 2 to 16 turn while Y still moves. The heading changes by 0.03141593 per frame
    // for phases 2 to 8 and by 0.06283186 for 10 to 16. 100 frames of the first and 50 of the
    // second both add up to 3.141593.
    if (ph >= 2 && ph <= 16 && ph % 2 == 0) {
      t.y[e] += t.vy[e];
      switch (ph) {
        case 2: t.heading[e] += 0.03141593f; break;
        case 4: t.heading[e] -= 0.03141593f; break;
        case 6: t.heading[e] += 0.03141593f; break;
        case 8: t.heading[e] -= 0.03141593f; break;
        case 10: t.heading[e] += 0.06283186f; break;
        case 12: t.heading[e] -= 0.06283186f; break;
        case 14: t.heading[e] += 0.06283186f; break;
        case 16: t.heading[e] -= 0.06283186f; break;
      }
      t.turnTimer[e] -= 1;
      // When the turn timer runs out, the enemy enters the opposite moving phase with the velocity
      // reversed. Phases 2 and 4 swap on X at speed 4, 6 and 8 on Z, and 10 to 16 do the same at
      // speed 8.
      if (t.turnTimer[e] <= 0) {
        switch (ph) {
          case 2: t.phase[e] = 3; t.vx[e] = -4; break;
          case 4: t.phase[e] = 1; t.vx[e] = 4; break;
          case 6: t.phase[e] = 7; t.vz[e] = -4; break;
          case 8: t.phase[e] = 5; t.vz[e] = 4; break;
          case 10: t.phase[e] = 11; t.vx[e] = -8; break;
          case 12: t.phase[e] = 9; t.vx[e] = 8; break;
          case 14: t.phase[e] = 15; t.vz[e] = -8; break;
          case 16: t.phase[e] = 13; t.vz[e] = 8; break;
        }
      }
    }
    // A phase below 1 skips contact, gravity, pushing and the wall clamps.
    if (t.phase[e] < 1) continue;

    float d = fdist(t.x[e] - W->player.posX, t.y[e] - W->player.posY, t.z[e] - W->player.posZ);
    // A catch within 100 sets phase 17. That phase is 1 or more, so the caught enemy still falls
    // and gets pushed, but it no longer moves or turns.
    if ((double)d < 100.0) {
      W->missState = MISS_CAUGHT;
      t.phase[e] = 17;
      playSound(assets.sndGameover, PLAY_BACK);
    }

    // Gravity of 0.2 per frame, with vertical speed clamped to -18..18.
    t.vy[e] -= 0.2f;
    if (t.vy[e] < -18) t.vy[e] = -18;
    else if (t.vy[e] > 18) t.vy[e] = 18;

    // m runs over every enemy, e included. An enemy with the same ordinal, which covers e itself
    // at distance 0, is skipped. The push is half the overlap of 144 and is applied only when it
    // lies between 0 and 10. With the outer d < 140 test that means d between 124 and 140.
    // Example: d = 130 gives p = 7.
    for (int m = 0; m < t.count; m++) {
      float dx = t.x[e] - t.x[m], dy = t.y[e] - t.y[m], dz = t.z[e] - t.z[m];
      d = fdist(dx, dy, dz);
      if (d < 140 && t.ordinal[e] != t.ordinal[m]) {
        float p = (144 - d) * 0.5f;
        if (0 <= p && p <= 10) {
          // Only X and Z are pushed. Both enemies are turned back.
          t.x[e] += p * dx / d;
          t.z[e] += p * dz / d;
          t.x[m] -= p * dx / d;
          t.z[m] -= p * dz / d;
          refTurnBack(m);
          refTurnBack(e);
        }
      }
    }

    // The same push against active cakes: d below 160, p = (168-d)/2, so d between 148 and 160.
    // Only the enemy moves.
    for (int c = 0; c < W->cakeTable.count; c++) {
      float dx = t.x[e] - W->cakeTable.x[c], dy = t.y[e] - W->cakeTable.y[c], dz = t.z[e] - W->cakeTable.z[c];
      d = fdist(dx, dy, dz);
      if (d < 160 && W->cakeTable.active[c] == 1) {
        float p = (168 - d) * 0.5f;
        if (0 <= p && p <= 10) {
          t.x[e] += p * dx / d;
          t.z[e] += p * dz / d;
          refTurnBack(e);
        }
      }
    }

    // Wall clamps against solid cells, chosen by travel direction. Phases 1 and 9 stop at the low
    // X face and 3 and 11 at the high one. Phases 5 and 13 stop at the low Z face and 7 and 15 at
    // the high one. The side bands use 160 in Y, not the 170 used for the player.
    for (int j = 1; j <= W->sizeY; j++)
      for (int k = 1; k <= W->sizeZ; k++)
        for (int i = 1; i <= W->sizeX; i++) {
          if (W->solidGrid[cellIndex(i, j, k)] != 1) continue;
          if ((t.phase[e] == 1 || t.phase[e] == 9) && -180 - 200 * i < t.x[e] &&
              t.x[e] < -160 - 200 * i && 200 * j - 160 < t.y[e] && t.y[e] < 200 * j + 160 &&
              200 * k - 180 < t.z[e] && t.z[e] < 200 * k + 180) {
            t.x[e] = -180 - 200 * i;
            refTurnBack(e);
          }
          if ((t.phase[e] == 3 || t.phase[e] == 11) && 160 - 200 * i < t.x[e] &&
              t.x[e] < 180 - 200 * i && 200 * j - 160 < t.y[e] && t.y[e] < 200 * j + 160 &&
              200 * k - 180 < t.z[e] && t.z[e] < 200 * k + 180) {
            t.x[e] = 180 - 200 * i;
            refTurnBack(e);
          }
          if ((t.phase[e] == 5 || t.phase[e] == 13) && -180 - 200 * i < t.x[e] &&
              t.x[e] < 180 - 200 * i && 200 * j - 160 < t.y[e] && t.y[e] < 200 * j + 160 &&
              200 * k - 180 < t.z[e] && t.z[e] < 200 * k - 160) {
            t.z[e] = 200 * k - 180;
            refTurnBack(e);
          }
          if ((t.phase[e] == 7 || t.phase[e] == 15) && -180 - 200 * i < t.x[e] &&
              t.x[e] < 180 - 200 * i && 200 * j - 160 < t.y[e] && t.y[e] < 200 * j + 160 &&
              200 * k + 160 < t.z[e] && t.z[e] < 200 * k + 180) {
            t.z[e] = 200 * k + 180;
            refTurnBack(e);
          }
          // A falling enemy in the band 150 to 170 above a solid cell's centre lands on 200*j+170
          // and stops falling.
          if ((double)t.vy[e] < -0.02 && -180 - 200 * i < t.x[e] && t.x[e] < 180 - 200 * i &&
              200 * j + 150 < t.y[e] && t.y[e] < 200 * j + 170 && 200 * k - 180 < t.z[e] &&
              t.z[e] < 200 * k + 180) {
            t.y[e] = 200 * j + 170;
            t.vy[e] = 0;
          }
        }
  }
}

// Measures the player's distance from the switch centre in X and Z only. The push is half the gap
// below 160 and is applied only when it lies between 0 and 10, so d between 140 and 160, with Y
// above the base and below the top plus 20. Example: d = 150 moves the player 5 outward and cuts
// speed by a tenth.
void refRing(float sx, float sy, float sz, float T) {
  float dx = W->player.posX - sx, dz = W->player.posZ - sz;
  float d = (float)std::sqrt((double)(dx * dx + dz * dz));
  float p = (160 - d) * 0.5f;
  if (0 <= p && p <= 10 && sy < W->player.posY && W->player.posY < T + 20) {
    W->player.speed *= 0.9f;
    W->player.posX += dx / d * p;
    W->player.posZ += dz / d * p;
  }
}

void refSwitches() {
  for (int n = 0; n < W->switchTable.count; n++) {
    float sx = W->switchTable.x[n], sy = W->switchTable.y[n], sz = W->switchTable.z[n];
    // T is the switch's current top height, sy plus the shared switchTop.
    float T = sy + W->switchTop;
    // A landing in state 1 presses the switch. Because the state is now 2, the block below runs
    // for this same switch at once, so the landing and the ring push each run twice in that frame.
    if (W->switchState == 1) {
      if (W->player.velY < 0 && sx - 180 < W->player.posX && W->player.posX < sx + 180 && T - 20 < W->player.posY &&
          W->player.posY < T + 20 && sz - 180 < W->player.posZ && W->player.posZ < sz + 180) {
        W->player.velY = 0;
        W->player.posY = T;
        W->player.airborne = 0;
        W->switchState = 2;
        playSound(assets.sndSwitch, PLAY_BACK);
      }
      refRing(sx, sy, sz, T);
    }
    // While pressed, the top still holds a landing player, without a sound.
    if (W->switchState == 2) {
      if (W->player.velY < 0 && sx - 180 < W->player.posX && W->player.posX < sx + 180 && T - 20 < W->player.posY &&
          W->player.posY < T + 20 && sz - 180 < W->player.posZ && W->player.posZ < sz + 180) {
        W->player.velY = 0;
        W->player.airborne = 0;
        W->player.posY = T;
      }
      refRing(sx, sy, sz, T);
    }
  }
  // After every switch is handled, state 2 lowers the top by 2.5 to 80 and flattens the squash to
  // 0.2. From 200, reaching 80 takes 48 frames. The count sound plays whenever the timer is a
  // multiple of 60, and at 0 or below the state returns to 1.
  if (W->switchState == 2) {
    W->switchSquash -= 0.05f;
    W->switchTop -= 2.5f;
    if ((double)W->switchSquash < 0.2) W->switchSquash = 0.2f;
    if (W->switchTop < 80) W->switchTop = 80;
    W->switchTimer -= 1;
    if (W->switchTimer % 60 == 0) playSound(assets.sndSwitchcount, PLAY_BACK);
    if (W->switchTimer <= 0) W->switchState = 1;
  }
  // State 1, including a switch released just above, raises the top back to 200 and the squash to
  // 1.0.
  if (W->switchState == 1) {
    W->switchSquash += 0.05f;
    W->switchTop += 2.5f;
    if (W->switchSquash > 1.0f) W->switchSquash = 1.0f;
    if ((double)W->switchTop > 200.0) W->switchTop = 200;
  }
}

void refMoveblocks() {
  MoveblockTable& t = W->moveblockTable;
  for (int n = 0; n < t.count; n++) {
    if (t.active[n] != 1) continue;
    // The block bounces off obstacle cells at its old position, then moves, then flips at the
    // stage bounds using its new position. All the player contacts below use the moved position.
    refBounce(t.x[n], t.y[n], t.z[n], t.vx[n], t.vy[n], t.vz[n]);
    t.x[n] += t.vx[n];
    t.y[n] += t.vy[n];
    t.z[n] += t.vz[n];
    refBounds(t.x[n], t.y[n], t.z[n], t.vx[n], t.vy[n], t.vz[n]);
    float bx = t.x[n], by = t.y[n], bz = t.z[n];
    if (bx - 180 < W->player.posX && W->player.posX < bx + 180 && by - 170 < W->player.posY && W->player.posY < by - 140 &&
        bz - 180 < W->player.posZ && W->player.posZ < bz + 180) {
      W->player.posY = by - 170;
      W->player.velY = -5.0f;
      W->player.airborne = 1;
    }
    if (bx - 180 < W->player.posX && W->player.posX < bx + 180 && by + 140 < W->player.posY && W->player.posY < by + 170 &&
        bz - 180 < W->player.posZ && W->player.posZ < bz + 180) {
      // A player in the top band is placed at by+165 and takes on the block's X and Z velocity.
      // Since 165 is above the side bands' 160, the side clamps below leave a carried player
      // alone.
      W->player.posY = by + 165;
      W->player.carryVX = t.vx[n];
      W->player.carryVZ = t.vz[n];
      W->player.velY = -2.0f;
      W->player.airborne = 0;
    }
    if (bx - 180 < W->player.posX && W->player.posX < bx + 180 && by - 160 < W->player.posY && W->player.posY < by + 160 &&
        bz - 180 < W->player.posZ && W->player.posZ < bz - 160)
      W->player.posZ = bz - 180;
    if (bx - 180 < W->player.posX && W->player.posX < bx + 180 && by - 160 < W->player.posY && W->player.posY < by + 160 &&
        bz + 160 < W->player.posZ && W->player.posZ < bz + 180)
      W->player.posZ = bz + 180;
    if (bx + 160 < W->player.posX && W->player.posX < bx + 180 && by - 160 < W->player.posY && W->player.posY < by + 160 &&
        bz - 180 < W->player.posZ && W->player.posZ < bz + 180)
      W->player.posX = bx + 180;
    if (bx - 180 < W->player.posX && W->player.posX < bx - 160 && by - 160 < W->player.posY && W->player.posY < by + 160 &&
        bz - 180 < W->player.posZ && W->player.posZ < bz + 180)
      W->player.posX = bx - 180;
  }
}

void refDrifting() {
  Enemy2Table& t = W->enemy2Table;
  for (int n = 0; n < t.count; n++) {
    // Only phase 1 drifts. Catching sets phase 3, so a caught drifter stops for good.
    if (t.phase[n] != 1) continue;
    // The bounce is skipped while all three velocities are zero.
    if (t.vx[n] != 0 || t.vy[n] != 0 || t.vz[n] != 0)
      refBounce(t.x[n], t.y[n], t.z[n], t.vx[n], t.vy[n], t.vz[n]);
    refBounds(t.x[n], t.y[n], t.z[n], t.vx[n], t.vy[n], t.vz[n]);
    // The catch distance is 120. It is tested before the move at the end of the loop, against the
    // position the bounce may have set.
    float d = fdist(t.x[n] - W->player.posX, t.y[n] - W->player.posY, t.z[n] - W->player.posZ);
    if ((double)d < 120.0) {
      W->missState = MISS_CAUGHT;
      t.phase[n] = 3;
      playSound(assets.sndGameover, PLAY_BACK);
    }
    t.rotX[n] += 0.03f;
    // The Y spin swings back and forth with the sine of tickCount/200.
    t.rotY[n] += 0.08f * (float)std::sin((double)((float)S->tickCount / 200.0f));
    t.rotZ[n] += 0.03f;
    t.x[n] += t.vx[n];
    t.y[n] += t.vy[n];
    t.z[n] += t.vz[n];
  }
}

void refKeyblocks() {
  KeyblockTable& t = W->keyblockTable;
  for (int n = 0; n < t.count; n++) {
    // A kind of 0 or less marks a block that is open or absent.
    if (t.kind[n] < 1) continue;
    float bx = t.x[n], by = t.y[n], bz = t.z[n];
    // The face clamps mirror those of a grid cell, with 150 to 170 bands for the top and bottom
    // and 160 to 180 for the sides.
    if (bx - 180 < W->player.posX && W->player.posX < bx + 180 && by - 170 < W->player.posY && W->player.posY < by - 150 &&
        bz - 180 < W->player.posZ && W->player.posZ < bz + 180) {
      W->player.posY = by - 170;
      W->player.velY = -5.0f;
      W->player.airborne = 1;
    }
    if (bx - 180 < W->player.posX && W->player.posX < bx + 180 && by + 150 < W->player.posY && W->player.posY < by + 170 &&
        bz - 180 < W->player.posZ && W->player.posZ < bz + 180) {
      W->player.posY = by + 170;
      W->player.velY = 0;
      W->player.airborne = 0;
    }
    if (bx - 180 < W->player.posX && W->player.posX < bx + 180 && by - 170 < W->player.posY && W->player.posY < by + 170 &&
        bz - 180 < W->player.posZ && W->player.posZ < bz - 160)
      W->player.posZ = bz - 180;
    if (bx - 180 < W->player.posX && W->player.posX < bx + 180 && by - 170 < W->player.posY && W->player.posY < by + 170 &&
        bz + 160 < W->player.posZ && W->player.posZ < bz + 180)
      W->player.posZ = bz + 180;
    if (bx + 160 < W->player.posX && W->player.posX < bx + 180 && by - 170 < W->player.posY && W->player.posY < by + 170 &&
        bz - 180 < W->player.posZ && W->player.posZ < bz + 180)
      W->player.posX = bx + 180;
    if (bx - 180 < W->player.posX && W->player.posX < bx - 160 && by - 170 < W->player.posY && W->player.posY < by + 170 &&
        bz - 180 < W->player.posZ && W->player.posZ < bz + 180)
      W->player.posX = bx - 180;
    // Within 200 of the block's centre, a held key of its colour opens it. Kind n uses
    // keyCount[n-1], so only kinds 1 to 4 can open.
    if (bx - 200 < W->player.posX && W->player.posX < bx + 200 && by - 200 < W->player.posY && W->player.posY < by + 200 &&
        bz - 200 < W->player.posZ && W->player.posZ < bz + 200) {
      for (int colour = 1; colour <= 4; colour++) {
        if (t.kind[n] == colour && W->keyCount[colour - 1] > 0) {
          W->keyCount[colour - 1] -= 1;
          // Clearing the kind makes the remaining colours fail, so each block spends at most one
          // key.
          t.kind[n] = 0;
          playSound(assets.sndKey2, PLAY_BACK);
        }
      }
    }
  }
}

void refKeys() {
  KeyTable& t = W->keyTable;
  for (int n = 0; n < t.count; n++) {
    if (t.kind[n] < 1) continue;
    t.spin[n] += 0.05f;
    // A key is taken inside a box 140 either way, and its kind selects which count rises.
    if (t.x[n] - 140 < W->player.posX && W->player.posX < t.x[n] + 140 && t.y[n] - 140 < W->player.posY &&
        W->player.posY < t.y[n] + 140 && t.z[n] - 140 < W->player.posZ && W->player.posZ < t.z[n] + 140) {
      W->keyCount[t.kind[n] - 1] += 1;
      t.kind[n] = 0;
      playSound(assets.sndKey1, PLAY_BACK);
    }
  }
}

void refClocks() {
  ClockTable& t = W->clockTable;
  for (int n = 0; n < t.count; n++) {
    if (t.active[n] != 1) continue;
    t.spin[n] += 0.05f;
    if (t.x[n] - 140 < W->player.posX && W->player.posX < t.x[n] + 140 && t.y[n] - 140 < W->player.posY &&
        W->player.posY < t.y[n] + 140 && t.z[n] - 140 < W->player.posZ && W->player.posZ < t.z[n] + 140) {
      // The sum is formed in int and clamped before narrowing. Example: 32765 + 5 = 32770 is
      // stored as 32767.
      int v = W->timeLeft + 5;
      W->timeLeft = (int16_t)(v > 32767 ? 32767 : v);
      t.active[n] = 0;
      playSound(assets.sndEat, PLAY_BACK);
    }
  }
}

}  // namespace

// Two sweeps. The first applies face clamps from codes 2 and 3 on solid cells, and from code 25
// only while the switch is pressed. Each clamp is tried only on a face whose neighbour is not
// solid. The second sweep lets timer zones set the switch timer.
void referenceCollidePlayerWithBlocks(World& world) {
  W = &world;
  for (int j = 1; j <= W->sizeY; j++)
    for (int k = 1; k <= W->sizeZ; k++)
      for (int i = 1; i <= W->sizeX; i++) {
        int code = W->cellGrid[cellIndex(i, j, k)];
        int solid = W->solidGrid[cellIndex(i, j, k)];
        bool takes = ((code == 2 || code == 3) && solid == 1) ||
                     (code == 25 && W->switchState == 2 && solid == 1);
        if (!takes) continue;
        int below = W->solidGrid[cellIndex(i, j - 1, k)];
        int above = W->solidGrid[cellIndex(i, j + 1, k)];
        int mz = W->solidGrid[cellIndex(i, j, k - 1)];
        int pz = W->solidGrid[cellIndex(i, j, k + 1)];
        int lo = W->solidGrid[cellIndex(i - 1, j, k)];
        int hi = W->solidGrid[cellIndex(i + 1, j, k)];
        // The floor under a count block holds while the switch is up.
        bool topOpen = above == 0 || (W->cellGrid[cellIndex(i, j + 1, k)] == 25 && W->switchState != 2);
        // A cell closed on all six sides takes no clamp at all.
        if (!topOpen && below && mz && pz && lo && hi) continue;
        // A roofed cell, open below, walled in along X and open on a Z side, tries its Z sides
        // before the head bump. A player rising into it while walking along Z is therefore pushed
        // out sideways first. Every other cell tries top, bottom, then Z and X.
        if (above == 1 && below == 0 && lo == 1 && hi == 1 && (mz == 0 || pz == 0)) {
          if (topOpen) refTop(i, j, k);
          if (mz == 0) refMinusZ(i, j, k);
          if (pz == 0) refPlusZ(i, j, k);
          refBottom(i, j, k);
        } else {
          if (topOpen) refTop(i, j, k);
          if (below == 0) refBottom(i, j, k);
          if (mz == 0) refMinusZ(i, j, k);
          if (pz == 0) refPlusZ(i, j, k);
          if (lo == 0) refPlusX(i, j, k);
          if (hi == 0) refMinusX(i, j, k);
        }
      }
  for (int j = 1; j <= W->sizeY; j++)
    for (int k = 1; k <= W->sizeZ; k++)
      for (int i = 1; i <= W->sizeX; i++) {
        int code = W->cellGrid[cellIndex(i, j, k)];
        // Codes 48 to 79 set the timer only while the switch is up and the player is within 200 of
        // the cell's centre. The timer becomes (code-47)*60, so 48 gives 60 and 79 gives 1920. A
        // later zone in the sweep overwrites an earlier one.
        if (code >= 48 && code <= 79 && -200 - 200 * i < W->player.posX && W->player.posX < 200 - 200 * i &&
            200 * j - 200 < W->player.posY && W->player.posY < 200 * j + 200 && 200 * k - 200 < W->player.posZ &&
            W->player.posZ < 200 * k + 200 && W->switchState == 1)
          W->switchTimer = (code - 47) * 60;
      }
}

void referenceUpdateRules(World& world, Session& session) {
  W = &world;
  S = &session;
  // The order matters, because each section sees the player and tables as the earlier sections
  // left them. A catch or a clear in one section does not stop the sections after it.
  refCakes();
  refEnemies();
  refSwitches();
  refMoveblocks();
  refDrifting();
  refKeyblocks();
  refKeys();
  refClocks();
}
