// What a frame step asks of the world outside the game's state: sounds and
// music to start, stop or turn up and down, and save and records files to
// write. The step appends them in the order it meets them; the main loop
// carries them out after the step (app/app_requests.cpp). A run that must
// stay silent and leave no file (the ghost's track, the solver, the
// headless runner) never carries them out.
#pragma once

#include <cstdint>

constexpr int32_t REQUEST_PLAY = 1;             // sound `target`, play type `value` (PLAY_BACK, PLAY_LOOP)
constexpr int32_t REQUEST_PLAY_IF_SILENT = 2;   // the same, unless a voice of it sounds already
constexpr int32_t REQUEST_STOP = 3;             // every voice of sound `target`
constexpr int32_t REQUEST_VOLUME = 4;           // sound `target` at volume `value` (0..255)
constexpr int32_t REQUEST_PLAYER_VOLUMES = 5;   // the player's music (`target`) and effects (`value`) volumes, in %
constexpr int32_t REQUEST_WRITE_SAVE = 6;       // slot `target`'s save file, made (SAVE_CREATE) or written (SAVE_WRITE): `value`
constexpr int32_t REQUEST_WRITE_RECORDS = 7;    // slot `target`'s records file, with the run just cleared offered to it

struct Request {
  int32_t kind;
  int32_t target;
  int32_t value;
};

// The list of one frame. No frame asks for more than a handful; what does
// not fit is counted in `lost` rather than written past the end.
constexpr int MAX_REQUESTS = 64;
struct Requests {
  int32_t count;
  int32_t lost;
  Request list[MAX_REQUESTS];
};

inline void request(Requests& q, int32_t kind, int32_t target, int32_t value = 0) {
  if (q.count >= MAX_REQUESTS) {
    ++q.lost;
    return;
  }
  q.list[q.count++] = Request{kind, target, value};
}

inline void clearRequests(Requests& q) {
  q.count = 0;
  q.lost = 0;
}

inline void requestPlay(Requests& q, int32_t sound, int32_t playType) { request(q, REQUEST_PLAY, sound, playType); }
inline void requestStop(Requests& q, int32_t sound) { request(q, REQUEST_STOP, sound); }
inline void requestVolume(Requests& q, int32_t sound, int32_t volume) { request(q, REQUEST_VOLUME, sound, volume); }

// Carries out one request if it is a sound's (play, stop, volume); false
// for any other, which is the caller's to carry out.
bool carryOutSound(const Request& r);
