// Sound as both backends share it (kit_sound_core.cpp): the loaded sounds
// and their handles, playing with the voice limit, volumes, and the record
// of plays that tests read. The backend (kit_sound.cpp with SDL_mixer,
// web/kit_sound_web.cpp with Web Audio) decodes the files and sounds the
// voices through the hooks below.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// What every backend keeps of a loaded sound; the backend's own record
// derives from it.
struct KitSound {
  virtual ~KitSound() = default;
  int bufferCount = 1;        // voices at most at once
  int volume = 255;
  int factor = 100;           // the player's volume setting, in percent
  bool ready = false;
  // Start order of looping voices that sound nowhere (no device, or a
  // sound without samples): they count as sounding until stopped.
  std::vector<uint64_t> virtualLoops;
};

// Adds a sound being loaded, with its buffer count brought into range;
// gives its handle.
int kitSoundAdd(std::shared_ptr<KitSound> sound, int bufferCount);
// The sound of a handle and its index, or nullptr.
KitSound* kitSoundOf(int handle, int* indexOut = nullptr);
// The sound at an index, shared (a voice may keep it alive).
std::shared_ptr<KitSound> kitSoundShared(int index);
// Forgets every sound (kitSoundEnd); kitSoundForgetAll forgets the plays
// too (kitSoundReset).
void kitSoundForgetSounds();
void kitSoundForgetAll();

// ---------------------------------------------------------------- hooks of the backend

// Whether plays of the sound reach a device.
bool kitSoundAudible(const KitSound& sound);
// Starts a voice of an audible sound, `start` being its place in the order
// of all plays; false fails the play.
bool kitSoundStartVoice(int handle, int index, KitSound& sound, bool loop, uint64_t start);
// Stops every voice of the sound on the device.
void kitSoundStopVoices(int handle, int index, KitSound& sound);
// Voices of the sound on the device that still sound.
int kitSoundDeviceVoices(int handle, int index, const KitSound& sound);
// The sound's volume or factor changed: voices sounding follow at once.
void kitSoundVolumeChanged(int handle, int index, const KitSound& sound);
// Called for every play that succeeded.
void kitSoundPlayed(const KitSound& sound, bool loop);
