// Models: loading, placing and drawing.
//
// MODEL FILE FORMAT (what the content tools write; the paths stay ".mv1")
//
// A model file is Wavefront OBJ text, read with tinyobjloader:
//   - Frames. Each frame is one object or group named "frame<N>" ("o frame0",
//     "o frame1", ... in order; N in decimal without leading zeros, below
//     256). Faces before any "o"/"g" line belong to frame 0. Any other object
//     or group name makes the load fail. The frame count is the highest N
//     plus one; a frame with no faces draws nothing.
//   - Vertices: "v x y z" or "v x y z r g b" with the colour in 0..1 (white
//     when absent). Positions are in the game's units and axes as they stand:
//     +Y up, +Z forward (the direction a heading of 0 faces), +X to the right
//     when looking along +Z; one grid cube is 200 units.
//   - Normals: "vn"; a face without normals is shaded flat.
//   - Texture coordinates: "vt u v" with v counted from the bottom of the
//     image, as usual in OBJ.
//   - Faces: "f" with any number of corners (fanned into triangles). Front
//     faces are those whose corners a, b, c give (b - a) x (c - a) pointing
//     out of the surface, i.e. counter-clockwise seen from outside when the
//     coordinates are read as right-handed; the others are culled when
//     culling is on.
//   - Materials: "mtllib name.mtl" (a path relative to the model file) and
//     "usemtl". Of each material the kit uses Kd (diffuse), Ka (ambient), Ke
//     (emissive; 1 1 1 makes an unlit, full-bright surface such as a sky), d
//     (opacity) and map_Kd (a DDS texture, relative to the model file).
//     Absent values are 0 (d: 1; Kd: 0.6 when map_Kd is given without Kd).
//     Write all of them. Faces without a material use Kd 1 1 1,
//     Ka 1 1 1, Ke 0 0 0 and no texture. A missing material library or
//     texture fails the load.
//   - Lighting follows kit_render3d.cpp: texture * vertex colour *
//     min(1, Ke + Ka * 0.4 + Kd * max(0, N . -lightDirection)). Parts with
//     d < 1, a vertex alpha below 1 or a texture with transparent texels are
//     drawn blended, after the opaque parts of the same draw.
//
// Each handle keeps its position, rotation (radians about X, Y and Z) and
// scale until they are set again. Drawing scales the vertices, then turns
// them about X, then Y, then Z, then moves them to the position.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dds.h"
#include "platform/kit_core.h"
#include "platform/objmodel.h"

bool kitReadDds(const char* path, DdsImage* image, bool mips);

