// The asset catalogue: paths, handles, load order, scales and stage titles.
#include "assets/catalogue.h"

#include "platform/kit.h"

// The one object whose handles every catalogue entry below points into; resetAssets gives each of
// them, the two arrays included, -1 again.
Assets assets;

// Entry k is the title of stage k+1, the same numbering texStagesample[k] follows in
// textureAssets, where it loads StageNN with NN = k+1.
const char* const stageTitle[STORY_STAGES] = {
    "ケーキ５個食べよう",
    "敵をよけろ！！",
    "ジャンプジャンプジャンプ！！",
    "隠されたケーキを探せ！！",
    "敵をよけろ！！その２",
    "動くブロック",
    "敵だらけの塔",
    "隠されたカギを探せ！！",
    "時間で消えるブロックと敵に注意しよう！！",
    "時間がねぇ急げ急げ！！",
    "敵をよけろ！！その３",
    "敵だらけの塔　エキスパート",
    "落とし穴に気をつけろ！！",
    "ジャンプジャンプジャンプ！！その２",
    "ぐるぐる回れ！！",
    "ケーキ５０個食べよう",
    "あっち行ったりこっち行ったり・・・",
    "ゴールへの道は３つ",
    "動くブロック　その２",
    "ピラミッドステージ",
    "ジャングルジムステージ",
    "敵をよけろ！！その４",
    "ピラミッド探検隊",
    "トゲだらけの迷路",
    "落とし穴に気をつけろ！！その２",
};

// Each entry names the handle it fills, so the load loops need no code of their own per asset. The
// list must fill all MODEL_COUNT places, because the loops dereference every entry's handle.
const AssetEntry modelAssets[MODEL_COUNT] = {
    {"Data\\Model\\Tobble.mv1", &assets.mdlTobble},
    {"Data\\Model\\Cake.mv1", &assets.mdlCake},
    {"Data\\Model\\Enemy.mv1", &assets.mdlEnemy},
    {"Data\\Model\\Clock.mv1", &assets.mdlClock},
    {"Data\\Model\\Moveblock.mv1", &assets.mdlMoveblock},
    {"Data\\Model\\Surpriseswitch.mv1", &assets.mdlSurpriseswitch},
    {"Data\\Model\\Back.mv1", &assets.mdlBack},
    {"Data\\Model\\Enemy2.mv1", &assets.mdlEnemy2},
    {"Data\\Model\\Cloud.mv1", &assets.mdlCloud},
    {"Data\\Model\\Keyblock.mv1", &assets.mdlKeyblock},
    {"Data\\Model\\Key.mv1", &assets.mdlKey},
};

