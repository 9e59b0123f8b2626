// Parser of the kit's model files (Wavefront OBJ with frames, see
// kit_model.cpp for the format) on text in memory: no file access and no
// GPU, so that it can be fuzzed on its own. The material library is fetched
// through a callback.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit.h"

struct ObjMaterialInfo {
  float diffuse[3] = {1, 1, 1};
  float ambient[3] = {1, 1, 1};
  float emissive[3] = {0, 0, 0};
  float alpha = 1;
  std::string texture;   // map_Kd as written in the material file, or empty
};

// A run of triangles of one frame in one material.
struct ObjRange {
  int frame;
  int material;   // index into ObjModelData::materials
  int first;      // first vertex
  int count;      // vertices, a multiple of 3
};

struct ObjModelData {
  std::vector<KitVertex> vertices;
  std::vector<ObjMaterialInfo> materials;   // entry 0: the default material
  std::vector<ObjRange> ranges;             // ordered by frame
  int frameCount = 0;
};

// Gives the text of the material library `name` (as written after mtllib);
// false when it cannot be read.
using ObjMaterialReader = std::function<bool(const std::string& name, std::string* text)>;

// False (with a reason in *error) for anything that is not a usable model.
bool objParse(const char* text, size_t size, const ObjMaterialReader& readMaterials, ObjModelData* out,
              std::string* error);
