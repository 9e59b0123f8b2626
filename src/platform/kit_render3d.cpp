// 3D drawing into the game picture: depth and culling switches, the camera,
// the default directional light, the material and vertex buffers of
// KitVertex drawn as textured triangle lists.
//
// The world is left-handed: the camera at horizontal angle h and vertical
// angle v looks along (sin h cos v, -sin v, cos h cos v); with h = 0, +X is on
// the right of the screen and +Y up; positive v looks down. The projection
// has a 60 degree vertical field of view over the 4:3 picture.
//
// Front faces are those whose corners v0, v1, v2 give (v1 - v0) x (v2 - v0)
// pointing out of the surface (the block meshes are built that way); in this
// left-handed view they run clockwise on screen, and culling removes the
// others.
//
// Lighting, per vertex, with N the unit normal and L the light's direction:
//   colour = texture * vertex colour
//            * min(1, emissive + ambient * 0.4 + diffuse * max(0, dot(N, -L)))
// where emissive, ambient and diffuse come from the material (setMaterial for
// vertex buffers, the model file's own materials for models) and 0.4 is the
// light's ambient level. Specular terms are not used. Translucent drawing
// multiplies alpha by the texture's and the vertex colour's alpha.
//
// Vertex buffer storage. A buffer gets its storage when its data arrives, so
// the usual create-then-fill costs one copy. On a software rasteriser that
// can draw from the program's own memory (GL_AMD_pinned_memory on Mesa's
// llvmpipe) large buffers live in memory the kit maps itself, in huge pages:
// the driver's own allocations are zero-filled 4 KB page by page, which for
// the largest stages (200 MB of vertices) costs seconds. The storage of a
// deleted buffer stays mapped until the next flip, so that a stage loaded in
// its place reuses pages that are already there; pages it does not need go
// back to the system at once.
//
// Packed vertices. Where every vertex of a buffer sits on whole units (the
// stage's cubes: positions, normals and texture coordinates are integers)
// and leaves the specular colour and second texture pair at zero, the buffer
// stores 20 bytes a vertex instead of 48, exactly: short positions and
// texture coordinates, byte normals, the colour as it is. A copy that does not
// fit widens the buffer to the plain layout first. The largest stages then
// need 90 MB of vertex storage instead of 216.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/kit_core.h"

#ifdef __EMSCRIPTEN__
// Never used in the browser (see kitRender3DInit), named for the code's sake.
#define GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD 0x9160
#endif

namespace {
constexpr float LIGHT_AMBIENT = 0.4f;
constexpr double FIELD_OF_VIEW = 60.0 * PI_D / 180.0;

constexpr size_t HUGE_PAGE = 2u << 20;
// Smaller buffers keep the driver's storage: a mapping of their own would
// cost more than the zero fill it saves.
constexpr size_t OWN_STORAGE_MIN_BYTES = HUGE_PAGE;

// Vertex memory mapped by the kit.
struct Storage {
  char* base = nullptr;
  size_t bytes = 0;          // mapped length, whole pages
  GLsync fence = nullptr;    // after its buffer's deletion: earlier draws may still read it
};

// The packed form of a KitVertex; see above.
struct PackedVertex {
  int16_t pos[3];
  int16_t unused;
  int8_t norm[3];
  int8_t unused2;
  uint8_t dif[4];
  int16_t u, v;
};
static_assert(sizeof(PackedVertex) == 20);

struct VertexBuffer {
  GLuint vao = 0, vbo = 0;
  int count = 0;
  bool alive = false;
  bool stored = false;   // the GL buffer has its storage
  bool packed = false;   // stored as PackedVertex
  bool drawn = false;    // drawn since its storage was made
  Storage own;           // base is null while the driver owns the storage
};

bool useZ = false, writeZ = false, cullBack = false;
float camPos[3] = {0, 0, 0};
float camV = 0, camH = 0, camT = 0;
float nearZ = 10.0f, farZ = 100000.0f;
float lightDir[3] = {0.57735027f, -0.57735027f, 0.57735027f};
KitMaterial material = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};

std::vector<VertexBuffer> buffers;
bool ownStorage = false;     // the driver draws from the kit's memory
std::vector<Storage> spare;  // storage of deleted buffers, kept until the next flip

// The shader program and where its uniforms are.
struct Program {
  GLuint id = 0;
  GLint viewProj = -1, model = -1, normal = -1, lightDir = -1, diffuse = -1, ambient = -1, emissive = -1,
        lightAmbient = -1, alpha = -1, opacity = -1, tex = -1;
};
// One placement per draw (the model and normal matrices as uniforms), and
// many placements per draw (the matrices as per-instance attributes); each
// opaque [0] and translucent [1].
Program program[2], placedProgram[2];
GLuint placementBuffer = 0;

