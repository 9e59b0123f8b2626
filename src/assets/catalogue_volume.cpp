// The player's music and effects volumes, applied to the catalogue's sounds.
#include "assets/catalogue.h"
#include "platform/kit.h"

void applyVolumeSettings(int musicPercent, int effectsPercent) {
  for (const AssetEntry& a : musicAssets) setSoundVolumeFactor(*a.handle, musicPercent);
  for (const AssetEntry& a : effectAssets) setSoundVolumeFactor(*a.handle, effectsPercent);
}
