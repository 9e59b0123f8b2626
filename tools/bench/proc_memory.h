// The benchmarks' memory readings: a line of /proc/self/status in megabytes
// (VmRSS now, VmHWM the peak); -1/1024 when the line is missing.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

inline double statusMb(const char* key) {
  double kb = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, key, n) == 0 && line[n] == ':') kb = std::atof(line + n + 1);
    std::fclose(f);
  }
  return kb / 1024.0;
}
