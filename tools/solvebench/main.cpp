// solvebench: runs the stage solver on each stage file given and prints, per
// stage, whether it was proven, the play time of the run it found, the
// processor time the search took and, when not proven, why.
//
//   pomporo-solvebench [--seconds N] STAGE...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "solver.h"

int main(int argc, char** argv) {
  double seconds = 60;
  std::vector<std::string> files;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--seconds" && a + 1 < argc) seconds = std::atof(argv[++a]);
    else files.push_back(arg);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: pomporo-solvebench [--seconds N] STAGE...\n");
    return 2;
  }
  int proven = 0;
  double total = 0;
  for (const std::string& f : files) {
    const SolveResult r = solveStageFile(f, seconds);
    total += r.searchSeconds;
    const std::string name = f.substr(f.find_last_of('/') + 1);
    if (r.cleared) {
      ++proven;
      std::printf("%-14s proven      play %6.1f s  search %6.2f s\n", name.c_str(), r.playSeconds, r.searchSeconds);
    } else {
      std::printf("%-14s not proven  %d/%d cakes  search %6.2f s  %s\n", name.c_str(), r.cakesEaten, r.cakes, r.searchSeconds,
                  r.why.c_str());
    }
    std::fflush(stdout);
  }
  std::printf("proven %d of %zu, search %.1f s in all\n", proven, files.size(), total);
  return 0;
}
