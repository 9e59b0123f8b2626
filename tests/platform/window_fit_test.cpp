// The window sizes against the desktop's room, without a display: which
// scales fit, the one a saved scale gives, and the options' way through them.
#include <gtest/gtest.h>

#include "platform/kit.h"

namespace {

struct RoomCase {
  const char* desktop;
  int roomW, roomH;        // the usable area less the frame
  bool fits[3];            // scales 1, 2, 0
  int taken[3];            // the scale saved 1, 2, 0 gives
  int fitW, fitH;          // the window of scale 0
};

TEST(WindowFit, ScalesAgainstTheDesktopsRoom) {
  const RoomCase cases[] = {
      // No desktop to fit (off-screen, the browser): everything as chosen.
      {"unknown", 0, 0, {true, true, true}, {1, 2, 0}, 800, 600},
      // 1024 x 768 less a 16 x 48 frame: 2x (1600 x 1200) is off the screen.
      {"1024x768", 1008, 720, {true, false, true}, {1, 0, 0}, 960, 720},
      {"1920x1080", 1904, 1032, {true, false, true}, {1, 0, 0}, 1376, 1032},
      // A 1920 x 1200 screen with a panel: 1200 rows are not there.
      {"1920x1200 with a panel", 1904, 1122, {true, false, true}, {1, 0, 0}, 1496, 1122},
      {"2560x1440", 2544, 1392, {true, true, true}, {1, 2, 0}, 1856, 1392},
      {"exactly 2x", 1600, 1200, {true, true, true}, {1, 2, 0}, 1600, 1200},
      // Fit is no larger than 1x here: a saved 2x takes 1x.
      {"exactly 1x", 800, 600, {true, false, true}, {1, 1, 0}, 800, 600},
      // Smaller than the picture: only 1x, the smallest there is.
      {"800x600", 784, 552, {true, false, false}, {1, 1, 1}, 800, 600},
  };
  const int scales[3] = {1, 2, 0};
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(c.desktop);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(windowScaleFits(scales[i], c.roomW, c.roomH), c.fits[i]) << "scale " << scales[i];
      EXPECT_EQ(windowScaleInRoom(scales[i], c.roomW, c.roomH), c.taken[i]) << "saved " << scales[i];
      // Whatever is taken fits, where anything does.
      int w, h;
      windowScaleSize(c.taken[i], c.roomW, c.roomH, &w, &h);
      if (c.roomW >= 800 && c.roomH >= 600) {
        EXPECT_LE(w, c.roomW);
        EXPECT_LE(h, c.roomH);
      }
    }
    int w, h;
    windowScaleSize(0, c.roomW, c.roomH, &w, &h);
    EXPECT_EQ(w, c.fitW);
    EXPECT_EQ(h, c.fitH);
  }
  // A value outside the three is taken as 1x.
  EXPECT_EQ(windowScaleInRoom(7, 1008, 720), 1);
}

TEST(WindowFit, TheOptionsStepOverScalesThatDoNotFit) {
  struct Step {
    int roomW, roomH, from, dir, to;
  };
  const Step steps[] = {
      // Every scale in turn where nothing limits them: 1, 2, fit, 1.
      {0, 0, 1, +1, 2},
      {0, 0, 2, +1, 0},
      {0, 0, 0, +1, 1},
      {0, 0, 1, -1, 0},
      {0, 0, 0, -1, 2},
      // On 1024 x 768, 2x is passed over either way.
      {1008, 720, 1, +1, 0},
      {1008, 720, 0, +1, 1},
      {1008, 720, 1, -1, 0},
      {1008, 720, 0, -1, 1},
      // A saved 2x shows as fit; one step on from there.
      {1008, 720, 2, +1, 1},
      {1008, 720, 2, -1, 1},
      // With nothing but 1x there is nowhere to go.
      {784, 552, 1, +1, 1},
      {784, 552, 2, -1, 1},
  };
  for (const Step& s : steps)
    EXPECT_EQ(nextWindowScale(s.from, s.dir, s.roomW, s.roomH), s.to)
        << "room " << s.roomW << "x" << s.roomH << " from " << s.from << " dir " << s.dir;
}

}  // namespace
