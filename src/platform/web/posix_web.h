// Read before every source file of the browser build: renameat2 with
// RENAME_NOREPLACE, which the browser's C library lacks, and an fsync that
// never pauses the program (posix_web.cpp).
#pragma once

#ifdef __cplusplus
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

extern "C" int renameat2(int oldDir, const char* oldPath, int newDir, const char* newPath, unsigned int flags);

// The C library's fsync on the save folder waits for the browser's database,
// which only the functions built to pause may do (see cmake/web.cmake); the
// kit stores the save folder after the frame instead.
extern "C" int kitWebFsync(int fd);
#define fsync kitWebFsync
#endif