// Lighting is worked out per vertex (as fixed-function hardware did): flat
// faces come out the same as per pixel, and the software rasteriser spends
// its time on the pixels' texture lookups only.
//
// The placed form takes the model and normal matrices per instance from the
// placement buffer; the arithmetic is the same, so a model comes out the same
// drawn either way.
const char* kVertexHead = "#version 330 core\n";
const char* kVertexSingle = "uniform mat4 uModel;\nuniform mat3 uNormal;\n";
const char* kVertexPlaced = "layout(location = 4) in mat4 uModel;\nlayout(location = 8) in mat3 uNormal;\n";
const char* kVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNorm;
layout(location = 2) in vec4 aDif;   // bytes blue, green, red, alpha
layout(location = 3) in vec2 aUV;
uniform mat4 uViewProj;
uniform vec3 uLightDir;
uniform vec3 uDiffuse;
uniform vec3 uAmbient;
uniform vec3 uEmissive;
uniform float uLightAmbient;
out vec4 vColour;
out vec2 vUV;
void main() {
  gl_Position = uViewProj * (uModel * vec4(aPos, 1.0));
  vec3 n = uNormal * aNorm;
  float len = length(n);
  float lambert = len > 0.0 ? max(0.0, dot(n / len, -uLightDir)) : 0.0;
  vec3 light = min(vec3(1.0), uEmissive + uAmbient * uLightAmbient + uDiffuse * lambert);
  vColour = vec4(aDif.bgr * light, aDif.a);
  vUV = aUV;
}
)";

// The translucent form blends by alpha and drops what is all but clear; the
// opaque one has no discard, so that the software rasteriser can test depth
// before it shades a pixel.
const char* kFragmentTranslucent = "#define TRANSLUCENT\n";
const char* kFragment = R"(uniform sampler2D uTex;
uniform float uAlpha;
uniform float uOpacity;
in vec4 vColour;
in vec2 vUV;
out vec4 outColour;
void main() {
  vec4 t = texture(uTex, vUV);
  vec3 rgb = t.rgb * vColour.rgb;
  float a = uOpacity;
#ifdef TRANSLUCENT
  a *= t.a * vColour.a * uAlpha;
  if (a < 0.5 / 255.0) discard;
#endif
  outColour = vec4(rgb * a, a);
}
)";

VertexBuffer* bufferOf(int vb) {
  if (vb < 0 || handleKind(vb) != HandleKind::VertexBuffer) return nullptr;
  size_t i = static_cast<size_t>(handleIndex(vb));
  return i < buffers.size() && buffers[i].alive ? &buffers[i] : nullptr;
}

// A software rasteriser keeps every triangle handed to it, binned by screen
// tile, until the frame is finished or it is told to get on with them; on
// Mesa's llvmpipe each triangle held that way costs a few kilobytes, and a
// frame of a few hundred thousand grows the process by hundreds of
// megabytes. The kit hands over what it has each time a frame's triangles
// pass the budget. That bounds the memory, and on two cores even shortens
// the heaviest frames; a story stage's frame, handed over one to three
// times, pays about 5 % for it.
constexpr int TRIANGLE_BUDGET = 10000;
int pendingTriangles = 0;

void notePending(int triangles) {
  pendingTriangles += triangles;
  if (pendingTriangles >= TRIANGLE_BUDGET) {
    glFlush();
    pendingTriangles = 0;
  }
}

// Draws vertices [first, first + count) of the bound vertex array as
// triangles (with `indexed`, those positions of its element buffer), handing
// them over at the budget.
void drawTriangles(int first, int count, bool indexed) {
  while (count > 0) {
    const int n = std::min(count, std::max(1, TRIANGLE_BUDGET - pendingTriangles) * 3);
    if (indexed)
      glDrawElements(GL_TRIANGLES, n, GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * sizeof(uint32_t)));
    else
      glDrawArrays(GL_TRIANGLES, first, n);
    kitNoteDraw(n);
    notePending(n / 3);
    first += n;
    count -= n;
  }
}

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
size_t wholePages(size_t bytes) { return (bytes + pageSize() - 1) / pageSize() * pageSize(); }

