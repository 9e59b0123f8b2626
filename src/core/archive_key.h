// The key string and file extension of the game's data archive. The key is a
// build setting (the CMake cache variable POMPORO_ARCHIVE_KEY), so that the
// game, the packer and the tools always agree and nobody edits it in code.
#pragma once

#ifndef POMPORO_ARCHIVE_KEY
#error "POMPORO_ARCHIVE_KEY comes from the build (CMakeLists.txt)"
#endif

inline constexpr const char* GAME_ARCHIVE_KEY = POMPORO_ARCHIVE_KEY;
inline constexpr const char* GAME_ARCHIVE_EXTENSION = "bin";
