// The kit as the game's assets need it once it runs.
#include "core/archive_key.h"
#include "assets/catalogue.h"
#include "platform/kit.h"

void createGameFonts() {
  assets.fontLarge = createFont("ＭＳ ゴシック", 48, 9, FONT_TYPE_EDGE_AA, 2);
  assets.fontMedium = createFont("ＭＳ ゴシック", 36, 9, FONT_TYPE_EDGE_AA, 2);
  assets.fontSmall = createFont("ＭＳ ゴシック", 24, 9, FONT_TYPE_EDGE_AA, 2);
}

// The archive's extension and key are set before anything reads from it, and the fonts need a
// running kit, so startGame calls this after kitInit and before queuing the loads.
void setUpKitForGame() {
  setArchiveExtension(GAME_ARCHIVE_EXTENSION);
  setArchiveKey(GAME_ARCHIVE_KEY);
  setUseZBuffer3D(1);
  setWriteZBuffer3D(1);
  setUseBackCulling(1);
  setCameraNearFar(10.0f, 100000.0f);
  createGameFonts();
  setBilinearFiltering(1);
}