// Maps `bytes` (rounded up to whole pages) at a huge-page boundary, zeroed.
Storage mapStorage(size_t bytes) {
  size_t len = wholePages(bytes);
  void* raw = mmap(nullptr, len + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return {};
  auto start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  if (aligned > start) munmap(raw, aligned - start);
  uintptr_t end = start + len + HUGE_PAGE;
  if (end > aligned + len) munmap(reinterpret_cast<void*>(aligned + len), end - (aligned + len));
  madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
  return {reinterpret_cast<char*>(aligned), len, nullptr};
}

// True once no draw can read the storage any more; waits for that when
// `wait` is set.
bool storageIdle(Storage& s, bool wait) {
  if (!s.fence) return true;
  GLenum r;
  do {
    r = glClientWaitSync(s.fence, GL_SYNC_FLUSH_COMMANDS_BIT, wait ? 1000000000u : 0u);
  } while (wait && r == GL_TIMEOUT_EXPIRED);
  if (r == GL_TIMEOUT_EXPIRED) return false;
  if (r == GL_WAIT_FAILED) glFinish();
  glDeleteSync(s.fence);
  s.fence = nullptr;
  return true;
}

void unmapStorage(Storage& s) {
  storageIdle(s, true);
  if (s.base) munmap(s.base, s.bytes);
  s = Storage{};
}

// The smallest spare storage that holds `bytes`, ready to be written, or an
// empty one. What the new contents do not cover goes back to the system.
Storage takeSpare(size_t bytes) {
  auto best = spare.end();
  for (auto it = spare.begin(); it != spare.end(); ++it)
    if (it->bytes >= bytes && (best == spare.end() || it->bytes < best->bytes)) best = it;
  if (best == spare.end()) return {};
  Storage s = *best;
  spare.erase(best);
  storageIdle(s, true);
  size_t keep = wholePages(bytes);
  if (s.bytes > keep) madvise(s.base + keep, s.bytes - keep, MADV_DONTNEED);
  return s;
}

// f as a T when it is a whole number that T holds; otherwise `fits` is cleared.
// Branch-free, so that a block of vertices packs in one straight run.
template <class T>
T whole(float f, int& fits) {
  constexpr float lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  const float inRange = (f >= lo) & (f <= hi) ? f : 0.5f;   // NaN and the out of range never compare equal below
  const T t = static_cast<T>(static_cast<int>(inRange));
  fits &= static_cast<float>(t) == f;
  return t;
}

// Packs one vertex into `out`; clears `fits` when it does not pack (`out`
// then holds something unusable).
void packOne(const KitVertex& k, PackedVertex& out, int& fits) {
  fits &= (k.su == 0) & (k.sv == 0) & ((k.spc[0] | k.spc[1] | k.spc[2] | k.spc[3]) == 0);
  for (int c = 0; c < 3; c++) {
    out.pos[c] = whole<int16_t>(k.pos[c], fits);
    out.norm[c] = whole<int8_t>(k.norm[c], fits);
  }
  out.unused = 0;
  out.unused2 = 0;
  std::memcpy(out.dif, k.dif, 4);
  out.u = whole<int16_t>(k.u, fits);
  out.v = whole<int16_t>(k.v, fits);
}

// Packs vertices until one does not fit; gives the number packed. Entries of
// `out` past that number may have been written too.
int pack(const KitVertex* src, int count, PackedVertex* out) {
  constexpr int BLOCK = 64;
  for (int first = 0; first < count; first += BLOCK) {
    const int n = std::min(BLOCK, count - first);
    int fits = 1;
    for (int i = first; i < first + n; i++) packOne(src[i], out[i], fits);
    if (!fits) {
      for (int i = first;; i++) {
        PackedVertex scratch;
        int one = 1;
        packOne(src[i], scratch, one);
        if (!one) return i;
      }
    }
  }
  return count;
}

void unpack(const PackedVertex* src, int count, KitVertex* out) {
  for (int i = 0; i < count; i++) {
    const PackedVertex& p = src[i];
    KitVertex& k = out[i];
    k = KitVertex{};
    for (int c = 0; c < 3; c++) {
      k.pos[c] = p.pos[c];
      k.norm[c] = p.norm[c];
    }
    std::memcpy(k.dif, p.dif, 4);
    k.u = p.u;
    k.v = p.v;
  }
}

size_t vertexBytes(const VertexBuffer& b) { return b.packed ? sizeof(PackedVertex) : sizeof(KitVertex); }

// One vertex attribute (by its location in the shader) as a layout stores it.
struct Attribute {
  GLint size;
  GLenum type;
  GLboolean normalized;
  size_t offset;
};

void setupLayout(const Attribute (&attributes)[4], GLsizei stride) {
  for (GLuint i = 0; i < 4; i++) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, attributes[i].size, attributes[i].type, attributes[i].normalized, stride,
                          reinterpret_cast<void*>(attributes[i].offset));
  }
}

// Position, normal, colour (bytes blue, green, red, alpha, put in order by
// the shader: WebGL has no reordering attribute format) and texture
// coordinates, in each layout.
void setupPackedLayout() {
  const Attribute packed[4] = {{3, GL_SHORT, GL_FALSE, offsetof(PackedVertex, pos)},
                               {3, GL_BYTE, GL_FALSE, offsetof(PackedVertex, norm)},
                               {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(PackedVertex, dif)},
                               {2, GL_SHORT, GL_FALSE, offsetof(PackedVertex, u)}};
  setupLayout(packed, sizeof(PackedVertex));
}

void widen(VertexBuffer& b);

