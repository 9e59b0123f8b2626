// The helper programs in a web page: a page runs no other programs.
#include "platform/kit.h"

int startHelperProgram(const char*, const char* const*, int) { return -1; }
int pollHelperProgram(int, int*, char*, int) { return -1; }
void stopHelperProgram(int) {}
