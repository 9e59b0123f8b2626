// Checks of the built models and textures, read with the kit's own parsers:
// every catalogue file is there and loads, models have the frames the game
// draws and the shapes it relies on, and the pictures keep the layout the
// HUD, the title and the overlays draw from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/catalogue.h"
#include "platform/dds.h"
#include "platform/objmodel.h"

namespace {

const std::string buildDir = POMPORO_BINARY_DIR;
const std::string dataRoot = buildDir + "/content/";   // holds the folder Data

std::string onDisk(const char* catalogPath) {
  std::string p = catalogPath;
  for (char& c : p)
    if (c == '\\') c = '/';
  return dataRoot + p;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool loadModelFile(const std::string& path, ObjModelData* out, std::string* error) {
  std::string text = readText(path);
  std::string folder = path.substr(0, path.rfind('/') + 1);
  return objParse(text.data(), text.size(),
                  [&](const std::string& name, std::string* t) {
                    std::ifstream in(folder + name, std::ios::binary);
                    if (!in) return false;
                    *t = readText(folder + name);
                    return true;
                  },
                  out, error);
}

ObjModelData model(const char* name) {
  ObjModelData m;
  std::string error;
  EXPECT_TRUE(loadModelFile(dataRoot + "Data/Model/" + name + ".mv1", &m, &error)) << name << ": " << error;
  return m;
}

DdsImage texture(const std::string& relative) {
  std::string text = readText(dataRoot + "Data/Texture/" + relative);
  DdsImage img;
  EXPECT_TRUE(ddsDecode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &img)) << relative;
  return img;
}

const uint8_t* pixel(const DdsImage& img, int x, int y) { return &img.levels[0][(static_cast<size_t>(y) * img.width + x) * 4]; }

TEST(Content, EveryCatalogueFileIsBuiltAndParses) {
  for (const AssetEntry& e : modelAssets) {
    ObjModelData m;
    std::string error;
    EXPECT_TRUE(loadModelFile(onDisk(e.path), &m, &error)) << e.path << ": " << error;
  }
  for (const AssetEntry& e : textureAssets) {
    std::string text = readText(onDisk(e.path));
    DdsImage img;
    EXPECT_TRUE(ddsDecode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &img)) << e.path;
  }
  for (const AssetEntry& e : musicAssets) EXPECT_GT(readText(onDisk(e.path)).size(), 100000u) << e.path;
  for (const AssetEntry& e : effectAssets) EXPECT_GT(readText(onDisk(e.path)).size(), 500u) << e.path;
}

TEST(Content, ModelsHaveTheFramesTheGameDraws) {
  const std::map<std::string, int> frames = {{"Tobble", 3}, {"Cake", 1}, {"Enemy", 1}, {"Clock", 1},
                                             {"Moveblock", 1}, {"Surpriseswitch", 2}, {"Back", 1},
                                             {"Enemy2", 1}, {"Cloud", 1}, {"Keyblock", 4}, {"Key", 4}};
  for (const auto& [name, count] : frames) {
    ObjModelData m = model(name.c_str());
    EXPECT_EQ(m.frameCount, count) << name;
    std::set<int> withFaces;
    for (const ObjRange& r : m.ranges)
      if (r.count > 0) withFaces.insert(r.frame);
    EXPECT_EQ(static_cast<int>(withFaces.size()), count) << name << ": a frame has no faces";
  }
}

// The game renders on a software rasteriser, so models stay low-poly: every
// frame drawn at once (a colour frame of Key and Keyblock, all frames of the
// others) within a few hundred triangles, the fifty clouds and the sky far
// fewer.
TEST(Content, ModelsStayLowPoly) {
  const std::map<std::string, int> budget = {{"Tobble", 800}, {"Cake", 600},    {"Enemy", 600},
                                             {"Clock", 600},  {"Moveblock", 600}, {"Surpriseswitch", 600},
                                             {"Back", 200},   {"Enemy2", 600},  {"Cloud", 240},
                                             {"Keyblock", 600}, {"Key", 600}};
  for (const auto& [name, most] : budget) {
    ObjModelData m = model(name.c_str());
    const bool oneFrameAtATime = name == "Key" || name == "Keyblock";
    std::map<int, int> perFrame;
    int total = 0;
    for (const ObjRange& r : m.ranges) {
      perFrame[r.frame] += r.count / 3;
      total += r.count / 3;
    }
    if (oneFrameAtATime) {
      for (auto [frame, faces] : perFrame) EXPECT_LE(faces, most) << name << " frame " << frame;
    } else {
      EXPECT_LE(total, most) << name;
    }
  }
}

