// The sound requests carried out through the kit; see requests.h.
#include "stage/requests.h"

#include "assets/catalogue.h"
#include "platform/kit.h"

// Handles only the five sound kinds, returning true once each is handed to the kit.
bool carryOutSound(const Request& r) {
  switch (r.kind) {
    case REQUEST_PLAY: playSound(r.target, r.value); return true;
    case REQUEST_PLAY_IF_SILENT:
      if (!isSoundPlaying(r.target)) playSound(r.target, r.value);
      return true;
    case REQUEST_STOP: stopSound(r.target); return true;
    case REQUEST_VOLUME: setSoundVolume(r.target, r.value); return true;
    case REQUEST_PLAYER_VOLUMES: applyVolumeSettings(r.target, r.value); return true;
    // Save and records writes land here and are left to the caller.
    default: return false;
  }
}
