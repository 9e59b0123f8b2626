// 2D drawing in the 800 x 600 game picture: colours, blend modes, filled and
// framed rectangles and textures drawn at their size, stretched or in part.
// Quads are collected into one batch and drawn together when the texture or
// the drawing state changes, or before the picture is cleared, read, flipped
// or drawn on in 3D; a frame of many sprites and strings costs a few draws.
#include <algorithm>
#include <cmath>

#include "platform/kit_core.h"

// Defined in kit_font.cpp: the atlas of rasterised strings.
GLuint kitFontAtlasTexture();

namespace {
struct Vertex2D {
  float x, y, u, v;
  uint8_t col[4];    // colour and opacity
  uint8_t edge[4];   // outline colour of text
};

enum Mode { MODE_IMAGE = 0, MODE_TEXT = 1 };

struct BatchKey {
  GLuint texture = 0;
  bool bilinear = false;
  int mode = MODE_IMAGE;
  bool texAlpha = false;
  bool additive = false;
  bool opaque = false;   // covers what lies below: no blending needed
  bool operator==(const BatchKey&) const = default;
};

int blendMode = BLEND_NONE;
int blendParam = 255;
bool bilinear = false;

GLuint program = 0, vao = 0, vbo = 0, white = 0;
GLuint samplers[4] = {0, 0, 0, 0};   // 2D nearest, 2D bilinear, 3D nearest, 3D bilinear
GLint uTex = -1, uMode = -1, uTexAlpha = -1;
std::vector<Vertex2D> batch;
BatchKey batchKey;

void putColour(uint8_t* out, uint32_t rgb, int alpha) {
  out[0] = static_cast<uint8_t>(rgb >> 16);
  out[1] = static_cast<uint8_t>(rgb >> 8);
  out[2] = static_cast<uint8_t>(rgb);
  out[3] = static_cast<uint8_t>(alpha);
}

// Opacity of the next draw by the current blend mode.
int drawOpacity() { return blendMode == BLEND_NONE ? 255 : blendParam; }

void useKey(const BatchKey& key) {
  if (!batch.empty() && !(key == batchKey)) kitFlush2D();
  batchKey = key;
}

void pushQuad(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2, uint32_t rgb,
              int alpha, uint32_t edge) {
  Vertex2D a{}, b{}, c{}, d{};
  a.x = x1; a.y = y1; a.u = u1; a.v = v1;
  b.x = x2; b.y = y1; b.u = u2; b.v = v1;
  c.x = x1; c.y = y2; c.u = u1; c.v = v2;
  d.x = x2; d.y = y2; d.u = u2; d.v = v2;
  for (Vertex2D* p : {&a, &b, &c, &d}) {
    putColour(p->col, rgb, alpha);
    putColour(p->edge, edge, 255);
  }
  batch.insert(batch.end(), {a, b, c, c, b, d});
}

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aCol;
layout(location = 3) in vec4 aEdge;
out vec2 vUV;
out vec4 vCol;
out vec4 vEdge;
void main() {
  gl_Position = vec4(aPos.x / 400.0 - 1.0, 1.0 - aPos.y / 300.0, 0.0, 1.0);
  vUV = aUV;
  vCol = aCol;
  vEdge = aEdge;
}
)";

// Output is premultiplied by alpha. Text textures carry the glyph interior
// coverage in red and the outline coverage in green, so one rasterisation
// serves every text and edge colour: the interior is laid over the outline.
const char* kFragment = R"(#version 330 core
uniform sampler2D uTex;
uniform int uMode;
uniform bool uTexAlpha;
in vec2 vUV;
in vec4 vCol;
in vec4 vEdge;
out vec4 outColour;
void main() {
  if (uMode == 1) {
    vec2 cov = texture(uTex, vUV).rg;
    float inner = cov.r;
    float outer = max(cov.g, inner);
    vec3 rgb = vCol.rgb * inner + vEdge.rgb * (outer - inner);
    outColour = vec4(rgb, outer) * vCol.a;
  } else {
    vec4 t = texture(uTex, vUV);
    float a = (uTexAlpha ? t.a : 1.0) * vCol.a;
    outColour = vec4(t.rgb * vCol.rgb * a, a);
  }
}
)";
}  // namespace

int kitBlendMode() { return blendMode; }
int kitBlendParam() { return blendParam; }
bool kitBilinearOn() { return bilinear; }

void kitApplyBlendFunc() {
  glEnable(GL_BLEND);
  // The picture's own alpha stays 1 so that read-back shows what a window shows.
  if (blendMode == BLEND_ADD)
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
  else
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
}

GLuint kitSampler(bool on, bool mips) { return samplers[(on ? 1 : 0) | (mips ? 2 : 0)]; }
GLuint kitWhiteTexture() { return white; }

bool kitDraw2DInit() {
  program = kitCompileProgram(kVertex, kFragment);
  if (!program) return false;
  uTex = glGetUniformLocation(program, "uTex");
  uMode = glGetUniformLocation(program, "uMode");
  uTexAlpha = glGetUniformLocation(program, "uTexAlpha");
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), reinterpret_cast<void*>(8));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex2D), reinterpret_cast<void*>(16));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex2D), reinterpret_cast<void*>(20));
  glBindVertexArray(0);

  // 2D images are drawn near their own size and need no mip levels; 3D
  // surfaces pick the nearest mip level (blending two levels costs a third
  // of the frame on a software rasteriser for little gain).
  glGenSamplers(4, samplers);
  for (int i = 0; i < 4; i++) {
    bool linear = i & 1, mips = i & 2;
    GLint mag = linear ? GL_LINEAR : GL_NEAREST;
    GLint min = mips ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST) : mag;
    glSamplerParameteri(samplers[i], GL_TEXTURE_MAG_FILTER, mag);
    glSamplerParameteri(samplers[i], GL_TEXTURE_MIN_FILTER, min);
    // A stretched 2D image must not pull its opposite edge in; 3D surfaces may tile.
    GLint wrap = mips ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_T, wrap);
  }
  const uint8_t px[4] = {255, 255, 255, 255};
  glGenTextures(1, &white);
  glBindTexture(GL_TEXTURE_2D, white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  batch.reserve(6 * 1024);
  return true;
}

