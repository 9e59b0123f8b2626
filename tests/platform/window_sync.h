// Waiting for the X server behind the kit's window (Xlib lives in its own
// source file: its macros clash with GoogleTest's names).
#pragma once

// Returns once the X server has handled every request the kit's window
// connection has sent; false when the kit has no X11 window.
bool syncKitWindow();