// 10 single textures, 32 count-block textures and 25 stage samples make TEXTURE_COUNT's 67. The
// count blocks must stay one run in texCountblock, since loadTextures picks them out by address
// range.
const AssetEntry textureAssets[TEXTURE_COUNT] = {
    {"Data\\Texture\\Block.dds", &assets.texBlock},
    {"Data\\Texture\\Glass.dds", &assets.texGlass},
    {"Data\\Texture\\Gameover.dds", &assets.texGameover},
    {"Data\\Texture\\Stageclear.dds", &assets.texStageclear},
    {"Data\\Texture\\Allstageclear.dds", &assets.texAllstageclear},
    {"Data\\Texture\\Timeout.dds", &assets.texTimeout},
    {"Data\\Texture\\Pause.dds", &assets.texPause},
    {"Data\\Texture\\Icon.dds", &assets.texIcon},
    {"Data\\Texture\\Title.dds", &assets.texTitle},
    {"Data\\Texture\\Titlemoji.dds", &assets.texTitlemoji},
    {"Data\\Texture\\Countblock\\Countblock01.dds", &assets.texCountblock[0]},
    {"Data\\Texture\\Countblock\\Countblock02.dds", &assets.texCountblock[1]},
    {"Data\\Texture\\Countblock\\Countblock03.dds", &assets.texCountblock[2]},
    {"Data\\Texture\\Countblock\\Countblock04.dds", &assets.texCountblock[3]},
    {"Data\\Texture\\Countblock\\Countblock05.dds", &assets.texCountblock[4]},
    {"Data\\Texture\\Countblock\\Countblock06.dds", &assets.texCountblock[5]},
    {"Data\\Texture\\Countblock\\Countblock07.dds", &assets.texCountblock[6]},
    {"Data\\Texture\\Countblock\\Countblock08.dds", &assets.texCountblock[7]},
    {"Data\\Texture\\Countblock\\Countblock09.dds", &assets.texCountblock[8]},
    {"Data\\Texture\\Countblock\\Countblock10.dds", &assets.texCountblock[9]},
    {"Data\\Texture\\Countblock\\Countblock11.dds", &assets.texCountblock[10]},
    {"Data\\Texture\\Countblock\\Countblock12.dds", &assets.texCountblock[11]},
    {"Data\\Texture\\Countblock\\Countblock13.dds", &assets.texCountblock[12]},
    {"Data\\Texture\\Countblock\\Countblock14.dds", &assets.texCountblock[13]},
    {"Data\\Texture\\Countblock\\Countblock15.dds", &assets.texCountblock[14]},
    {"Data\\Texture\\Countblock\\Countblock16.dds", &assets.texCountblock[15]},
    {"Data\\Texture\\Countblock\\Countblock17.dds", &assets.texCountblock[16]},
    {"Data\\Texture\\Countblock\\Countblock18.dds", &assets.texCountblock[17]},
    {"Data\\Texture\\Countblock\\Countblock19.dds", &assets.texCountblock[18]},
    {"Data\\Texture\\Countblock\\Countblock20.dds", &assets.texCountblock[19]},
    {"Data\\Texture\\Countblock\\Countblock21.dds", &assets.texCountblock[20]},
    {"Data\\Texture\\Countblock\\Countblock22.dds", &assets.texCountblock[21]},
    {"Data\\Texture\\Countblock\\Countblock23.dds", &assets.texCountblock[22]},
    {"Data\\Texture\\Countblock\\Countblock24.dds", &assets.texCountblock[23]},
    {"Data\\Texture\\Countblock\\Countblock25.dds", &assets.texCountblock[24]},
    {"Data\\Texture\\Countblock\\Countblock26.dds", &assets.texCountblock[25]},
    {"Data\\Texture\\Countblock\\Countblock27.dds", &assets.texCountblock[26]},
    {"Data\\Texture\\Countblock\\Countblock28.dds", &assets.texCountblock[27]},
    {"Data\\Texture\\Countblock\\Countblock29.dds", &assets.texCountblock[28]},
    {"Data\\Texture\\Countblock\\Countblock30.dds", &assets.texCountblock[29]},
    {"Data\\Texture\\Countblock\\Countblock31.dds", &assets.texCountblock[30]},
    {"Data\\Texture\\Countblock\\Countblock32.dds", &assets.texCountblock[31]},
    {"Data\\Texture\\Stagesample\\Stage01.dds", &assets.texStagesample[0]},
    {"Data\\Texture\\Stagesample\\Stage02.dds", &assets.texStagesample[1]},
    {"Data\\Texture\\Stagesample\\Stage03.dds", &assets.texStagesample[2]},
    {"Data\\Texture\\Stagesample\\Stage04.dds", &assets.texStagesample[3]},
    {"Data\\Texture\\Stagesample\\Stage05.dds", &assets.texStagesample[4]},
    {"Data\\Texture\\Stagesample\\Stage06.dds", &assets.texStagesample[5]},
    {"Data\\Texture\\Stagesample\\Stage07.dds", &assets.texStagesample[6]},
    {"Data\\Texture\\Stagesample\\Stage08.dds", &assets.texStagesample[7]},
    {"Data\\Texture\\Stagesample\\Stage09.dds", &assets.texStagesample[8]},
    {"Data\\Texture\\Stagesample\\Stage10.dds", &assets.texStagesample[9]},
    {"Data\\Texture\\Stagesample\\Stage11.dds", &assets.texStagesample[10]},
    {"Data\\Texture\\Stagesample\\Stage12.dds", &assets.texStagesample[11]},
    {"Data\\Texture\\Stagesample\\Stage13.dds", &assets.texStagesample[12]},
    {"Data\\Texture\\Stagesample\\Stage14.dds", &assets.texStagesample[13]},
    {"Data\\Texture\\Stagesample\\Stage15.dds", &assets.texStagesample[14]},
    {"Data\\Texture\\Stagesample\\Stage16.dds", &assets.texStagesample[15]},
    {"Data\\Texture\\Stagesample\\Stage17.dds", &assets.texStagesample[16]},
    {"Data\\Texture\\Stagesample\\Stage18.dds", &assets.texStagesample[17]},
    {"Data\\Texture\\Stagesample\\Stage19.dds", &assets.texStagesample[18]},
    {"Data\\Texture\\Stagesample\\Stage20.dds", &assets.texStagesample[19]},
    {"Data\\Texture\\Stagesample\\Stage21.dds", &assets.texStagesample[20]},
    {"Data\\Texture\\Stagesample\\Stage22.dds", &assets.texStagesample[21]},
    {"Data\\Texture\\Stagesample\\Stage23.dds", &assets.texStagesample[22]},
    {"Data\\Texture\\Stagesample\\Stage24.dds", &assets.texStagesample[23]},
    {"Data\\Texture\\Stagesample\\Stage25.dds", &assets.texStagesample[24]},
};