// The first-person camera sits at Tobble's centre with only frame 0 drawn,
// looking at most 0.9 rad down with a 60 degree field, so its view reaches
// 82 degrees below level: frame 0 must stay out of that view and the whole
// body must stand on the floor, 70 world units under the centre.
TEST(Content, TobbleFrameZeroStaysOutOfTheFirstPersonView) {
  ObjModelData m = model("Tobble");
  const double limit = (0.9 + 30 * M_PI / 180) * 180 / M_PI;   // about 81.6 degrees
  float lowest = 1e9f;
  int frame0 = 0;
  for (const ObjRange& r : m.ranges)
    for (int i = r.first; i < r.first + r.count; ++i) {
      const float* p = m.vertices[i].pos;
      lowest = std::min(lowest, p[1] * 0.7f);
      if (r.frame != 0) continue;
      ++frame0;
      // the model faces -Z; a point behind the centre is never in view
      if (p[2] >= 0) continue;
      double below = std::atan2(-p[1], -p[2]) * 180 / M_PI;
      EXPECT_GT(below, limit) << "frame 0 vertex " << p[0] << ", " << p[1] << ", " << p[2] << " is in view";
    }
  EXPECT_GT(frame0, 0);
  EXPECT_NEAR(lowest, -70.0f, 3.0f);
}

// The sky is seen from inside with back-face culling on: every face must
// face the centre, and the stretched sphere must stay inside the far clip
// while reaching past the clouds.
TEST(Content, SkyFacesInwardWithinTheFarClip) {
  ObjModelData m = model("Back");
  const float scale[3] = {400, 800, 400};
  float nearest = 1e30f, farthest = 0;
  for (const ObjRange& r : m.ranges)
    for (int i = r.first; i + 2 < r.first + r.count; i += 3) {
      float p[3][3];
      for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) p[k][c] = m.vertices[i + k].pos[c] * scale[c];
      float u[3], v[3], n[3], centre[3];
      for (int c = 0; c < 3; ++c) {
        u[c] = p[1][c] - p[0][c];
        v[c] = p[2][c] - p[0][c];
        centre[c] = (p[0][c] + p[1][c] + p[2][c]) / 3;
      }
      n[0] = u[1] * v[2] - u[2] * v[1];
      n[1] = u[2] * v[0] - u[0] * v[2];
      n[2] = u[0] * v[1] - u[1] * v[0];
      ASSERT_LT(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2], 0) << "a sky face looks outward";
      for (int k = 0; k < 3; ++k) {
        float d = std::sqrt(p[k][0] * p[k][0] + p[k][1] * p[k][1] + p[k][2] * p[k][2]);
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
      }
    }
  EXPECT_LT(farthest, 100000.0f);
  // Clouds lie up to about 30000 units from a player at the stage's edge.
  EXPECT_GT(nearest, 32000.0f);
  ASSERT_FALSE(m.materials.empty());
  bool unlit = false;
  for (const ObjMaterialInfo& mat : m.materials) unlit |= mat.emissive[0] >= 1 && mat.emissive[1] >= 1 && mat.emissive[2] >= 1;
  EXPECT_TRUE(unlit) << "the sky should not darken away from the light";
}

