// The model parser on text: frames, vertex colours, texture coordinates,
// normals, materials, and refusal of files that are not usable models.
#include <gtest/gtest.h>

#include <map>

#include "platform/objmodel.h"

namespace {
bool parse(const std::string& obj, ObjModelData* out, const std::map<std::string, std::string>& files = {},
           std::string* error = nullptr) {
  auto read = [&](const std::string& name, std::string* text) {
    auto it = files.find(name);
    if (it == files.end()) return false;
    *text = it->second;
    return true;
  };
  std::string e;
  return objParse(obj.data(), obj.size(), read, out, error ? error : &e);
}

const char* TRIANGLE = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

TEST(ObjParse, FramesComeFromObjectNamesInNumberOrder) {
  ObjModelData m;
  // Written out of order, with a group for frame 0 and faces of two shapes.
  ASSERT_TRUE(parse(std::string(TRIANGLE) +
                        "o frame2\nf 1 2 3\n"
                        "g frame0\nf 1 2 3\nf 3 2 1\n"
                        "o frame1\nf 1 2 3 \n",
                    &m));
  EXPECT_EQ(m.frameCount, 3);
  ASSERT_EQ(m.ranges.size(), 3u);
  const int counts[3] = {6, 3, 3};
  int at = 0;
  for (int f = 0; f < 3; f++) {
    EXPECT_EQ(m.ranges[f].frame, f);
    EXPECT_EQ(m.ranges[f].first, at);
    EXPECT_EQ(m.ranges[f].count, counts[f]);
    at += counts[f];
  }
  EXPECT_EQ(m.vertices.size(), 12u);
}

TEST(ObjParse, VerticesCarryColoursTextureCoordinatesAndNormals) {
  ObjModelData m;
  ASSERT_TRUE(parse("v 0 0 0 1 0.5 0\nv 2 0 0 0 0 1\nv 0 3 0 0.2 0.4 0.6\n"
                    "vt 0.25 0\nvt 1 0.75\n"
                    "vn 0 0 -1\n"
                    "o frame0\nf 1/1/1 2/2/1 3/1/1\n",
                    &m));
  ASSERT_EQ(m.vertices.size(), 3u);
  const KitVertex& a = m.vertices[0];
  // Colour bytes are blue, green, red, alpha.
  EXPECT_EQ(a.dif[0], 0);
  EXPECT_EQ(a.dif[1], 128);
  EXPECT_EQ(a.dif[2], 255);
  EXPECT_EQ(a.dif[3], 255);
  EXPECT_FLOAT_EQ(a.u, 0.25f);
  EXPECT_FLOAT_EQ(a.v, 1.0f);   // OBJ's v runs from the bottom; the kit's from the top
  EXPECT_FLOAT_EQ(m.vertices[1].v, 0.25f);
  EXPECT_FLOAT_EQ(a.norm[2], -1.0f);
  EXPECT_FLOAT_EQ(m.vertices[2].pos[1], 3.0f);
  EXPECT_EQ(m.vertices[1].dif[0], 255);
}

TEST(ObjParse, FacesWithoutNormalsGetTheirOutwardFaceNormal) {
  ObjModelData m;
  // (b - a) x (c - a) = (1, 0, 0) x (0, 1, 0) = +Z. A square is fanned into two triangles.
  ASSERT_TRUE(parse("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\no frame0\nf 1 2 3 4\n", &m));
  ASSERT_EQ(m.vertices.size(), 6u);
  for (const KitVertex& v : m.vertices) {
    EXPECT_FLOAT_EQ(v.norm[2], 1.0f);
    EXPECT_EQ(v.dif[0], 255);   // no colour given: white
  }
}

TEST(ObjParse, MaterialsComeFromTheLibraryAndSplitRanges) {
  ObjModelData m;
  std::map<std::string, std::string> files = {
      {"look.mtl", "newmtl sky\nKd 0 0 0\nKa 0 0 0\nKe 1 1 1\nmap_Kd sky.dds\n"
                   "newmtl ghost\nKd 0.5 0.25 1\nKa 0.1 0.2 0.3\nKe 0 0 0\nd 0.5\n"}};
  ASSERT_TRUE(parse(std::string("mtllib look.mtl\n") + TRIANGLE +
                        "o frame0\nusemtl sky\nf 1 2 3\nusemtl ghost\nf 1 2 3\nf 1 2 3\n"
                        "o frame1\nf 1 2 3\n",
                    &m, files));
  ASSERT_EQ(m.materials.size(), 3u);
  EXPECT_EQ(m.materials[1].texture, "sky.dds");
  EXPECT_FLOAT_EQ(m.materials[1].emissive[0], 1.0f);
  EXPECT_FLOAT_EQ(m.materials[2].diffuse[1], 0.25f);
  EXPECT_FLOAT_EQ(m.materials[2].ambient[2], 0.3f);
  EXPECT_FLOAT_EQ(m.materials[2].alpha, 0.5f);
  // Frame 0 in two materials, frame 1 carries the last material on.
  ASSERT_EQ(m.ranges.size(), 3u);
  EXPECT_EQ(m.ranges[0].frame, 0);
  EXPECT_EQ(m.ranges[0].material, 1);
  EXPECT_EQ(m.ranges[1].material, 2);
  EXPECT_EQ(m.ranges[1].count, 6);
  EXPECT_EQ(m.ranges[2].frame, 1);

  // Without any material the default one (index 0) serves.
  ASSERT_TRUE(parse(std::string(TRIANGLE) + "f 1 2 3\n", &m));
  EXPECT_EQ(m.ranges[0].material, 0);
  EXPECT_EQ(m.frameCount, 1);
  EXPECT_FLOAT_EQ(m.materials[0].diffuse[0], 1.0f);
}

TEST(ObjParse, UnusableModelsAreRefused) {
  const std::map<std::string, std::string> files = {{"ok.mtl", "newmtl a\nKd 1 1 1\n"}};
  struct Case {
    const char* name;
    std::string obj;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"no faces", TRIANGLE},
      {"object not named frame<N>", std::string(TRIANGLE) + "o body\nf 1 2 3\n"},
      {"frame number with leading zero", std::string(TRIANGLE) + "o frame01\nf 1 2 3\n"},
      {"frame number too large", std::string(TRIANGLE) + "o frame100000\nf 1 2 3\n"},
      {"vertex index past the end", std::string(TRIANGLE) + "o frame0\nf 1 2 9\n"},
      {"vertex index zero", std::string(TRIANGLE) + "o frame0\nf 0 1 2\n"},
      {"relative index before the start", std::string(TRIANGLE) + "o frame0\nf -1 -2 -7\n"},
      {"material library missing", std::string("mtllib gone.mtl\n") + TRIANGLE + "o frame0\nf 1 2 3\n"},
      {"binary noise", std::string("\x01\x02v\xff\xfe f 1 2 3\n", 13)},
      // Vertex weights: joint numbers the loader would turn from any float
      // into an int; refused before it reads them, wherever the line stands.
      {"vertex weight with a huge joint", std::string(TRIANGLE) + "vw 0 1e30 0.5\no frame0\nf 1 2 3\n"},
      {"indented vertex weight", std::string(TRIANGLE) + "o frame0\nf 1 2 3\n \tvw\t1 2 0.5 -3e38 1"},
      {"vertex weight after a CR", std::string(TRIANGLE) + "o frame0\rvw 0 4e9 1\rf 1 2 3\r"},
  };
  for (const Case& c : cases) {
    ObjModelData m;
    std::string error;
    EXPECT_FALSE(parse(c.obj, &m, files, &error)) << c.name;
  }
  // Out-of-range normal and texture indices are ignored rather than read.
  ObjModelData m;
  ASSERT_TRUE(parse(std::string(TRIANGLE) + "vn 0 0 1\no frame0\nf 1/5/1 2/5/9 3//1\n", &m));
  EXPECT_EQ(m.vertices.size(), 3u);
  // A "vw" that is not the keyword of its line is no vertex weight.
  ASSERT_TRUE(parse(std::string(TRIANGLE) + "o frame0\nf 1 2 3\n# vw 0 1e30 1\nvwx 1\n", &m));
}
}  // namespace