// Copies vertices [start, start + count) into the buffer's storage, packing
// them on the way when the buffer is packed (and widening it at the first
// vertex that does not pack). Storage of the kit's own that no draw has read
// yet is written directly.
void writeVertices(VertexBuffer& b, int start, const KitVertex* src, int count) {
  if (b.own.base && !b.drawn) {
    if (!b.packed) {
      std::memcpy(b.own.base + static_cast<size_t>(start) * sizeof(KitVertex), src,
                  static_cast<size_t>(count) * sizeof(KitVertex));
      return;
    }
    const int n = pack(src, count, reinterpret_cast<PackedVertex*>(b.own.base) + start);
    if (n < count) {
      widen(b);
      writeVertices(b, start + n, src + n, count - n);
    }
    return;
  }
  glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
  if (!b.packed) {
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(start) * sizeof(KitVertex),
                    static_cast<GLsizeiptr>(count) * sizeof(KitVertex), src);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return;
  }
  constexpr int CHUNK = 4096;
  static PackedVertex chunk[CHUNK];
  for (int done = 0; done < count; done += CHUNK) {
    const int len = std::min(CHUNK, count - done);
    const int n = pack(src + done, len, chunk);
    if (n > 0)
      glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(start + done) * sizeof(PackedVertex),
                      static_cast<GLsizeiptr>(n) * sizeof(PackedVertex), chunk);
    if (n < len) {
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      widen(b);
      writeVertices(b, start + done + n, src + done + n, count - done - n);
      return;
    }
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Gives the buffer its storage in its layout and points its vertex layout at
// it. The storage holds zeros, unless `filling`: then the caller writes every
// vertex next and what it holds until then does not matter.
void storeBuffer(VertexBuffer& b, bool filling) {
  size_t bytes = static_cast<size_t>(b.count) * vertexBytes(b);
  if (ownStorage && bytes >= OWN_STORAGE_MIN_BYTES) {
    Storage s = takeSpare(bytes);
    bool zeroed = !s.base;
    if (!s.base) s = mapStorage(bytes);
    if (s.base) {
      if (!zeroed && !filling) std::memset(s.base, 0, bytes);
      for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; i++) {
      }
      glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, b.vbo);
      glBufferData(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, static_cast<GLsizeiptr>(bytes), s.base, GL_STATIC_DRAW);
      bool ok = glGetError() == GL_NO_ERROR;
      glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, 0);
      if (ok)
        b.own = s;
      else
        unmapStorage(s);
    }
  }
  glBindVertexArray(b.vao);
  glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
  if (!b.own.base) glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
  if (b.packed)
    setupPackedLayout();
  else
    kitSetupVertexLayout();
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  b.stored = true;
  b.drawn = false;
}

// Gives a storage of the kit's own back once drawing is done with it (its
// buffer object has been deleted).
void retireStorage(Storage& s) {
  if (!s.base) return;
  s.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  spare.push_back(s);
  s = Storage{};
}

// The buffer's vertices as KitVertex, read back from its storage.
std::vector<KitVertex> readVertices(VertexBuffer& b) {
  std::vector<KitVertex> out(static_cast<size_t>(b.count));
  glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
  if (b.packed) {
    std::vector<PackedVertex> packed(static_cast<size_t>(b.count));
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(packed.size() * sizeof(PackedVertex)), packed.data());
    unpack(packed.data(), b.count, out.data());
  } else {
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(out.size() * sizeof(KitVertex)), out.data());
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return out;
}

// A packed buffer about to receive vertices that do not pack: its contents
// move to new storage in the plain layout.
void widen(VertexBuffer& b) {
  std::vector<KitVertex> all = readVertices(b);
  glDeleteBuffers(1, &b.vbo);
  retireStorage(b.own);
  glGenBuffers(1, &b.vbo);
  b.packed = false;
  storeBuffer(b, true);
  writeVertices(b, 0, all.data(), b.count);
}

// Column-major 4 x 4 of projection * view.
void viewProjection(float out[16]) {
  double sh = std::sin(static_cast<double>(camH)), ch = std::cos(static_cast<double>(camH));
  double sv = std::sin(static_cast<double>(camV)), cv = std::cos(static_cast<double>(camV));
  double st = std::sin(static_cast<double>(camT)), ct = std::cos(static_cast<double>(camT));
  double d[3] = {sh * cv, -sv, ch * cv};
  double r0[3] = {ch, 0, -sh};
  // up = d x r0 (ordinary cross product): (0, 1, 0) when looking level.
  double u0[3] = {d[1] * r0[2] - d[2] * r0[1], d[2] * r0[0] - d[0] * r0[2], d[0] * r0[1] - d[1] * r0[0]};
  double r[3], u[3];
  for (int i = 0; i < 3; i++) {
    r[i] = r0[i] * ct + u0[i] * st;
    u[i] = u0[i] * ct - r0[i] * st;
  }
  double e[3] = {camPos[0], camPos[1], camPos[2]};
  double view[4][4] = {
      {r[0], r[1], r[2], -(r[0] * e[0] + r[1] * e[1] + r[2] * e[2])},
      {u[0], u[1], u[2], -(u[0] * e[0] + u[1] * e[1] + u[2] * e[2])},
      {d[0], d[1], d[2], -(d[0] * e[0] + d[1] * e[1] + d[2] * e[2])},
      {0, 0, 0, 1},
  };
  double n = nearZ, f = farZ;
  if (!(f > n)) f = n + 1.0;
  double fy = 1.0 / std::tan(FIELD_OF_VIEW / 2.0);
  double fx = fy * SCREEN_H / SCREEN_W;
  double proj[4][4] = {
      {fx, 0, 0, 0},
      {0, fy, 0, 0},
      {0, 0, (f + n) / (f - n), -2.0 * f * n / (f - n)},
      {0, 0, 1, 0},
  };
  for (int row = 0; row < 4; row++) {
    for (int col = 0; col < 4; col++) {
      double s = 0;
      for (int k = 0; k < 4; k++) s += proj[row][k] * view[k][col];
      out[col * 4 + row] = static_cast<float>(s);
    }
  }
}

