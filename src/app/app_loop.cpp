// The main loop: each turn handles the window's messages, gathers the
// frame's actions, runs the frame steps that are due on a schedule of 60 a
// second (at most four before a draw, then the schedule slips), draws once
// and flips. Between turns the program sleeps until the next step is due; a
// browser would call a turn once per animation frame instead.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "editor/editor.h"
#include "platform/kit.h"

int32_t pacerStepsDue(FramePacer& p, int32_t now) {
  if (!p.started) {
    p.started = true;
    p.start = now;
    p.done = 0;
  }
  int32_t due = 0;
  while (due < MAX_CATCH_UP && p.start + (p.done + due) * 1000 / 60 <= now) ++due;
  p.done += due;
  // Still behind after the most a turn may run: the schedule starts again
  // with the last step run as if it had been due now, rather than running
  // the lost steps later.
  if (due == MAX_CATCH_UP && p.start + p.done * 1000 / 60 <= now) {
    p.start = now;
    p.done = 1;
  }
  // Whole seconds move into the start, keeping the numbers small.
  while (p.done >= 60) {
    p.start += 1000;
    p.done -= 60;
  }
  return due;
}

int32_t pacerWait(const FramePacer& p, int32_t now) {
  const int32_t wait = p.start + p.done * 1000 / 60 - now;
  return wait > 0 ? wait : 0;
}

void pacerNoteDraw(FramePacer& p, int32_t now) {
  if (p.draws == 0) p.drawsSince = now;
  if (++p.draws > 60) {
    p.fpsValue = 1000.0f / (static_cast<float>(now - p.drawsSince) / 60.0f);
    p.drawsSince = now;
    p.draws = 1;
  }
}

namespace {

constexpr int32_t FAST_EXTRA_STEPS = 12;
constexpr int32_t FAST_TURN_MS = 12;

bool fastForwarding(const GameState& g) { return g.run.watching == 1 && g.run.watchFast == 1; }

// One step and its requests carried out; false once the program ends.
bool stepOnce(App& app, Input& in) {
  const int32_t r = stepFrame(*app.game, in);
  carryOutRequests(*app.game);
  in.pointer.wheel = 0;   // the wheel's notches count once
  ++app.steps;
  if (r == STEP_FRAME) return true;
  app.result = r;
  return false;
}

}  // namespace

bool runFrame(App& app) {
  if (app.result != STEP_FRAME) return false;
  if (processMessage() != 0) {
    // Unsaved edits are not thrown away by a closing window: the editor
    // keeps a copy and asks.
    if (!editorHoldsWindowClose(*app.game)) {
      app.result = STEP_QUIT;
      return false;
    }
    cancelWindowClose();
  }
  Input in;
  const Settings& settings = app.game->session.settings;
  gatherBoundInput(in, settings.keys, settings.gamepad);
  gatherEditInput(in, settings.gamepad);
  // Keys typed into a text go to the text alone (Esc, which is no text, still counts).
  if (keyInputEditing()) {
    const uint8_t quit = in.held[ACTION_QUIT];
    std::memset(in.held, 0, sizeof in.held);
    std::memset(in.edit, 0, sizeof in.edit);
    in.held[ACTION_QUIT] = quit;
  }
  // While the options screen waits for a new key, Esc takes the wait back
  // rather than ending the program.
  if (app.game->session.options.waitingKey != 0) in.held[ACTION_QUIT] = 0;
  const int32_t turnStart = getNowCount();
  const int32_t due = pacerStepsDue(app.pacer, turnStart);
  for (int32_t i = 0; i < due; ++i)
    if (!stepOnce(app, in)) return false;
  // Fast-forward through a watched run takes more steps than are due, undrawn,
  // for as long as the turn's time allows: where drawing is slow, fewer
  // frames are drawn rather than fewer steps run.
  for (int32_t extra = 0; due > 0 && extra < FAST_EXTRA_STEPS && fastForwarding(*app.game) &&
                          getNowCount() - turnStart < FAST_TURN_MS;
       ++extra)
    if (!stepOnce(app, in)) return false;
  if (due > 0) {
    const GameState& g = *app.game;
    drawFrame(g, app.pacer.fpsValue);
    screenFlip();
    pacerNoteDraw(app.pacer, getNowCount());
    if (app.reportScenes && g.picture.kind != PICTURE_LOADING && g.picture.veiled == 0)
      std::fprintf(stderr, "scene %d\n", static_cast<int>(g.session.scene));
  }
  return true;
}

int runGame(const char* stageFile, bool edit) {
  // The program's state outlives this call where the platform runs the loop
  // after it (a web page); the loop's end gives it back.
  App* app = new App();
  if (!startGame(*app, stageFile, edit)) {
    const int code = endGame(*app);
    delete app;
    return code;
  }
  const KitMainLoop loop{
      [](void* a) { return runFrame(*static_cast<App*>(a)); },
      [](void* a) {
        const App& p = *static_cast<App*>(a);
        return static_cast<int>(pacerWait(p.pacer, getNowCount()));
      },
      [](void* a) {
        App* p = static_cast<App*>(a);
        const int code = endGame(*p);
        delete p;
        return code;
      },
      app};
  return runMainLoop(loop);
}
