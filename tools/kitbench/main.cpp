// Measures the kit off-screen at 800 x 600: each frame clears, draws 20 000
// textured triangles from one vertex buffer with depth and culling on, 50
// textured sprites with transparency and 200 strings in the game's outlined
// font (all cached after the first frame), and flips. The loads are added
// one at a time; for each stage it prints the median and 90th percentile
// wall-clock milliseconds per frame and the process's CPU milliseconds per
// frame (the machine may be shared, so wall time can include waiting).
// It also times measuring string widths, as a menu that centres its texts
// does every frame: the first measure of each text and the repeats.
//
//   pomporo-kitbench [frames]      (default 300; runs with SDL's off-screen driver)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_testing.h"

namespace {
// An uncompressed A8R8G8B8 DDS image: a soft disc on a checker.
std::vector<uint8_t> makeDds(int size) {
  std::vector<uint8_t> b(128, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'D'; b[1] = 'D'; b[2] = 'S'; b[3] = ' ';
  put(4, 124);
  put(8, 0x100f);
  put(12, static_cast<uint32_t>(size));
  put(16, static_cast<uint32_t>(size));
  put(76, 32);
  put(80, 0x41);
  put(88, 32);
  put(92, 0xff0000);
  put(96, 0xff00);
  put(100, 0xff);
  put(104, 0xff000000);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      double dx = x - size / 2.0, dy = y - size / 2.0;
      bool inside = dx * dx + dy * dy < size * size / 4.0;
      uint8_t c = ((x / 8 + y / 8) & 1) ? 230 : 120;
      b.push_back(c);                            // blue
      b.push_back(static_cast<uint8_t>(255 - c));  // green
      b.push_back(200);                          // red
      b.push_back(inside ? 255 : 0);             // alpha
    }
  return b;
}

// CPU time of the whole process (all threads, the GL rasteriser's included).
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

KitVertex vertex(float x, float y, float z, float u, float v) {
  KitVertex k{};
  k.pos[0] = x; k.pos[1] = y; k.pos[2] = z;
  k.norm[2] = -1;
  k.dif[0] = k.dif[1] = k.dif[2] = k.dif[3] = 255;
  k.u = u; k.v = v;
  return k;
}
}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::string dir = "/tmp/pomporo-kitbench-" + std::to_string(getpid());
  std::string tex = dir + ".dds";
  {
    std::vector<uint8_t> dds = makeDds(64);
    std::ofstream(tex, std::ios::binary).write(reinterpret_cast<const char*>(dds.data()),
                                               static_cast<std::streamsize>(dds.size()));
  }
  kitTestSetRunMode(KitRunMode::Offscreen);
  if (kitInit() != 0) {
    std::fprintf(stderr, "kitbench: the kit did not start\n");
    return 1;
  }
  int graph = loadGraph(tex.c_str());
  std::remove(tex.c_str());
  int font = createFont("ＭＳ ゴシック", 24, 9, FONT_TYPE_EDGE_AA, 2);
  if (graph == -1 || font == -1) {
    std::fprintf(stderr, "kitbench: texture or font failed\n");
    kitEnd();
    return 1;
  }
  setBilinearFiltering(1);
  setUseZBuffer3D(1);
  setWriteZBuffer3D(1);
  setUseBackCulling(1);
  setCameraNearFar(10, 100000);
  setCameraPositionAndAngle(0, 0, 0, 0, 0, 0);
  setLightDirection(0, 0, 1);
  setMaterial({{1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.75f, 0.75f, 0.75f, 0}, 0});

  // 10 000 small quads facing the camera in a 100 x 100 grid that fills the
  // view once, as a stage's faces roughly do.
  std::vector<KitVertex> tris;
  const float halfW = 769.8f, halfH = 577.4f, z = 1000.0f;
  for (int row = 0; row < 100; row++) {
    for (int col = 0; col < 100; col++) {
      float x0 = -halfW + col * (2 * halfW / 100), y1 = halfH - row * (2 * halfH / 100);
      float x1 = x0 + 0.9f * (2 * halfW / 100), y0 = y1 - 0.9f * (2 * halfH / 100);
      KitVertex a = vertex(x0, y1, z, 0, 0), b = vertex(x1, y1, z, 1, 0);
      KitVertex c = vertex(x0, y0, z, 0, 1), d = vertex(x1, y0, z, 1, 1);
      tris.insert(tris.end(), {a, b, c, d, c, b});
    }
  }
  int vb = createVertexBuffer(static_cast<int>(tris.size()), VERTEX_TYPE_PLAIN);
  setVertexBufferData(0, tris.data(), static_cast<int>(tris.size()), vb);

  // Each stage adds one kind of load, so that the cost of each shows.
  struct Stage {
    const char* name;
    bool triangles, sprites, strings;
  };
  const Stage stages[] = {
      {"clear + flip only", false, false, false},
      {"+ 20000 textured triangles", true, false, false},
      {"+ 50 textured sprites", true, true, false},
      {"+ 200 cached strings (the full frame)", true, true, true},
  };
  std::printf("kitbench: %d frames per stage, off-screen at 800 x 600 (%zu triangles)\n", frames, tris.size() / 3);
  std::printf("  %-40s %12s %12s %12s\n", "stage", "median ms", "p90 ms", "CPU ms");
  for (const Stage& st : stages) {
    std::vector<double> ms;
    double cpuStart = 0;
    for (int f = 0; f < frames + 1; f++) {
      auto t0 = std::chrono::steady_clock::now();
      clearDrawScreen();
      if (st.triangles) drawVertexBuffer(vb, graph, 0);
      if (st.sprites)
        for (int s = 0; s < 50; s++) drawGraph((s % 10) * 78, 40 + (s / 10) * 70, graph, 1);
      if (st.strings)
        for (int s = 0; s < 200; s++)
          drawFormatString((s % 5) * 160, (s / 5) * 15, getColor(255, 255, 255), font, "文字 %03d", s);
      screenFlip();
      auto t1 = std::chrono::steady_clock::now();
      if (f == 0) {
        cpuStart = cpuMs();   // the first frame rasterises the strings; it is not counted
        continue;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::vector<uint8_t> px;
    kitTestReadPixels(px);   // waits for the last frame to finish
    double cpu = (cpuMs() - cpuStart) / frames;
    std::sort(ms.begin(), ms.end());
    std::printf("  %-40s %12.2f %12.2f %12.2f\n", st.name, ms[ms.size() / 2], ms[ms.size() * 9 / 10], cpu);
  }
  // Twenty texts measured again and again, in both fonts and with formats.
  {
    const char* texts[] = {"ポーズ", "ゲームに戻る", "やり直す", "ステージ選択へ", "タイトルへ", "ステージクリア！",
                           "タイム", "スコア", "ハイスコア更新！", "Zキーで次へ", "ゲームオーバー", "つづける",
                           "やめる", "セーブしました", "ロード", "はい", "いいえ", "設定", "音量", "終了"};
    const int rounds = 500;
    getStringWidth("", FONT_DEFAULT);   // makes the default font outside the timing
    auto t0 = std::chrono::steady_clock::now();
    long sum = 0;
    for (const char* t : texts) sum += getStringWidth(t, font) + getStringWidth(t, FONT_DEFAULT);
    double firstUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / 40;
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
      for (const char* t : texts) sum += getStringWidth(t, font) + getStringWidth(t, FONT_DEFAULT);
      sum += getFormatStringWidth(font, "スコア %d", r % 8);
    }
    double repeatUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
                      (rounds * 41.0);
    std::printf("  string width: first measure %.2f us, repeated %.3f us per call (checksum %ld)\n", firstUs,
                repeatUs, sum);
  }
  if (argc > 2) kitTestSaveScreenshot(argv[2]);
  kitEnd();
  return 0;
}
