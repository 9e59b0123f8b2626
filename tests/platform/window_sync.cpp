/*
 * Blocks until the X server behind SDL's current GL window has handled every request sent so far.
 */
#include "window_sync.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

bool syncKitWindow() {
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo fails unless the caller fills in the version field first.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XSync(info.info.x11.display, False);
  return true;
}
