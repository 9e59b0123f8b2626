// The autopilot's route files from any text: parsed or refused with a
// message, never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "route.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<Segment> route;
  std::string error;
  if (!parseRoute(std::string(reinterpret_cast<const char*>(data), size), route, error) && error.empty()) std::abort();
  return 0;
}
