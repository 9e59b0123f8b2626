// Private glue between the kit's drawing files (window, 2D, fonts, textures,
// 3D, models) and its test support. Only files of src/platform include this;
// it is the one place outside the .cpp files that sees OpenGL: OpenGL 3.3
// core through epoxy on the desktop, WebGL 2 (OpenGL ES 3.0) in the browser.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
// WebGL 2 reads buffers back (getBufferSubData) although OpenGL ES 3.0 has no
// such call; Emscripten provides it under the desktop name.
extern "C" void glGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data);
#else
#include <epoxy/gl.h>
#endif

#include <cstdint>
#include <vector>

#include "platform/kit_core_testing.h"
#include "platform/kit_internal.h"
#include "platform/kit_testing.h"

// ---------------------------------------------------------------- run state

// True when draw calls should reach the GPU: the kit has started with video,
// the run mode is not Logic and tests have not switched drawing off.
bool kitDrawing();
// True when a GL context exists (uploads happen even while drawing is off).
bool kitHasGL();

// Test-support state kept by kit_testing_core.cpp and read by the window.
bool kitTestDrawingEnabled();
bool kitTestVirtualClockOn();
int kitTestVirtualNow();
void kitTestNoteSleep(int ms);
bool kitTestCloseRequested();
void kitTestForgetClose();
void kitTestNoteFlip();   // counts the flip and runs the test hook
const char* kitTestProgramFolderOverride();   // nullptr when not set
// The room kitTestSetWindowRoom stands in with; false when none.
bool kitTestWindowRoom(int* w, int* h);
void kitTestCoreReset();

// ---------------------------------------------------------------- game picture

// Binds the 800 x 600 offscreen picture as the drawing target.
void kitBindGamePicture();
// Reads the game picture, RGBA, top row first. False without GL.
bool kitReadGamePicture(std::vector<uint8_t>& rgba);

// Counts one draw call of `vertices` triangle vertices (kitTestBeginDrawStats).
void kitNoteDraw(int vertices);

// ---------------------------------------------------------------- shared GL helpers

GLuint kitCompileProgram(const char* vertexSource, const char* fragmentSource);
// Sampler objects: nearest or bilinear, with or without mip levels.
GLuint kitSampler(bool bilinear, bool mips);
// A 1 x 1 opaque white texture for untextured drawing.
GLuint kitWhiteTexture();
// Sets up the attribute layout of KitVertex on the bound VAO and VBO.
void kitSetupVertexLayout();

// Blend state of setDrawBlendMode (shared by 2D and 3D).
int kitBlendMode();
int kitBlendParam();
bool kitBilinearOn();
// Applies the GL blend function for the current mode (premultiplied colour).
void kitApplyBlendFunc();

// Pending 2D quads are drawn before anything else touches the picture.
void kitFlush2D();

// Textures made by loadGraph: the GL name and size, or nullptr while the
// handle is loading, failed or unknown.
struct KitTextureInfo {
  GLuint id;
  int w, h;
  bool hasAlpha;   // some texel is not fully opaque
};
const KitTextureInfo* kitGetTexture(int graph);

// Uploads RGBA8 levels (level 0 first) as a texture with exactly those mip
// levels.
GLuint kitUploadTexture(int w, int h, const std::vector<std::vector<uint8_t>>& levels);

// ---------------------------------------------------------------- 3D drawing (kit_render3d.cpp)

// How a piece of 3D geometry reacts to the light (see kit_render3d.cpp).
struct KitShade {
  float diffuse[3];
  float ambient[3];
  float emissive[3];
  float alpha;
};
// Draws `count` vertices from `first` of a VAO laid out as KitVertex, with the
// camera, light, depth, culling and blend state in effect. `translucent`
// blends by texture and vertex alpha. With `indexed`, first and count are
// positions in the VAO's element buffer of 32-bit indices.
void kitDraw3D(GLuint vao, int first, int count, GLuint texture, bool translucent, const float model[16],
               const float normal[9], const KitShade& shade, bool indexed = false);
// The model and normal matrices of one placement (kitModelMatrix).
struct KitPlacementMatrices {
  float model[16];
  float normal[9];
};
// Sets up, on the bound VAO, per-instance attributes that read placements
// from the buffer kitDraw3DPlaced fills.
void kitSetupPlacementLayout();
// kitDraw3D once for each placement, in order, as one instanced draw; the VAO
// must have the placement layout.
void kitDraw3DPlaced(GLuint vao, int first, int count, GLuint texture, bool translucent,
                     const KitPlacementMatrices* placements, int placementCount, const KitShade& shade,
                     bool indexed = false);

// ---------------------------------------------------------------- module lifetimes
// Each *Init runs inside kitInit after the GL context exists (or without one
// in Logic mode); each *End frees its resources and puts every global back
// to its program-start value.

bool kitDraw2DInit();
void kitDraw2DEnd();
bool kitFontInit();
void kitFontEnd();
void kitTextureEnd();
bool kitRender3DInit();
void kitRender3DEnd();
void kitModelEnd();
void kitAsyncEnd();
void kitFontBeginFrame();   // called at every flip (cache bookkeeping)
void kitRender3DBeginFrame();   // called at every flip (spare vertex storage)
