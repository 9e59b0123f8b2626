// Entry point of the game.
#include "app/app.h"

int main() { return runGame(); }
