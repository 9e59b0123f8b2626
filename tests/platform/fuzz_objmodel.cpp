// Fuzz target: the model parser on any text. The input is split at the first
// zero byte: the model before it, the material library after it (returned
// for any mtllib name). Every range it returns must lie inside the vertices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/objmodel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(data, 0, size);
  size_t objSize = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
  std::string mtl = zero ? std::string(text + objSize + 1, size - objSize - 1) : std::string();
  ObjModelData model;
  std::string error;
  auto readMtl = [&](const std::string&, std::string* out) {
    if (!zero) return false;
    *out = mtl;
    return true;
  };
  if (!objParse(text, objSize, readMtl, &model, &error)) return 0;
  for (const ObjRange& r : model.ranges) {
    if (r.first < 0 || r.count <= 0 || r.count % 3 != 0 ||
        static_cast<size_t>(r.first) + r.count > model.vertices.size())
      std::abort();
    if (r.material < 0 || static_cast<size_t>(r.material) >= model.materials.size()) std::abort();
    if (r.frame < 0 || r.frame >= model.frameCount) std::abort();
  }
  return 0;
}