// Key frame k, key-block frame k and HUD key icon k share one colour, and the
// four colours are far apart.
TEST(Content, KeyColoursMatchAcrossModelsAndIcons) {
  auto dominant = [](const ObjModelData& m, int frame) {
    std::map<uint32_t, int> votes;
    for (const ObjRange& r : m.ranges)
      if (r.frame == frame)
        for (int i = r.first; i < r.first + r.count; ++i) {
          const uint8_t* d = m.vertices[i].dif;   // blue, green, red, alpha
          ++votes[(d[2] << 16) | (d[1] << 8) | d[0]];
        }
    uint32_t best = 0;
    int most = 0;
    for (auto [c, n] : votes)
      if (n > most) { most = n; best = c; }
    return best;
  };
  auto dist = [](uint32_t a, uint32_t b) {
    int dr = int(a >> 16) - int(b >> 16), dg = int((a >> 8) & 255) - int((b >> 8) & 255), db = int(a & 255) - int(b & 255);
    return std::sqrt(double(dr * dr + dg * dg + db * db));
  };
  ObjModelData key = model("Key"), block = model("Keyblock");
  DdsImage icon = texture("Icon.dds");
  ASSERT_EQ(icon.width, 350);
  ASSERT_EQ(icon.height, 50);
  uint32_t colours[4];
  for (int k = 0; k < 4; ++k) {
    // the icon's colour: the most common opaque, saturated pixel of its cell
    std::map<uint32_t, int> votes;
    for (int y = 0; y < 50; ++y)
      for (int x = 150 + 50 * k; x < 200 + 50 * k; ++x) {
        const uint8_t* p = pixel(icon, x, y);
        int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
        if (p[3] == 255 && mx - mn > 80) ++votes[(p[0] << 16) | (p[1] << 8) | p[2]];
      }
    uint32_t iconColour = 0;
    int most = 0;
    for (auto [c, n] : votes)
      if (n > most) { most = n; iconColour = c; }
    colours[k] = iconColour;
    EXPECT_LT(dist(iconColour, dominant(key, k)), 40) << "key colour " << k + 1;
    EXPECT_LT(dist(iconColour, dominant(block, k)), 40) << "key-block colour " << k + 1;
  }
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_GT(dist(colours[a], colours[b]), 120) << a + 1 << " and " << b + 1;
}

TEST(Content, IconSheetHasAnIconInEveryCell) {
  DdsImage icon = texture("Icon.dds");
  for (int cell = 0; cell < 7; ++cell) {
    int opaque = 0;
    for (int y = 0; y < 50; ++y)
      for (int x = cell * 50; x < cell * 50 + 50; ++x) opaque += pixel(icon, x, y)[3] > 128;
    EXPECT_GT(opaque, 300) << "icon cell " << cell;
    EXPECT_LT(opaque, 2300) << "icon cell " << cell << " has no transparent surround";
  }
}

// Each title letter falls on its own, so no letter may be cut at the edge of
// its source rectangle: the border columns stay (nearly) clear.
TEST(Content, TitleLettersSitInsideTheirRectangles) {
  DdsImage moji = texture("Titlemoji.dds");
  ASSERT_GE(moji.width, 800);
  ASSERT_GE(moji.height, 100);
  const int x[10] = {0, 90, 165, 245, 325, 400, 480, 555, 635, 710};
  const int w[10] = {90, 75, 80, 80, 75, 80, 75, 80, 75, 90};
  for (int i = 0; i < 10; ++i) {
    int inside = 0, border = 0;
    for (int y = 0; y < 100; ++y) {
      for (int xx = x[i]; xx < x[i] + w[i]; ++xx) inside += pixel(moji, xx, y)[3] > 128;
      border += pixel(moji, x[i], y)[3] > 64;
      border += pixel(moji, x[i] + w[i] - 1, y)[3] > 64;
    }
    EXPECT_GT(inside, 500) << "letter " << i << " is empty";
    EXPECT_LT(border, 6) << "letter " << i << " touches the edge of its rectangle";
  }
}

// Result and pause pictures: full screen, see-through, with large lettering
// above and a calm band where the game writes its key texts (y 400 and 460).
TEST(Content, OverlaysLeaveRoomForTheKeyTexts) {
  // the all-clear screen has one key text (y 400), the others two (400, 460)
  const struct { const char* name; int bandEnd; } overlays[] = {
      {"Gameover", 510}, {"Stageclear", 510}, {"Allstageclear", 450}, {"Timeout", 510}, {"Pause", 510}};
  for (const auto& [name, bandEnd] : overlays) {
    DdsImage img = texture(std::string(name) + ".dds");
    ASSERT_EQ(img.width, 800) << name;
    ASSERT_EQ(img.height, 600) << name;
    int clearish = 0, letters = 0;
    for (int y = 0; y < 600; y += 2)
      for (int x = 0; x < 800; x += 2) {
        const uint8_t* p = pixel(img, x, y);
        clearish += p[3] < 200;
        if (y >= 80 && y < 380 && p[3] > 240) ++letters;
      }
    EXPECT_GT(clearish, 800 * 600 / 4 / 2) << name << ": the game should show through";
    EXPECT_GT(letters, 3000) << name << ": no large lettering";
    // In the band of the key texts every pixel is close to the band's colour.
    int busy = 0;
    const uint8_t* ref = pixel(img, 400, 430);
    for (int y = 398; y < bandEnd; ++y)
      for (int x = 130; x < 670; ++x) {
        const uint8_t* p = pixel(img, x, y);
        int d = std::abs(p[0] - ref[0]) + std::abs(p[1] - ref[1]) + std::abs(p[2] - ref[2]) + std::abs(p[3] - ref[3]);
        busy += d > 40;
      }
    EXPECT_LT(busy, 200) << name << ": drawing under the key texts";
  }
}

