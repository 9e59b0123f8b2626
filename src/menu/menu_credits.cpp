// The staff roll: twenty lines scrolling up over black, faster while Enter or
// Z is held, then the music fading out before the return to the title.
#include "assets/catalogue.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "platform/kit.h"

namespace {

constexpr int CREDIT_LINES = 20;

// Everything in this game was made by its team with its own tools: the code,
// the models, textures and stage pictures generated in code, the music and
// effects rendered by our own synthesizer.
const char* const creditLine[CREDIT_LINES] = {
    "【スタッフクレジット】",
    "プログラム : ポムポロ開発チーム",
    "ゲームデザイン : ポムポロ開発チーム",
    "音楽 : ポムポロ開発チーム（自作シンセサイザーで作曲・演奏）",
    "効果音 : ポムポロ開発チーム（すべて自作ツールで制作）",
    "【使用ソフト】",
    "【プログラム開発ソフト】",
    "Linux 上の GCC・Clang・CMake・Ninja",
    "自作ゲームキット ver.1.01（SDL2・OpenGL 使用）",
    "【画像制作】",
    "自作の画像生成ツール",
    "【モデリング】",
    "自作の3Dモデル生成ツール",
    "【マップエディタ】",
    "自作のステージ作成ツール",
    "【効果音制作】",
    "自作の効果音シンセサイザー",
    "楽しんで頂けましたか？",
    "楽しんでくれた人はうれしいです。",
    "                          by【ポムポロ開発チーム】",
};

}  // namespace

float stepCredits(Session& s, const Input& in) {
  const float shown = s.creditScroll;
  s.creditScroll -= 0.5f;
  if (in[ACTION_FASTER]) s.creditScroll -= 1.5f;
  // Once every line has left the top, the music fades over 200 frames.
  if (s.creditScroll < -1600) {
    requestVolume(s.requests, assets.bgmStaffcredit, s.creditVolume);
    s.creditVolume -= 1;
    if (s.creditVolume <= 0) {
      requestVolume(s.requests, assets.bgmStaffcredit, 0);
      requestStop(s.requests, assets.bgmStaffcredit);
      s.scene = SCENE_CREDITS_DONE;
    }
  }
  return shown;
}

void drawCredits(float firstLineY) {
  drawBox(0, 0, SCREEN_W, SCREEN_H, getColor(0, 0, 0), 1);
  for (int i = 0; i < CREDIT_LINES; ++i) {
    const int y = static_cast<int>(firstLineY + static_cast<float>(80 * i));
    drawCentred(y, creditLine[i], assets.fontSmall, white());
  }
}
