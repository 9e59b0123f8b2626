// Textures ("graphs") loaded from DDS files through the kit's file layer:
// read and decoded on the loader thread, uploaded to the GPU on the main
// thread. One texture serves 2D drawing and 3D vertex buffers alike.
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

// Reads and decodes a DDS file; used by textures and by model materials.
bool kitReadDds(const char* path, DdsImage* image) {
  uint8_t* data = nullptr;
  int64_t size = 0;
  if (!readWholeFile(path, &data, &size)) return false;
  bool ok = size > 0 && ddsDecode(data, static_cast<size_t>(size), image);
  freeWholeFile(data);
  return ok;
}

GLuint kitUploadTexture(int w, int h, const std::vector<std::vector<uint8_t>>& levels) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (size_t i = 0; i < levels.size(); i++) {
    int lw = w >> i > 0 ? w >> i : 1, lh = h >> i > 0 ? h >> i : 1;
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RGBA8, lw, lh, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 levels[i].data());
  }
  if (levels.size() == 1) {
    glGenerateMipmap(GL_TEXTURE_2D);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels.size() - 1));
  }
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
  auto image = std::make_shared<DdsImage>();
  std::string file = path;
  kitLoadStart(
      handle, [image, file] { return kitReadDds(file.c_str(), image.get()); },
      [image, handle] {
        TextureEntry* e = entryOf(handle);
        if (!e) return false;
        e->info.w = image->width;
        e->info.h = image->height;
        e->info.hasAlpha = anyTransparent(image->levels[0]);
        if (kitHasGL()) e->info.id = kitUploadTexture(image->width, image->height, image->levels);
        e->ready = true;
        image->levels.clear();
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

void kitTextureEnd() {
  if (kitHasGL())
    for (TextureEntry& e : textures)
      if (e.info.id) glDeleteTextures(1, &e.info.id);
  textures.clear();
  textures.shrink_to_fit();
}