const float IDENTITY4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float IDENTITY3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
}  // namespace

void kitSetupVertexLayout() {
  const Attribute plain[4] = {{3, GL_FLOAT, GL_FALSE, offsetof(KitVertex, pos)},
                              {3, GL_FLOAT, GL_FALSE, offsetof(KitVertex, norm)},
                              {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(KitVertex, dif)},
                              {2, GL_FLOAT, GL_FALSE, offsetof(KitVertex, u)}};
  setupLayout(plain, sizeof(KitVertex));
}

void kitModelMatrix(const float pos[3], const float rot[3], const float scale[3], float model[16],
                    float normal[9]) {
  double sx = std::sin(static_cast<double>(rot[0])), cx = std::cos(static_cast<double>(rot[0]));
  double sy = std::sin(static_cast<double>(rot[1])), cy = std::cos(static_cast<double>(rot[1]));
  double sz = std::sin(static_cast<double>(rot[2])), cz = std::cos(static_cast<double>(rot[2]));
  // Column-vector rotations; about Y, +Z turns toward +X (heading convention).
  double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
  double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
  double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
  double ryx[3][3], r[3][3];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      ryx[i][j] = 0;
      for (int k = 0; k < 3; k++) ryx[i][j] += ry[i][k] * rx[k][j];
    }
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      r[i][j] = 0;
      for (int k = 0; k < 3; k++) r[i][j] += rz[i][k] * ryx[k][j];
    }
  double s[3] = {scale[0], scale[1], scale[2]};
  // Normals take the cofactor of the linear part: R * diag(sy sz, sx sz, sx sy),
  // signed by the determinant; it stays finite when a scale is zero.
  double det = s[0] * s[1] * s[2];
  double sign = det < 0 ? -1.0 : 1.0;
  double cof[3] = {s[1] * s[2] * sign, s[0] * s[2] * sign, s[0] * s[1] * sign};
  for (int col = 0; col < 3; col++) {
    for (int row = 0; row < 3; row++) {
      model[col * 4 + row] = static_cast<float>(r[row][col] * s[col]);
      normal[col * 3 + row] = static_cast<float>(r[row][col] * cof[col]);
    }
    model[col * 4 + 3] = 0;
  }
  model[12] = pos[0];
  model[13] = pos[1];
  model[14] = pos[2];
  model[15] = 1;
}

namespace {
// The state and uniforms of a 3D draw with `p`, all but the placement.
void begin3D(const Program& p, GLuint texture, bool translucent, const KitShade& shade) {
  kitFlush2D();
  kitBindGamePicture();
  if (useZ) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(writeZ ? GL_TRUE : GL_FALSE);
  if (cullBack) {
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
  // Opaque drawing skips blending: reading the picture back costs a
  // software rasteriser dearly.
  if (translucent || kitBlendMode() != BLEND_NONE)
    kitApplyBlendFunc();
  else
    glDisable(GL_BLEND);
  float vp[16];
  viewProjection(vp);
  glUseProgram(p.id);
  glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, vp);
  glUniform3fv(p.lightDir, 1, lightDir);
  glUniform3fv(p.diffuse, 1, shade.diffuse);
  glUniform3fv(p.ambient, 1, shade.ambient);
  glUniform3fv(p.emissive, 1, shade.emissive);
  glUniform1f(p.lightAmbient, LIGHT_AMBIENT);
  glUniform1f(p.alpha, shade.alpha);
  glUniform1f(p.opacity, kitBlendMode() == BLEND_NONE ? 1.0f : static_cast<float>(kitBlendParam()) / 255.0f);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture ? texture : kitWhiteTexture());
  glBindSampler(0, kitSampler(kitBilinearOn(), true));
  glUniform1i(p.tex, 0);
}

void end3D() {
  glBindVertexArray(0);
  glBindSampler(0, 0);
  glDepthMask(GL_TRUE);
}

