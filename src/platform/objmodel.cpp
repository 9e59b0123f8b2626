// Model parsing (see objmodel.h and the format notes in kit_model.cpp).
// tinyobjloader reads the text; everything it hands back is checked here
// (indices, counts, names) before use, since the files come from outside,
// and the one kind of line it cannot read safely is refused before it.
#include "platform/objmodel.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace {
constexpr int MAX_FRAMES = 256;

class MaterialReader : public tinyobj::MaterialReader {
 public:
  explicit MaterialReader(const ObjMaterialReader& read) : read_(read) {}
  bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                  std::map<std::string, int>* map, std::string* warn, std::string* err) override {
    std::string text;
    if (!read_ || !read_(name, &text)) {
      failed = true;
      if (err) *err += "material library " + name + " cannot be read\n";
      return false;
    }
    std::istringstream in(text);
    tinyobj::LoadMtl(map, materials, &in, warn, err);
    return true;
  }
  bool failed = false;

 private:
  const ObjMaterialReader& read_;
};

// "frame<N>" with N a decimal number without leading zeros; "" is frame 0.
int frameOf(const std::string& name) {
  if (name.empty()) return 0;
  if (name.size() < 6 || name.compare(0, 5, "frame") != 0) return -1;
  if (name[5] == '0' && name.size() > 6) return -1;
  int n = 0;
  for (size_t i = 5; i < name.size(); i++) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
    if (n >= MAX_FRAMES) return -1;
  }
  return n;
}

uint8_t toByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

float finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// True when a line begins (after blanks) with the keyword `vw`: vertex
// weights, which our models never have and whose joint numbers tinyobjloader
// converts from any float to int without a range check. Lines end where the
// loader ends them, at '\n' or '\r'.
bool hasVertexWeights(const char* text, size_t size) {
  bool lineStart = true;
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lineStart = true;
    } else if (lineStart && (c == ' ' || c == '\t')) {
      continue;
    } else if (lineStart) {
      lineStart = false;
      if (c == 'v' && i + 2 < size && text[i + 1] == 'w' && (text[i + 2] == ' ' || text[i + 2] == '\t'))
        return true;
    }
  }
  return false;
}
}  // namespace

bool objParse(const char* text, size_t size, const ObjMaterialReader& readMaterials, ObjModelData* out,
              std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!text || !out) return fail("no data");
  // Refused before the loader sees them (see hasVertexWeights).
  if (hasVertexWeights(text, size)) return fail("vertex weights (vw) are not part of a model");
  std::istringstream in(std::string(text, size));
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warn, err;
  MaterialReader reader(readMaterials);
  if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in, &reader, true, true))
    return fail(err.empty() ? "not a model" : err);
  if (reader.failed) return fail(err);

  const size_t positions = attrib.vertices.size() / 3;
  const size_t normals = attrib.normals.size() / 3;
  const size_t texcoords = attrib.texcoords.size() / 2;
  const bool colours = attrib.colors.size() >= attrib.vertices.size();

  *out = ObjModelData{};
  out->materials.resize(1);   // the default material
  for (const tinyobj::material_t& m : materials) {
    ObjMaterialInfo info;
    for (int i = 0; i < 3; i++) {
      info.diffuse[i] = finite(m.diffuse[i]);
      info.ambient[i] = finite(m.ambient[i]);
      info.emissive[i] = finite(m.emission[i]);
    }
    info.alpha = std::clamp(finite(m.dissolve), 0.0f, 1.0f);
    info.texture = m.diffuse_texname;
    out->materials.push_back(info);
  }

  // Triangles gathered per (frame, material), then laid out in frame order.
  std::map<std::pair<int, int>, std::vector<KitVertex>> runs;
  for (const tinyobj::shape_t& shape : shapes) {
    const int frame = frameOf(shape.name);
    if (frame < 0) return fail("object '" + shape.name + "' is not named frame<N>");
    const tinyobj::mesh_t& mesh = shape.mesh;
    size_t at = 0;
    for (size_t f = 0; f < mesh.num_face_vertices.size(); f++) {
      const size_t n = mesh.num_face_vertices[f];
      if (at + n > mesh.indices.size()) return fail("face list is inconsistent");
      if (n != 3) {   // points and lines left over from triangulation
        at += n;
        continue;
      }
      int mat = f < mesh.material_ids.size() ? mesh.material_ids[f] : -1;
      mat = (mat >= 0 && static_cast<size_t>(mat) < materials.size()) ? mat + 1 : 0;
      KitVertex v[3] = {};
      bool haveNormals = true;
      for (int k = 0; k < 3; k++) {
        const tinyobj::index_t& idx = mesh.indices[at + k];
        if (idx.vertex_index < 0 || static_cast<size_t>(idx.vertex_index) >= positions)
          return fail("vertex index out of range");
        const size_t p = static_cast<size_t>(idx.vertex_index);
        for (int c = 0; c < 3; c++) v[k].pos[c] = finite(attrib.vertices[p * 3 + c]);
        if (idx.normal_index >= 0 && static_cast<size_t>(idx.normal_index) < normals) {
          for (int c = 0; c < 3; c++) v[k].norm[c] = finite(attrib.normals[idx.normal_index * 3 + c]);
        } else {
          haveNormals = false;
        }
        if (idx.texcoord_index >= 0 && static_cast<size_t>(idx.texcoord_index) < texcoords) {
          v[k].u = finite(attrib.texcoords[idx.texcoord_index * 2]);
          // OBJ counts v from the bottom of the image; the kit from the top.
          v[k].v = 1.0f - finite(attrib.texcoords[idx.texcoord_index * 2 + 1]);
        }
        float r = 1, g = 1, b = 1;
        if (colours) {
          r = attrib.colors[p * 3];
          g = attrib.colors[p * 3 + 1];
          b = attrib.colors[p * 3 + 2];
        }
        v[k].dif[0] = toByte(b);
        v[k].dif[1] = toByte(g);
        v[k].dif[2] = toByte(r);
        v[k].dif[3] = 255;
      }
      if (!haveNormals) {
        // Flat normal of the face, outward by the front-face winding.
        double e1[3], e2[3], nrm[3];
        for (int c = 0; c < 3; c++) {
          e1[c] = static_cast<double>(v[1].pos[c]) - v[0].pos[c];
          e2[c] = static_cast<double>(v[2].pos[c]) - v[0].pos[c];
        }
        nrm[0] = e1[1] * e2[2] - e1[2] * e2[1];
        nrm[1] = e1[2] * e2[0] - e1[0] * e2[2];
        nrm[2] = e1[0] * e2[1] - e1[1] * e2[0];
        double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
        for (int k = 0; k < 3; k++)
          for (int c = 0; c < 3; c++) v[k].norm[c] = len > 0 ? static_cast<float>(nrm[c] / len) : 0.0f;
      }
      std::vector<KitVertex>& run = runs[{frame, mat}];
      run.insert(run.end(), v, v + 3);
      at += n;
    }
  }
  if (runs.empty()) return fail("no triangles");

  for (auto& [key, verts] : runs) {
    ObjRange r{key.first, key.second, static_cast<int>(out->vertices.size()), static_cast<int>(verts.size())};
    out->ranges.push_back(r);
    out->vertices.insert(out->vertices.end(), verts.begin(), verts.end());
    out->frameCount = std::max(out->frameCount, key.first + 1);
  }
  return true;
}