namespace {
struct ModelMaterial {
  KitShade shade{};
  GLuint texture = 0;
  bool textureTransparent = false;
};

struct ModelPart {
  int frame, first, count, material;
  bool translucent;
};

struct Model {
  float pos[3] = {0, 0, 0};
  float rot[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  bool ready = false;
  int frameCount = 0;
  GLuint vao = 0, vbo = 0;
  GLuint ebo = 0;         // the faces' corners as indices into vbo
  GLuint placedVao = 0;   // the same vertices with the placement layout
  bool anyTranslucent = false;
  std::vector<ModelMaterial> materials;
  std::vector<ModelPart> parts;   // opaque parts first
};

// What the loader thread produces for the main thread to upload.
struct ModelLoad {
  ObjModelData data;
  std::vector<DdsImage> images;   // per material; empty image when untextured
};

std::vector<Model> models;

Model* modelOf(int handle) {
  if (handle < 0 || handleKind(handle) != HandleKind::Model) return nullptr;
  size_t i = static_cast<size_t>(handleIndex(handle));
  return i < models.size() ? &models[i] : nullptr;
}

std::string folderOf(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The game's models are a few hundred faces; a model or material file of
// more than this is taken for a damaged one rather than read and parsed.
constexpr int64_t MODEL_FILE_LIMIT = int64_t{32} << 20;

bool readModel(const std::string& path, ModelLoad* load) {
  uint8_t* bytes = nullptr;
  int64_t size = 0;
  if (!readWholeFile(path.c_str(), &bytes, &size, MODEL_FILE_LIMIT)) return false;
  const std::string folder = folderOf(path);
  auto readMaterials = [&folder](const std::string& name, std::string* text) {
    uint8_t* m = nullptr;
    int64_t n = 0;
    if (!readWholeFile((folder + name).c_str(), &m, &n, MODEL_FILE_LIMIT)) return false;
    text->assign(reinterpret_cast<const char*>(m), static_cast<size_t>(n));
    freeWholeFile(m);
    return true;
  };
  std::string error;
  bool ok = objParse(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size), readMaterials, &load->data,
                     &error);
  freeWholeFile(bytes);
  if (!ok) return false;
  load->images.resize(load->data.materials.size());
  for (size_t i = 0; i < load->data.materials.size(); i++) {
    const std::string& tex = load->data.materials[i].texture;
    if (!tex.empty() && !kitReadDds((folder + tex).c_str(), &load->images[i], true)) return false;
  }
  return true;
}

bool finishModel(int handle, ModelLoad* load) {
  Model* m = modelOf(handle);
  if (!m) return false;
  const ObjModelData& d = load->data;
  m->materials.resize(d.materials.size());
  for (size_t i = 0; i < d.materials.size(); i++) {
    ModelMaterial& mm = m->materials[i];
    const ObjMaterialInfo& info = d.materials[i];
    for (int c = 0; c < 3; c++) {
      mm.shade.diffuse[c] = info.diffuse[c];
      mm.shade.ambient[c] = info.ambient[c];
      mm.shade.emissive[c] = info.emissive[c];
    }
    mm.shade.alpha = info.alpha;
    const DdsImage& img = load->images[i];
    if (!img.levels.empty()) {
      for (size_t p = 3; p < img.levels[0].size(); p += 4)
        if (img.levels[0][p] != 255) {
          mm.textureTransparent = true;
          break;
        }
      if (kitHasGL()) mm.texture = kitUploadTexture(img.width, img.height, img.levels);
    }
  }
  std::vector<ModelPart> opaque, blended;
  for (const ObjRange& r : d.ranges) {
    const ModelMaterial& mm = m->materials[r.material];
    bool translucent = mm.shade.alpha < 1.0f || mm.textureTransparent;
    for (int v = r.first; v < r.first + r.count && !translucent; v++)
      if (d.vertices[v].dif[3] != 255) translucent = true;
    (translucent ? blended : opaque).push_back({r.frame, r.first, r.count, r.material, translucent});
  }
  m->parts = opaque;
  m->parts.insert(m->parts.end(), blended.begin(), blended.end());
  m->anyTranslucent = !blended.empty();
  m->frameCount = d.frameCount;
  if (kitHasGL()) {
    // Corners that are the same vertex in every byte are stored once and
    // drawn by index: the renderer then transforms and lights each once,
    // not once for every face that meets there, and the faces come out the
    // same.
    std::vector<KitVertex> unique;
    std::vector<uint32_t> indices(d.vertices.size());
    std::unordered_map<std::string, uint32_t> seen;
    for (size_t v = 0; v < d.vertices.size(); ++v) {
      std::string key(reinterpret_cast<const char*>(&d.vertices[v]), sizeof(KitVertex));
      auto [it, added] = seen.emplace(std::move(key), static_cast<uint32_t>(unique.size()));
      if (added) unique.push_back(d.vertices[v]);
      indices[v] = it->second;
    }
    glGenVertexArrays(1, &m->vao);
    glGenBuffers(1, &m->vbo);
    glGenBuffers(1, &m->ebo);
    glBindVertexArray(m->vao);
    glBindBuffer(GL_ARRAY_BUFFER, m->vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(unique.size() * sizeof(KitVertex)), unique.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m->ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    kitSetupVertexLayout();
    glGenVertexArrays(1, &m->placedVao);
    glBindVertexArray(m->placedVao);
    glBindBuffer(GL_ARRAY_BUFFER, m->vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m->ebo);
    kitSetupVertexLayout();
    kitSetupPlacementLayout();
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  m->ready = true;
  return true;
}

void drawParts(Model* m, int frame);

// Draws the placements in order, each with its own draws.
void drawEach(Model* m, const KitPlacement* placements, int count) {
  for (int i = 0; i < count; i++) {
    const KitPlacement& p = placements[i];
    std::copy(p.pos, p.pos + 3, m->pos);
    std::copy(p.rot, p.rot + 3, m->rot);
    std::copy(p.scale, p.scale + 3, m->scale);
    drawParts(m, p.frame < 0 ? -1 : p.frame);
  }
}

void drawParts(Model* m, int frame) {
  if (!m || !m->ready || !kitDrawing()) return;
  float model[16], normal[9];
  kitModelMatrix(m->pos, m->rot, m->scale, model, normal);
  for (const ModelPart& p : m->parts) {
    if (frame >= 0 && p.frame != frame) continue;
    const ModelMaterial& mm = m->materials[p.material];
    kitDraw3D(m->vao, p.first, p.count, mm.texture, p.translucent, model, normal, mm.shade, true);
  }
}
}  // namespace

int loadModel(const char* path) {
  if (!path) return -1;
  int handle = makeHandle(HandleKind::Model, static_cast<int>(models.size()));
  models.emplace_back();
  auto load = std::make_shared<ModelLoad>();
  std::string file = path;
  kitLoadStart(
      handle, [load, file] { return readModel(file, load.get()); },
      [load, handle] {
        bool ok = finishModel(handle, load.get());
        *load = ModelLoad{};
        return ok;
      });
  if (!kitAsyncEnabled() && getHandleLoadState(handle) != LOAD_STATE_READY) return -1;
  return handle;
}

int getModelFrameCount(int model) {
  Model* m = modelOf(model);
  return m && m->ready ? m->frameCount : -1;
}

void setModelPosition(int model, float x, float y, float z) {
  if (Model* m = modelOf(model)) {
    m->pos[0] = x;
    m->pos[1] = y;
    m->pos[2] = z;
  }
}

void setModelRotation(int model, float rx, float ry, float rz) {
  if (Model* m = modelOf(model)) {
    m->rot[0] = rx;
    m->rot[1] = ry;
    m->rot[2] = rz;
  }
}

void setModelScale(int model, float sx, float sy, float sz) {
  if (Model* m = modelOf(model)) {
    m->scale[0] = sx;
    m->scale[1] = sy;
    m->scale[2] = sz;
  }
}

void drawModel(int model) { drawParts(modelOf(model), -1); }

KitPlacement getModelPlacement(int model) {
  KitPlacement p{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, -1};
  if (Model* m = modelOf(model)) {
    std::copy(m->pos, m->pos + 3, p.pos);
    std::copy(m->rot, m->rot + 3, p.rot);
    std::copy(m->scale, m->scale + 3, p.scale);
  }
  return p;
}

void drawModelPlacements(int model, const KitPlacement* placements, int count) {
  Model* m = modelOf(model);
  if (!m || !placements || count <= 0) return;
  if (!m->ready || !kitDrawing() || !m->placedVao) {
    drawEach(m, placements, count);
    return;
  }
  // Part by part reorders the draws of different placements; only depth
  // decides between opaque parts, but blending would show the order.
  if (m->anyTranslucent && m->parts.size() > 1) {
    drawEach(m, placements, count);
    return;
  }
  static std::vector<KitPlacementMatrices> all, batch;
  all.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) kitModelMatrix(placements[i].pos, placements[i].rot, placements[i].scale,
                                                 all[i].model, all[i].normal);
  for (const ModelPart& part : m->parts) {
    batch.clear();
    for (int i = 0; i < count; i++)
      if (placements[i].frame < 0 || placements[i].frame == part.frame) batch.push_back(all[i]);
    if (batch.empty()) continue;
    const ModelMaterial& mm = m->materials[part.material];
    if (batch.size() == 1)
      kitDraw3D(m->vao, part.first, part.count, mm.texture, part.translucent, batch[0].model, batch[0].normal,
                mm.shade, true);
    else
      kitDraw3DPlaced(m->placedVao, part.first, part.count, mm.texture, part.translucent, batch.data(),
                      static_cast<int>(batch.size()), mm.shade, true);
  }
  const KitPlacement& last = placements[count - 1];
  std::copy(last.pos, last.pos + 3, m->pos);
  std::copy(last.rot, last.rot + 3, m->rot);
  std::copy(last.scale, last.scale + 3, m->scale);
}

void drawModelFrame(int model, int frame) {
  if (frame < 0) return;
  drawParts(modelOf(model), frame);
}

void kitModelEnd() {
  if (kitHasGL()) {
    for (Model& m : models) {
      if (m.vbo) glDeleteBuffers(1, &m.vbo);
      if (m.ebo) glDeleteBuffers(1, &m.ebo);
      if (m.vao) glDeleteVertexArrays(1, &m.vao);
      if (m.placedVao) glDeleteVertexArrays(1, &m.placedVao);
      for (ModelMaterial& mm : m.materials)
        if (mm.texture) glDeleteTextures(1, &mm.texture);
    }
  }
  models.clear();
  models.shrink_to_fit();
}
