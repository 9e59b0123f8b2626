// The helper programs in a web page: a page runs no other programs.
#include "platform/kit.h"

// A page ends with its tab, never by itself (the player's Esc there leaves
// full screen or closes a prompt).
int programCanEnd() { return 0; }

int startHelperProgram(const char*, const char* const*, int) { return -1; }
int pollHelperProgram(int, int*, char*, int) { return -1; }
void stopHelperProgram(int) {}