Program linkProgram(const char* placement, bool translucent) {
  const std::string vertex = std::string(kVertexHead) + placement + kVertex;
  const std::string fragment = std::string(kVertexHead) + (translucent ? kFragmentTranslucent : "") + kFragment;
  Program p;
  p.id = kitCompileProgram(vertex.c_str(), fragment.c_str());
  if (!p.id) return p;
  p.viewProj = glGetUniformLocation(p.id, "uViewProj");
  p.model = glGetUniformLocation(p.id, "uModel");
  p.normal = glGetUniformLocation(p.id, "uNormal");
  p.lightDir = glGetUniformLocation(p.id, "uLightDir");
  p.diffuse = glGetUniformLocation(p.id, "uDiffuse");
  p.ambient = glGetUniformLocation(p.id, "uAmbient");
  p.emissive = glGetUniformLocation(p.id, "uEmissive");
  p.lightAmbient = glGetUniformLocation(p.id, "uLightAmbient");
  p.alpha = glGetUniformLocation(p.id, "uAlpha");
  p.opacity = glGetUniformLocation(p.id, "uOpacity");
  p.tex = glGetUniformLocation(p.id, "uTex");
  return p;
}
}  // namespace

void kitDraw3D(GLuint vao, int first, int count, GLuint texture, bool translucent, const float model[16],
               const float normal[9], const KitShade& shade, bool indexed) {
  const Program& p = program[translucent ? 1 : 0];
  if (!kitDrawing() || !p.id || count <= 0) return;
  begin3D(p, texture, translucent, shade);
  glUniformMatrix4fv(p.model, 1, GL_FALSE, model);
  glUniformMatrix3fv(p.normal, 1, GL_FALSE, normal);
  glBindVertexArray(vao);
  drawTriangles(first, count, indexed);
  end3D();
}

void kitSetupPlacementLayout() {
  glBindBuffer(GL_ARRAY_BUFFER, placementBuffer);
  const GLsizei stride = sizeof(KitPlacementMatrices);
  for (GLuint c = 0; c < 4; c++) {
    glEnableVertexAttribArray(4 + c);
    glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(KitPlacementMatrices, model) + c * 4 * sizeof(float)));
    glVertexAttribDivisor(4 + c, 1);
  }
  for (GLuint c = 0; c < 3; c++) {
    glEnableVertexAttribArray(8 + c);
    glVertexAttribPointer(8 + c, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(KitPlacementMatrices, normal) + c * 3 * sizeof(float)));
    glVertexAttribDivisor(8 + c, 1);
  }
}

void kitDraw3DPlaced(GLuint vao, int first, int count, GLuint texture, bool translucent,
                     const KitPlacementMatrices* placements, int placementCount, const KitShade& shade,
                     bool indexed) {
  const Program& p = placedProgram[translucent ? 1 : 0];
  if (!kitDrawing() || !p.id || count <= 0 || placementCount <= 0) return;
  begin3D(p, texture, translucent, shade);
  glBindVertexArray(vao);
  // Placements go in batches that keep to the triangle budget.
  const int perPlacement = std::max(1, count / 3);
  for (int at = 0; at < placementCount;) {
    const int n = std::min(placementCount - at, std::max(1, (TRIANGLE_BUDGET - pendingTriangles) / perPlacement));
    glBindBuffer(GL_ARRAY_BUFFER, placementBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(KitPlacementMatrices)), placements + at,
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (indexed)
      glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * sizeof(uint32_t)), n);
    else
      glDrawArraysInstanced(GL_TRIANGLES, first, count, n);
    kitNoteDraw(count * n);
    notePending(perPlacement * n);
    at += n;
  }
  end3D();
}