// Loaded before the effects. MUSIC_COUNT + EFFECT_COUNT gives 15 sound handles in all.
const AssetEntry musicAssets[MUSIC_COUNT] = {
    {"Data\\Bgm\\Title.mp3", &assets.bgmTitle},
    {"Data\\Bgm\\Gamemain.mp3", &assets.bgmGamemain},
    {"Data\\Bgm\\Staffcredit.mp3", &assets.bgmStaffcredit},
};

const AssetEntry effectAssets[EFFECT_COUNT] = {
    {"Data\\Sound\\Select1.mp3", &assets.sndSelect1},
    {"Data\\Sound\\Select2.mp3", &assets.sndSelect2},
    {"Data\\Sound\\Eat.mp3", &assets.sndEat},
    {"Data\\Sound\\Jump.mp3", &assets.sndJump},
    {"Data\\Sound\\Switch.mp3", &assets.sndSwitch},
    {"Data\\Sound\\Switchcount.mp3", &assets.sndSwitchcount},
    {"Data\\Sound\\Key1.wav", &assets.sndKey1},
    {"Data\\Sound\\Key2.wav", &assets.sndKey2},
    {"Data\\Sound\\Gameover.mp3", &assets.sndGameover},
    {"Data\\Sound\\Fall.wav", &assets.sndFall},
    {"Data\\Sound\\Timeout.wav", &assets.sndTimeout},
    {"Data\\Sound\\Stageclear.mp3", &assets.sndStageclear},
};

// Under the asynchronous loading that startGame turns on around these calls, the handle is stored
// at once while the file is still being read.
void loadModels() {
  for (const AssetEntry& a : modelAssets) *a.handle = loadModel(a.path);
}

void loadTextures() {
  // Only the block textures are drawn in 3D, where far faces read smaller
  // mip levels; the rest are pictures drawn in 2D.
  for (const AssetEntry& a : textureAssets) {
    // Chosen by which handle the entry fills, not by path: texBlock, texGlass, or any address from
    // texCountblock[0] to texCountblock[31]. A new texture drawn in 3D must be added to this test.
    const bool blocks = a.handle == &assets.texBlock || a.handle == &assets.texGlass ||
                        (a.handle >= &assets.texCountblock[0] && a.handle <= &assets.texCountblock[COUNTBLOCK_TEXTURES - 1]);
    // Set anew before every load because the value changes from one texture to the next: 1 for the
    // block textures, 0 for the pictures.
    setGraphMipLevels(blocks ? 1 : 0);
    *a.handle = loadGraph(a.path);
  }
  // Leaves the setting at 1, the blocks' value, for whatever loads textures after this.
  setGraphMipLevels(1);
}

// The order is music first, then effects, as the header gives it; getAsyncLoadCount in startGame
// counts these with the models and textures.
void loadMusicAndSounds() {
  // The 3 is the buffer count the header names for every sound.
  for (const AssetEntry& a : musicAssets) *a.handle = loadSound(a.path, 3);
  for (const AssetEntry& a : effectAssets) *a.handle = loadSound(a.path, 3);
}

// Works on loaded handles, so it belongs after the loads are done. Moveblock, Cloud and Keyblock
// get no call and keep their size from the file.
void applyModelScales() {
  setModelScale(assets.mdlTobble, 0.7f, 0.7f, 0.7f);
  setModelScale(assets.mdlCake, 0.65f, 0.65f, 0.65f);
  setModelScale(assets.mdlEnemy, 0.7f, 0.7f, 0.7f);
  setModelScale(assets.mdlClock, 0.7f, 0.7f, 0.7f);
  // The switch is flattened: 0.625 in y against 0.8 in x and z.
  setModelScale(assets.mdlSurpriseswitch, 0.8f, 0.625f, 0.8f);
  // The backdrop is scaled twice as far in y as in x and z.
  setModelScale(assets.mdlBack, 400.0f, 800.0f, 400.0f);
  setModelScale(assets.mdlEnemy2, 0.5f, 0.5f, 0.5f);
  setModelScale(assets.mdlKey, 0.5f, 0.5f, 0.5f);
}

// Only the music gets a volume here; the effects keep their own level.
void applyModelScalesAndVolumes() {
  applyModelScales();
  // 200 out of the 255 that stands for the file's own level.
  for (const AssetEntry& a : musicAssets) setSoundVolume(*a.handle, MUSIC_VOLUME);
}

// Brings every handle back to the -1 the struct's initialisers give.
void resetAssets() {
  for (const AssetEntry& a : modelAssets) *a.handle = -1;
  for (const AssetEntry& a : textureAssets) *a.handle = -1;
  for (const AssetEntry& a : musicAssets) *a.handle = -1;
  for (const AssetEntry& a : effectAssets) *a.handle = -1;
  // The fonts belong to no catalogue list, so they are reset apart from the loops.
  assets.fontLarge = assets.fontMedium = assets.fontSmall = -1;
}
