// Read before every source file of the browser build: renameat2 with
// RENAME_NOREPLACE, which the browser's C library lacks (posix_web.cpp).
#pragma once

#ifdef __cplusplus
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

extern "C" int renameat2(int oldDir, const char* oldPath, int newDir, const char* newPath, unsigned int flags);
#endif
