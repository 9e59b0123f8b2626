// The asset catalogue: every model, texture, music track and sound effect the
// game loads at start-up, the loaded assets' handles (one object, assets),
// the model scales, and the titles of the 25 story stages.
#pragma once

#include <cstdint>

constexpr int MODEL_COUNT = 11;
constexpr int TEXTURE_COUNT = 67;
constexpr int MUSIC_COUNT = 3;
constexpr int EFFECT_COUNT = 12;
constexpr int ASSET_COUNT = MODEL_COUNT + TEXTURE_COUNT + MUSIC_COUNT + EFFECT_COUNT;   // 93
constexpr int STORY_STAGES = 25;
constexpr int COUNTBLOCK_TEXTURES = 32;

// The loaded assets: every handle the kit gave for the catalogue's files,
// and the three fonts. Filled once at start-up and read by everyone after.
struct Assets {
  int32_t mdlTobble = -1, mdlCake = -1, mdlEnemy = -1, mdlClock = -1, mdlMoveblock = -1, mdlSurpriseswitch = -1, mdlBack = -1, mdlEnemy2 = -1, mdlCloud = -1, mdlKeyblock = -1, mdlKey = -1;
  int32_t texBlock = -1, texGlass = -1, texGameover = -1, texStageclear = -1, texAllstageclear = -1, texTimeout = -1, texPause = -1, texIcon = -1, texTitle = -1, texTitlemoji = -1;
  int32_t texCountblock[COUNTBLOCK_TEXTURES];
  int32_t texStagesample[STORY_STAGES];
  int32_t bgmTitle = -1, bgmGamemain = -1, bgmStaffcredit = -1;
  int32_t sndSelect1 = -1, sndSelect2 = -1, sndEat = -1, sndJump = -1, sndSwitch = -1, sndSwitchcount = -1, sndKey1 = -1, sndKey2 = -1, sndGameover = -1, sndFall = -1, sndTimeout = -1, sndStageclear = -1;
  // The three fonts of the game ("ＭＳ ゴシック", 2-pixel outline).
  int32_t fontLarge = -1, fontMedium = -1, fontSmall = -1;
};
extern Assets assets;

// Titles of the built-in stages (UTF-8), index = stage number - 1.
extern const char* const stageTitle[STORY_STAGES];

// One catalogue entry: its path (backslash separators, as the game opens it)
// and the handle of `assets` that receives it.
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
// The volume every music track plays at (255 is the file's own level).
constexpr int MUSIC_VOLUME = 200;
// After loading: the model scales; applyModelScalesAndVolumes also sets the
// music's volume at once (the game asks it of its loop instead).
void applyModelScales();
void applyModelScalesAndVolumes();
// The kit as start-up sets it once it runs: the archive's extension and key,
// the 3D switches and clip range, the three fonts and bilinear filtering.
// Tools that draw as the game draws call it too.
void setUpKitForGame();
// Creates the three fonts as start-up does (48, 36 and 24 px, outlined);
// needs a started kit.
void createGameFonts();
// The player's volumes, in percent, as factors on every volume the game
// gives the music tracks and the sound effects (100: as they are).
void applyVolumeSettings(int musicPercent, int effectsPercent);

// Every handle of `assets` to -1.
void resetAssets();
