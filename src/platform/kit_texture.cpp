// Textures ("graphs") loaded from DDS files through the kit's file layer:
// read and decoded on the loader thread, uploaded to the GPU on the main
// thread. One texture serves 2D drawing and 3D vertex buffers alike.
// The loader thread also makes the mip levels a file does not bring: the
// software rasteriser's own mipmap generation compiles a shader per size
// and format and costs the main thread up to a quarter of a second per
// texture.
#include <memory>
#include <vector>

#include "platform/dds.h"
#include "platform/kit_core.h"

namespace {
struct TextureEntry {
  KitTextureInfo info{};
  bool ready = false;
};
std::vector<TextureEntry> textures;
bool mipLevels = true;   // see setGraphMipLevels

TextureEntry* entryOf(int graph) {
  if (graph < 0 || handleKind(graph) != HandleKind::Graph) return nullptr;
  size_t i = static_cast<size_t>(handleIndex(graph));
  return i < textures.size() ? &textures[i] : nullptr;
}

bool anyTransparent(const std::vector<uint8_t>& rgba) {
  for (size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 255) return true;
  return false;
}
}  // namespace

// Reads and decodes a DDS file with its whole mip chain, or its first level
// alone; used by textures and by model materials.
bool kitReadDds(const char* path, DdsImage* image, bool mips) {
  uint8_t* data = nullptr;
  int64_t size = 0;
  if (!readWholeFile(path, &data, &size, ddsLargestUsefulFile())) return false;
  bool ok = size > 0 && ddsDecode(data, static_cast<size_t>(size), image);
  freeWholeFile(data);
  if (ok && mips) ddsBuildMipLevels(image);
  if (ok && !mips) image->levels.resize(1);
  return ok;
}

GLuint kitUploadTexture(int w, int h, const std::vector<std::vector<uint8_t>>& levels) {
  // Storage for every level at once: given level by level, the software
  // rasteriser allocates (and zero-fills) the texture's memory twice over.
  // The levels are all there (kitReadDds completes the chain, or keeps the
  // first level alone).
#ifdef __EMSCRIPTEN__
  constexpr bool immutable = true;   // part of WebGL 2
#else
  static const bool immutable = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_texture_storage");
#endif
  const int count = static_cast<int>(levels.size());
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (immutable) glTexStorage2D(GL_TEXTURE_2D, count, GL_RGBA8, w, h);
  for (size_t i = 0; i < levels.size(); i++) {
    int lw = w >> i > 0 ? w >> i : 1, lh = h >> i > 0 ? h >> i : 1;
    if (immutable)
      glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), 0, 0, lw, lh, GL_RGBA, GL_UNSIGNED_BYTE,
                      levels[i].data());
    else
      glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RGBA8, lw, lh, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   levels[i].data());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, count - 1);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

const KitTextureInfo* kitGetTexture(int graph) {
  TextureEntry* e = entryOf(graph);
  return e && e->ready && e->info.id ? &e->info : nullptr;
}

int loadGraph(const char* path) {
  if (!path) return -1;
  int handle = makeHandle(HandleKind::Graph, static_cast<int>(textures.size()));
  textures.emplace_back();
  struct Decoded {
    DdsImage image;
    bool hasAlpha = false;
  };
  auto load = std::make_shared<Decoded>();
  std::string file = path;
  const bool mips = mipLevels;
  kitLoadStart(
      handle,
      [load, file, mips] {
        if (!kitReadDds(file.c_str(), &load->image, mips)) return false;
        load->hasAlpha = anyTransparent(load->image.levels[0]);
        return true;
      },
      [load, handle] {
        TextureEntry* e = entryOf(handle);
        if (!e) return false;
        const DdsImage& image = load->image;
        e->info.w = image.width;
        e->info.h = image.height;
        e->info.hasAlpha = load->hasAlpha;
        if (kitHasGL()) e->info.id = kitUploadTexture(image.width, image.height, image.levels);
        e->ready = true;
        load->image.levels.clear();
        return true;
      });
  if (!kitAsyncEnabled() && getHandleLoadState(handle) != LOAD_STATE_READY) return -1;
  return handle;
}

int getGraphSize(int graph, int* w, int* h) {
  TextureEntry* e = entryOf(graph);
  if (!e || !e->ready) return -1;
  if (w) *w = e->info.w;
  if (h) *h = e->info.h;
  return 0;
}

void setGraphMipLevels(int on) { mipLevels = on != 0; }

void kitTextureEnd() {
  if (kitHasGL())
    for (TextureEntry& e : textures)
      if (e.info.id) glDeleteTextures(1, &e.info.id);
  textures.clear();
  textures.shrink_to_fit();
  mipLevels = true;
}
