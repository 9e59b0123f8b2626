// tinyobjloader compiled into the model fuzz target itself, so that its
// parsing is instrumented (coverage and address checks) like ours.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
