// Shared internals of the presentation files. Not for other layers.
#pragma once

#include <cstdint>

// 1 while the clock stands on its last frame before 00:00 and the time-out
// sound has already been started for it, so that a clock held there (pause,
// a result raised on that frame, a fade) does not restart the sound every frame.
extern int32_t timeoutSoundLatch;

// Constants of the presentation that several files use.
constexpr float VIEW_PI = 3.1415927f;
constexpr float VIEW_HALF_PI = 1.5707964f;
