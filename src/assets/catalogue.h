// The asset catalogue: every model, texture, music track and sound effect the
// game loads at start-up, with the global handle that holds it, the model
// scales, and the titles of the 25 story stages.
#pragma once

#include <cstdint>

constexpr int MODEL_COUNT = 11;
constexpr int TEXTURE_COUNT = 67;
constexpr int MUSIC_COUNT = 3;
constexpr int EFFECT_COUNT = 12;
constexpr int ASSET_COUNT = MODEL_COUNT + TEXTURE_COUNT + MUSIC_COUNT + EFFECT_COUNT;   // 93
constexpr int STORY_STAGES = 25;
constexpr int COUNTBLOCK_TEXTURES = 32;

extern int32_t mdlTobble, mdlCake, mdlEnemy, mdlClock, mdlMoveblock, mdlSurpriseswitch,
    mdlBack, mdlEnemy2, mdlCloud, mdlKeyblock, mdlKey;
extern int32_t texBlock, texGlass, texGameover, texStageclear, texAllstageclear, texTimeout,
    texPause, texIcon, texTitle, texTitlemoji;
extern int32_t texCountblock[COUNTBLOCK_TEXTURES];
extern int32_t texStagesample[STORY_STAGES];
extern int32_t bgmTitle, bgmGamemain, bgmStaffcredit;
extern int32_t sndSelect1, sndSelect2, sndEat, sndJump, sndSwitch, sndSwitchcount, sndKey1,
    sndKey2, sndGameover, sndFall, sndTimeout, sndStageclear;

// The three fonts of the game ("ＭＳ ゴシック", 2-pixel outline).
extern int32_t fontLarge, fontMedium, fontSmall;

// Titles of the built-in stages (UTF-8), index = stage number - 1.
extern const char* const stageTitle[STORY_STAGES];

// One catalogue entry: its path (backslash separators, as the game opens it)
// and the global that receives its handle.
struct AssetEntry {
  const char* path;
  int32_t* handle;
};
// In load order: models, textures, music, effects.
extern const AssetEntry modelAssets[MODEL_COUNT];
extern const AssetEntry textureAssets[TEXTURE_COUNT];
extern const AssetEntry musicAssets[MUSIC_COUNT];
extern const AssetEntry effectAssets[EFFECT_COUNT];

// Queue the loads (the kit's asynchronous loading is switched on around them).
void loadModels();
void loadTextures();
void loadMusicAndSounds();   // music first, then the effects, each with 3 buffers
// After loading: the model scales and the music volume 200.
void applyModelScalesAndVolumes();

// Every handle to -1.
void resetCatalogue();