bool kitRender3DInit() {
  for (int t = 0; t < 2; t++) {
    program[t] = linkProgram(kVertexSingle, t == 1);
    placedProgram[t] = linkProgram(kVertexPlaced, t == 1);
    if (!program[t].id || !placedProgram[t].id) return false;
  }
  glGenBuffers(1, &placementBuffer);
#ifdef __EMSCRIPTEN__
  // A browser copies every buffer into storage of its own.
  ownStorage = false;
#else
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // Only where every buffer lives in system memory anyway: a GPU would draw
  // pinned memory across the bus every frame.
  ownStorage = epoxy_has_gl_extension("GL_AMD_pinned_memory") && renderer &&
               (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
#endif
  return true;
}

int kitVertexBufferContents(int vb, KitVertex* out, int count, bool* packed) {
  VertexBuffer* b = bufferOf(vb);
  if (!b || !b->stored || count != b->count) return -1;
  std::vector<KitVertex> all = readVertices(*b);
  std::copy(all.begin(), all.end(), out);
  *packed = b->packed;
  return b->count;
}

size_t kitVertexStorageBytes() {
  size_t n = 0;
  for (const VertexBuffer& b : buffers) n += b.own.bytes;
  for (const Storage& s : spare) n += s.bytes;
  return n;
}

void kitRender3DBeginFrame() {
  pendingTriangles = 0;   // the flip handed everything over
  // Storage no stage took up by now is given back, once no draw reads it.
  for (size_t i = 0; i < spare.size();) {
    if (storageIdle(spare[i], false)) {
      unmapStorage(spare[i]);
      spare.erase(spare.begin() + static_cast<long>(i));
    } else {
      i++;
    }
  }
}

void kitRender3DEnd() {
  if (kitHasGL()) {
    for (VertexBuffer& b : buffers) {
      if (b.vbo) glDeleteBuffers(1, &b.vbo);
      if (b.vao) glDeleteVertexArrays(1, &b.vao);
    }
    for (int t = 0; t < 2; t++) {
      if (program[t].id) glDeleteProgram(program[t].id);
      if (placedProgram[t].id) glDeleteProgram(placedProgram[t].id);
    }
    if (placementBuffer) glDeleteBuffers(1, &placementBuffer);
    glFinish();   // the driver reads the kit's storage until then
    for (VertexBuffer& b : buffers) unmapStorage(b.own);
    for (Storage& s : spare) unmapStorage(s);
  }
  buffers.clear();
  spare.clear();
  ownStorage = false;
  for (int t = 0; t < 2; t++) program[t] = placedProgram[t] = Program{};
  placementBuffer = 0;
  useZ = writeZ = cullBack = false;
  camPos[0] = camPos[1] = camPos[2] = 0;
  camV = camH = camT = 0;
  nearZ = 10.0f;
  farZ = 100000.0f;
  lightDir[0] = 0.57735027f;
  lightDir[1] = -0.57735027f;
  lightDir[2] = 0.57735027f;
  material = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
}

void setUseZBuffer3D(int on) { useZ = on != 0; }
void setWriteZBuffer3D(int on) { writeZ = on != 0; }
void setUseBackCulling(int on) { cullBack = on != 0; }

void clearDrawDepth() {
  if (!kitDrawing()) return;
  kitFlush2D();
  kitBindGamePicture();
  glDepthMask(GL_TRUE);
  // The stencil shares each pixel's word with the depth: clearing both is
  // the fast whole-word clear (see clearDrawScreen).
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void setCameraPositionAndAngle(float x, float y, float z, float v, float h, float t) {
  camPos[0] = x;
  camPos[1] = y;
  camPos[2] = z;
  camV = v;
  camH = h;
  camT = t;
}

void setCameraNearFar(float n, float f) {
  nearZ = n;
  farZ = f;
}

void setLightDirection(float x, float y, float z) {
  double len = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z);
  if (!(len > 0)) return;   // no direction: keep the previous one
  lightDir[0] = static_cast<float>(x / len);
  lightDir[1] = static_cast<float>(y / len);
  lightDir[2] = static_cast<float>(z / len);
}

KitView getView() {
  return {camPos[0], camPos[1], camPos[2], camV, camH, camT, {lightDir[0], lightDir[1], lightDir[2]}};
}

void setView(const KitView& view) {
  setCameraPositionAndAngle(view.x, view.y, view.z, view.v, view.h, view.t);
  std::copy(std::begin(view.light), std::end(view.light), lightDir);
}

void setMaterial(const KitMaterial& m) { material = m; }

int createVertexBuffer(int count, int type) {
  if (type != VERTEX_TYPE_PLAIN || count < 0 || count > (1 << 24)) return -1;
  VertexBuffer b;
  b.count = count;
  b.alive = true;
  if (kitHasGL()) {
    // The storage comes with the data (storeBuffer).
    glGenVertexArrays(1, &b.vao);
    glGenBuffers(1, &b.vbo);
  }
  buffers.push_back(b);
  return makeHandle(HandleKind::VertexBuffer, static_cast<int>(buffers.size() - 1));
}

int setVertexBufferData(int start, const KitVertex* src, int count, int vb) {
  VertexBuffer* b = bufferOf(vb);
  if (!b || !src || start < 0 || count < 0 || start > b->count || count > b->count - start) return -1;
  if (!b->vbo) return 0;
  const bool all = start == 0 && count == b->count;
  if (!all && count == 0) return 0;
  if (!b->stored) {
    b->packed = true;   // until a vertex does not pack
    storeBuffer(*b, all);
  }
  writeVertices(*b, start, src, count);
  return 0;
}

namespace {

// The vertex buffer `vb` made ready to draw with texture `graph` and the
// current material; null when there is nothing to draw.
VertexBuffer* readyToDraw(int vb, int graph, GLuint* texture, KitShade* shade) {
  VertexBuffer* b = bufferOf(vb);
  if (!b || !kitDrawing()) return nullptr;
  *texture = 0;
  if (graph != -1) {
    const KitTextureInfo* t = kitGetTexture(graph);
    if (!t) return nullptr;
    *texture = t->id;
  }
  *shade = {};
  const KitColorF* parts[3] = {&material.diffuse, &material.ambient, &material.emissive};
  float* out[3] = {shade->diffuse, shade->ambient, shade->emissive};
  for (int i = 0; i < 3; i++) {
    out[i][0] = parts[i]->r;
    out[i][1] = parts[i]->g;
    out[i][2] = parts[i]->b;
  }
  // The material's alpha is not applied: meshes set it to 0 and still show.
  shade->alpha = 1.0f;
  if (!b->stored) {   // drawn before its data: zeros, as a fresh buffer holds
    b->packed = true;
    storeBuffer(*b, false);
  }
  b->drawn = true;
  return b;
}

// How far (world units) a group's faces must lie behind the camera, or its
// box outside the view, before it is left out: well beyond any rounding, so
// that only groups the GL would cull or clip whole are skipped.
constexpr float GROUP_MARGIN = 10.0f;

// True when every face of `g` faces away from the camera.
bool facesAway(const KitFaceGroup& g) {
  const int a = g.axis;
  if (a < 0 || a > 2) return false;
  return g.sign > 0 ? camPos[a] < g.lo[a] - GROUP_MARGIN : camPos[a] > g.hi[a] + GROUP_MARGIN;
}

// True when the box of `g` lies wholly outside one of the view volume's
// planes (in clip space, -w <= x, y, z <= w).
bool outsideView(const KitFaceGroup& g, const float vp[16]) {
  float c[8][4];
  for (int i = 0; i < 8; ++i) {
    const float p[3] = {(i & 1) ? g.hi[0] + GROUP_MARGIN : g.lo[0] - GROUP_MARGIN,
                        (i & 2) ? g.hi[1] + GROUP_MARGIN : g.lo[1] - GROUP_MARGIN,
                        (i & 4) ? g.hi[2] + GROUP_MARGIN : g.lo[2] - GROUP_MARGIN};
    for (int r = 0; r < 4; ++r) c[i][r] = vp[r] * p[0] + vp[4 + r] * p[1] + vp[8 + r] * p[2] + vp[12 + r];
  }
  for (int axis = 0; axis < 3; ++axis)
    for (int side = -1; side <= 1; side += 2) {
      bool all = true;
      for (int i = 0; i < 8 && all; ++i) all = side * c[i][axis] > c[i][3];
      if (all) return true;
    }
  return false;
}

// Squared distance from the camera to the nearest point of the group's box.
float distanceSquared(const KitFaceGroup& g) {
  float d = 0;
  for (int a = 0; a < 3; ++a) {
    const float v = camPos[a] < g.lo[a] ? g.lo[a] - camPos[a] : camPos[a] > g.hi[a] ? camPos[a] - g.hi[a] : 0.0f;
    d += v * v;
  }
  return d;
}

}  // namespace

void drawVertexBuffer(int vb, int graph, int trans) {
  GLuint texture;
  KitShade shade;
  VertexBuffer* b = readyToDraw(vb, graph, &texture, &shade);
  if (!b) return;
  kitDraw3D(b->vao, 0, b->count, texture, trans != 0, IDENTITY4, IDENTITY3, shade);
}

void drawVertexBufferGroups(int vb, int graph, const KitFaceGroup* groups, int count) {
  GLuint texture;
  KitShade shade;
  VertexBuffer* b = readyToDraw(vb, graph, &texture, &shade);
  if (!b || !groups || count <= 0) return;
  float vp[16];
  viewProjection(vp);
  struct Run {
    float distance;
    int first, count;
  };
  static std::vector<Run> runs;
  runs.clear();
  for (int i = 0; i < count; ++i) {
    const KitFaceGroup& g = groups[i];
    if (g.count <= 0 || g.first < 0 || g.first > b->count - g.count) continue;
    if ((cullBack && facesAway(g)) || outsideView(g, vp)) continue;
    runs.push_back({distanceSquared(g), g.first, g.count});
  }
  // Nearest first, so that the depth test turns away what lies behind; runs
  // that follow one another in the buffer go in one draw.
  std::stable_sort(runs.begin(), runs.end(), [](const Run& x, const Run& y) { return x.distance < y.distance; });
  size_t out = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (out > 0 && runs[out - 1].first + runs[out - 1].count == runs[i].first)
      runs[out - 1].count += runs[i].count;
    else
      runs[out++] = runs[i];
  }
  runs.resize(out);
  const Program& p = program[0];
  if (!p.id || runs.empty()) return;
  begin3D(p, texture, false, shade);
  glUniformMatrix4fv(p.model, 1, GL_FALSE, IDENTITY4);
  glUniformMatrix3fv(p.normal, 1, GL_FALSE, IDENTITY3);
  glBindVertexArray(b->vao);
  for (const Run& r : runs) drawTriangles(r.first, r.count, false);
  end3D();
}

void deleteVertexBuffer(int vb) {
  VertexBuffer* b = bufferOf(vb);
  if (!b) return;
  if (kitHasGL()) {
    if (b->vbo) glDeleteBuffers(1, &b->vbo);
    if (b->vao) glDeleteVertexArrays(1, &b->vao);
    retireStorage(b->own);
  }
  *b = VertexBuffer{};
}
