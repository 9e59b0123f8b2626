// The implementations of the header-only libraries the kit uses, which the
// desktop build takes from Debian's shared libraries.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
