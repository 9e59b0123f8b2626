// Internals of the kit's drawing core that its own tests check directly,
// kept free of OpenGL so that tests need no GL headers.
#pragma once

#include <cstddef>

// Model matrix (column-major 4 x 4) and normal matrix (column-major 3 x 3)
// for: scale, then turn about X, then Y, then Z, then move.
void kitModelMatrix(const float pos[3], const float rot[3], const float scale[3], float model[16],
                    float normal[9]);

// Bytes the kit has mapped itself for vertex buffers, in use or kept for
// reuse until the next flip (0 where the driver owns all storage).
size_t kitVertexStorageBytes();

// A vertex buffer's vertices as the kit stores them, read back into `out`
// (`count` must be the buffer's size), and whether they are stored packed.
// -1 for no such buffer or one without storage (as without video).
struct KitVertex;
int kitVertexBufferContents(int vb, KitVertex* out, int count, bool* packed);

// Strings rasterised so far (the cache makes repeats free).
int kitFontRasterCount();
// Strings laid out by SDL_ttf to measure their width (repeats are cached).
int kitFontMeasureCount();