void kitDraw2DEnd() {
  if (kitHasGL()) {
    if (program) glDeleteProgram(program);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (samplers[0]) glDeleteSamplers(4, samplers);
    if (white) glDeleteTextures(1, &white);
  }
  program = vao = vbo = white = 0;
  samplers[0] = samplers[1] = samplers[2] = samplers[3] = 0;
  batch.clear();
  batchKey = BatchKey{};
  blendMode = BLEND_NONE;
  blendParam = 255;
  bilinear = false;
}

void kitFlush2D() {
  if (batch.empty() || !kitHasGL()) {
    batch.clear();
    return;
  }
  kitBindGamePicture();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  if (batchKey.opaque)
    glDisable(GL_BLEND);
  else if (batchKey.additive)
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
  else
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, batchKey.texture);
  glBindSampler(0, kitSampler(batchKey.bilinear, false));
  glUniform1i(uTex, 0);
  glUniform1i(uMode, batchKey.mode);
  glUniform1i(uTexAlpha, batchKey.texAlpha ? 1 : 0);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(Vertex2D)), batch.data(),
               GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
  kitNoteDraw(static_cast<int>(batch.size()));
  glBindVertexArray(0);
  glBindSampler(0, 0);
  batch.clear();
}

// Draws a text image from the font atlas (kit_font.cpp); coordinates in
// picture pixels, atlas coordinates in texels.
void kitDrawTextQuad(float x, float y, int w, int h, int atlasX, int atlasY, int atlasSize, uint32_t colour,
                     uint32_t edgeColour) {
  if (!kitDrawing()) return;
  BatchKey key;
  key.texture = kitFontAtlasTexture();
  key.bilinear = false;
  key.mode = MODE_TEXT;
  key.texAlpha = true;
  key.additive = blendMode == BLEND_ADD;
  useKey(key);
  float s = 1.0f / static_cast<float>(atlasSize);
  pushQuad(x, y, x + w, y + h, atlasX * s, atlasY * s, (atlasX + w) * s, (atlasY + h) * s, colour, drawOpacity(),
           edgeColour);
}

uint32_t getColor(int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

void setDrawBlendMode(int mode, int param) {
  if (mode != BLEND_ALPHA && mode != BLEND_ADD) mode = BLEND_NONE;
  blendMode = mode;
  blendParam = std::clamp(param, 0, 255);
}

void setBilinearFiltering(int on) { bilinear = on != 0; }

void drawBox(int x1, int y1, int x2, int y2, uint32_t color, int fill) {
  if (!kitDrawing()) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2) return;
  BatchKey key;
  key.texture = white;
  key.additive = blendMode == BLEND_ADD;
  key.opaque = blendMode == BLEND_NONE;
  useKey(key);
  int a = drawOpacity();
  auto quad = [&](int ax, int ay, int bx, int by) {
    pushQuad(static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(bx), static_cast<float>(by), 0, 0,
             1, 1, color, a, 0);
  };
  if (fill || x2 - x1 <= 2 || y2 - y1 <= 2) {
    quad(x1, y1, x2, y2);
  } else {
    // A one-pixel frame on the inside of the rectangle.
    quad(x1, y1, x2, y1 + 1);
    quad(x1, y2 - 1, x2, y2);
    quad(x1, y1 + 1, x1 + 1, y2 - 1);
    quad(x2 - 1, y1 + 1, x2, y2 - 1);
  }
}

namespace {
void drawTexturePart(float x1, float y1, float x2, float y2, int sx, int sy, int sw, int sh, int graph,
                     int trans) {
  if (!kitDrawing()) return;
  const KitTextureInfo* t = kitGetTexture(graph);
  if (!t) return;
  BatchKey key;
  key.texture = t->id;
  key.bilinear = bilinear;
  key.texAlpha = trans != 0;
  key.additive = blendMode == BLEND_ADD;
  key.opaque = blendMode == BLEND_NONE && !key.texAlpha;
  useKey(key);
  float iw = 1.0f / static_cast<float>(t->w), ih = 1.0f / static_cast<float>(t->h);
  pushQuad(x1, y1, x2, y2, sx * iw, sy * ih, (sx + sw) * iw, (sy + sh) * ih, 0xffffff, drawOpacity(), 0);
}
}  // namespace

void drawGraph(int x, int y, int graph, int trans) {
  const KitTextureInfo* t = kitGetTexture(graph);
  if (!t) return;
  drawTexturePart(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + t->w),
                  static_cast<float>(y + t->h), 0, 0, t->w, t->h, graph, trans);
}

void drawExtendGraph(int x1, int y1, int x2, int y2, int graph, int trans) {
  const KitTextureInfo* t = kitGetTexture(graph);
  if (!t) return;
  drawTexturePart(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                  0, 0, t->w, t->h, graph, trans);
}

void drawRectGraphF(float x, float y, int srcX, int srcY, int w, int h, int graph, int trans) {
  if (w <= 0 || h <= 0) return;
  drawTexturePart(x, y, x + static_cast<float>(w), y + static_cast<float>(h), srcX, srcY, w, h, graph, trans);
}
