// Sound, whatever sounds it. Voices: a sound loaded with a buffer count of
// n sounds at most n times at once; playing it again while n voices sound
// stops the OLDEST voice and starts the new one in its place, so the latest
// event is always heard. Where plays reach no device (the logic-only run
// mode, no audio, a sound that only was checked) they are still counted: a
// looping voice sounds until it is stopped and a one-shot voice is over at
// once. Volume 0..255 scales the amplitude linearly; 255 is the file's own
// level.
#include "platform/kit_sound_core.h"

#include <algorithm>

#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/kit_testing.h"

namespace {
constexpr int MAX_BUFFERS = 64;

std::vector<std::shared_ptr<KitSound>> sounds;
uint64_t playSequence = 0;
std::vector<KitSoundEvent> played;
}  // namespace

int kitSoundAdd(std::shared_ptr<KitSound> sound, int bufferCount) {
  sound->bufferCount = std::clamp(bufferCount, 1, MAX_BUFFERS);
  const int handle = makeHandle(HandleKind::Sound, static_cast<int>(sounds.size()));
  sounds.push_back(std::move(sound));
  kitTestNoteCall(KitCallKind::LoadSound, handle, bufferCount);
  return handle;
}

KitSound* kitSoundOf(int handle, int* indexOut) {
  if (handleKind(handle) != HandleKind::Sound) return nullptr;
  const int index = handleIndex(handle);
  if (index >= static_cast<int>(sounds.size())) return nullptr;
  if (indexOut) *indexOut = index;
  return sounds[index].get();
}

std::shared_ptr<KitSound> kitSoundShared(int index) { return sounds[index]; }

void kitSoundForgetSounds() { sounds.clear(); }

void kitSoundForgetAll() {
  sounds.clear();
  playSequence = 0;
  played.clear();
}

int playSound(int handle, int playType) {
  kitTestNoteCall(KitCallKind::PlaySound, handle, playType);
  int index;
  KitSound* s = kitSoundOf(handle, &index);
  if (!s || !s->ready) return -1;
  const bool loop = playType == PLAY_LOOP;
  const uint64_t start = ++playSequence;
  if (!kitSoundAudible(*s)) {
    if (loop) {
      if (static_cast<int>(s->virtualLoops.size()) >= s->bufferCount) s->virtualLoops.erase(s->virtualLoops.begin());
      s->virtualLoops.push_back(start);
    }
  } else if (!kitSoundStartVoice(handle, index, *s, loop, start)) {
    return -1;
  }
  played.push_back({handle, playType});
  kitSoundPlayed(*s, loop);
  return 0;
}

void stopSound(int handle) {
  kitTestNoteCall(KitCallKind::StopSound, handle, 0);
  int index;
  KitSound* s = kitSoundOf(handle, &index);
  if (!s) return;
  s->virtualLoops.clear();
  kitSoundStopVoices(handle, index, *s);
}

int kitTestActiveVoices(int handle) {
  int index;
  const KitSound* s = kitSoundOf(handle, &index);
  if (!s) return 0;
  return static_cast<int>(s->virtualLoops.size()) + kitSoundDeviceVoices(handle, index, *s);
}

int isSoundPlaying(int handle) {
  kitTestNoteCall(KitCallKind::IsSoundPlaying, handle, 0);
  if (!kitSoundOf(handle)) return -1;
  return kitTestActiveVoices(handle) > 0 ? 1 : 0;
}

namespace {
// Sets the sound's volume or factor, brought into 0..top. Voices already
// sounding follow at once: the pause lowers the music while it plays.
void setLevel(int handle, int KitSound::*level, int value, int top) {
  int index;
  KitSound* s = kitSoundOf(handle, &index);
  if (!s) return;
  s->*level = std::clamp(value, 0, top);
  kitSoundVolumeChanged(handle, index, *s);
}
}  // namespace

void setSoundVolume(int handle, int volume) {
  kitTestNoteCall(KitCallKind::SetSoundVolume, handle, volume);
  setLevel(handle, &KitSound::volume, volume, 255);
}

void setSoundVolumeFactor(int handle, int percent) {
  kitTestNoteCall(KitCallKind::SetSoundVolumeFactor, handle, percent);
  setLevel(handle, &KitSound::factor, percent, 100);
}

int kitTestSoundVolume(int handle) {
  const KitSound* s = kitSoundOf(handle);
  return s ? s->volume : -1;
}

std::vector<KitSoundEvent> kitTestPlayedSounds() { return played; }
void kitTestClearPlayedSounds() { played.clear(); }