// A stage picture shows the floor plan: a cake right behind a wall two
// blocks high, which hides it from the picture's viewpoint, still shows,
// because the wall in front of it is cut down.
TEST(Content, StagePictureCutsAWallThatHidesAnObject) {
  const int sx = 7, sy = 4, sz = 7;
  std::vector<uint8_t> map(96 + sx * sy * sz, 0);
  std::memcpy(map.data(), "MAP0", 4);
  map[6] = sx;
  map[8] = sz;
  map[10] = sy;
  map[12] = 60;
  auto cell = [&](int x, int y, int z) -> uint8_t& { return map[96 + ((y - 1) * sz + (z - 1)) * sx + (x - 1)]; };
  for (int z = 1; z <= sz; ++z)
    for (int x = 1; x <= sx; ++x) cell(x, 1, z) = 2;                          // the floor
  for (int x = 1; x <= sx; ++x) cell(x, 2, 3) = cell(x, 3, 3) = 2;          // a wall across it
  cell(4, 2, 1) = 1;                                                        // the start, facing the wall
  cell(4, 2, 4) = 4;                                                        // a cake right behind it
  const std::string dir = buildDir + "/tests/content_tmp";
  std::system(("mkdir -p '" + dir + "'").c_str());
  {
    std::ofstream out(dir + "/walled.map", std::ios::binary);
    out.write(reinterpret_cast<const char*>(map.data()), static_cast<std::streamsize>(map.size()));
  }
  ASSERT_EQ(std::system(("'" + buildDir + "/bin/pomporo-content-textures' stage '" + dir + "/walled.map' '" + dir +
                         "/walled.dds' '" + dir + "/walled.png'").c_str()), 0);
  std::string text = readText(dir + "/walled.dds");
  DdsImage img;
  ASSERT_TRUE(ddsDecode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &img));
  int cake = 0;   // the cake's pink: red well over green, blue over green
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = pixel(img, x, y);
      cake += p[0] > p[1] + 50 && p[2] > p[1] + 10;
    }
  EXPECT_GT(cake, 100) << "the cake behind the wall is hidden (picture: " << dir << "/walled.png)";
}

TEST(Content, PicturesHaveTheSizesTheScreensUse) {
  DdsImage title = texture("Title.dds");
  EXPECT_EQ(title.width, 800);
  EXPECT_EQ(title.height, 600);
  for (int n = 1; n <= 25; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "Stagesample/Stage%02d.dds", n);
    DdsImage s = texture(name);
    // drawn at (160, 80) at its own size, between y 80 and 450
    EXPECT_LE(160 + s.width, 800) << name;
    EXPECT_LE(80 + s.height, 450) << name;
    EXPECT_GE(s.width, 320) << name;
  }
  for (int n = 1; n <= 32; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "Countblock/Countblock%02d.dds", n);
    DdsImage c = texture(name);
    EXPECT_EQ(c.width, c.height) << name;
  }
  // two count-block faces differ only by their number
  DdsImage a = texture("Countblock/Countblock01.dds"), b = texture("Countblock/Countblock32.dds");
  EXPECT_NE(a.levels[0], b.levels[0]);
  DdsImage glass = texture("Glass.dds");
  int translucent = 0;
  for (size_t i = 3; i < glass.levels[0].size(); i += 4) translucent += glass.levels[0][i] < 160;
  EXPECT_GT(translucent, glass.width * glass.height / 2) << "glass should be mostly see-through";
}

}  // namespace
