// The asset catalogue: paths, handles, load order, scales and stage titles.
#include "assets/catalogue.h"

#include "platform/kit.h"

int32_t mdlTobble = -1, mdlCake = -1, mdlEnemy = -1, mdlClock = -1, mdlMoveblock = -1,
        mdlSurpriseswitch = -1, mdlBack = -1, mdlEnemy2 = -1, mdlCloud = -1, mdlKeyblock = -1,
        mdlKey = -1;
int32_t texBlock = -1, texGlass = -1, texGameover = -1, texStageclear = -1,
        texAllstageclear = -1, texTimeout = -1, texPause = -1, texIcon = -1, texTitle = -1,
        texTitlemoji = -1;
int32_t texCountblock[COUNTBLOCK_TEXTURES];
int32_t texStagesample[STORY_STAGES];
int32_t bgmTitle = -1, bgmGamemain = -1, bgmStaffcredit = -1;
int32_t sndSelect1 = -1, sndSelect2 = -1, sndEat = -1, sndJump = -1, sndSwitch = -1,
        sndSwitchcount = -1, sndKey1 = -1, sndKey2 = -1, sndGameover = -1, sndFall = -1,
        sndTimeout = -1, sndStageclear = -1;
int32_t fontLarge = -1, fontMedium = -1, fontSmall = -1;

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

const AssetEntry modelAssets[MODEL_COUNT] = {
    {"Data\\Model\\Tobble.mv1", &mdlTobble},
    {"Data\\Model\\Cake.mv1", &mdlCake},
    {"Data\\Model\\Enemy.mv1", &mdlEnemy},
    {"Data\\Model\\Clock.mv1", &mdlClock},
    {"Data\\Model\\Moveblock.mv1", &mdlMoveblock},
    {"Data\\Model\\Surpriseswitch.mv1", &mdlSurpriseswitch},
    {"Data\\Model\\Back.mv1", &mdlBack},
    {"Data\\Model\\Enemy2.mv1", &mdlEnemy2},
    {"Data\\Model\\Cloud.mv1", &mdlCloud},
    {"Data\\Model\\Keyblock.mv1", &mdlKeyblock},
    {"Data\\Model\\Key.mv1", &mdlKey},
};

const AssetEntry textureAssets[TEXTURE_COUNT] = {
    {"Data\\Texture\\Block.dds", &texBlock},
    {"Data\\Texture\\Glass.dds", &texGlass},
    {"Data\\Texture\\Gameover.dds", &texGameover},
    {"Data\\Texture\\Stageclear.dds", &texStageclear},
    {"Data\\Texture\\Allstageclear.dds", &texAllstageclear},
    {"Data\\Texture\\Timeout.dds", &texTimeout},
    {"Data\\Texture\\Pause.dds", &texPause},
    {"Data\\Texture\\Icon.dds", &texIcon},
    {"Data\\Texture\\Title.dds", &texTitle},
    {"Data\\Texture\\Titlemoji.dds", &texTitlemoji},
    {"Data\\Texture\\Countblock\\Countblock01.dds", &texCountblock[0]},
    {"Data\\Texture\\Countblock\\Countblock02.dds", &texCountblock[1]},
    {"Data\\Texture\\Countblock\\Countblock03.dds", &texCountblock[2]},
    {"Data\\Texture\\Countblock\\Countblock04.dds", &texCountblock[3]},
    {"Data\\Texture\\Countblock\\Countblock05.dds", &texCountblock[4]},
    {"Data\\Texture\\Countblock\\Countblock06.dds", &texCountblock[5]},
    {"Data\\Texture\\Countblock\\Countblock07.dds", &texCountblock[6]},
    {"Data\\Texture\\Countblock\\Countblock08.dds", &texCountblock[7]},
    {"Data\\Texture\\Countblock\\Countblock09.dds", &texCountblock[8]},
    {"Data\\Texture\\Countblock\\Countblock10.dds", &texCountblock[9]},
    {"Data\\Texture\\Countblock\\Countblock11.dds", &texCountblock[10]},
    {"Data\\Texture\\Countblock\\Countblock12.dds", &texCountblock[11]},
    {"Data\\Texture\\Countblock\\Countblock13.dds", &texCountblock[12]},
    {"Data\\Texture\\Countblock\\Countblock14.dds", &texCountblock[13]},
    {"Data\\Texture\\Countblock\\Countblock15.dds", &texCountblock[14]},
    {"Data\\Texture\\Countblock\\Countblock16.dds", &texCountblock[15]},
    {"Data\\Texture\\Countblock\\Countblock17.dds", &texCountblock[16]},
    {"Data\\Texture\\Countblock\\Countblock18.dds", &texCountblock[17]},
    {"Data\\Texture\\Countblock\\Countblock19.dds", &texCountblock[18]},
    {"Data\\Texture\\Countblock\\Countblock20.dds", &texCountblock[19]},
    {"Data\\Texture\\Countblock\\Countblock21.dds", &texCountblock[20]},
    {"Data\\Texture\\Countblock\\Countblock22.dds", &texCountblock[21]},
    {"Data\\Texture\\Countblock\\Countblock23.dds", &texCountblock[22]},
    {"Data\\Texture\\Countblock\\Countblock24.dds", &texCountblock[23]},
    {"Data\\Texture\\Countblock\\Countblock25.dds", &texCountblock[24]},
    {"Data\\Texture\\Countblock\\Countblock26.dds", &texCountblock[25]},
    {"Data\\Texture\\Countblock\\Countblock27.dds", &texCountblock[26]},
    {"Data\\Texture\\Countblock\\Countblock28.dds", &texCountblock[27]},
    {"Data\\Texture\\Countblock\\Countblock29.dds", &texCountblock[28]},
    {"Data\\Texture\\Countblock\\Countblock30.dds", &texCountblock[29]},
    {"Data\\Texture\\Countblock\\Countblock31.dds", &texCountblock[30]},
    {"Data\\Texture\\Countblock\\Countblock32.dds", &texCountblock[31]},
    {"Data\\Texture\\Stagesample\\Stage01.dds", &texStagesample[0]},
    {"Data\\Texture\\Stagesample\\Stage02.dds", &texStagesample[1]},
    {"Data\\Texture\\Stagesample\\Stage03.dds", &texStagesample[2]},
    {"Data\\Texture\\Stagesample\\Stage04.dds", &texStagesample[3]},
    {"Data\\Texture\\Stagesample\\Stage05.dds", &texStagesample[4]},
    {"Data\\Texture\\Stagesample\\Stage06.dds", &texStagesample[5]},
    {"Data\\Texture\\Stagesample\\Stage07.dds", &texStagesample[6]},
    {"Data\\Texture\\Stagesample\\Stage08.dds", &texStagesample[7]},
    {"Data\\Texture\\Stagesample\\Stage09.dds", &texStagesample[8]},
    {"Data\\Texture\\Stagesample\\Stage10.dds", &texStagesample[9]},
    {"Data\\Texture\\Stagesample\\Stage11.dds", &texStagesample[10]},
    {"Data\\Texture\\Stagesample\\Stage12.dds", &texStagesample[11]},
    {"Data\\Texture\\Stagesample\\Stage13.dds", &texStagesample[12]},
    {"Data\\Texture\\Stagesample\\Stage14.dds", &texStagesample[13]},
    {"Data\\Texture\\Stagesample\\Stage15.dds", &texStagesample[14]},
    {"Data\\Texture\\Stagesample\\Stage16.dds", &texStagesample[15]},
    {"Data\\Texture\\Stagesample\\Stage17.dds", &texStagesample[16]},
    {"Data\\Texture\\Stagesample\\Stage18.dds", &texStagesample[17]},
    {"Data\\Texture\\Stagesample\\Stage19.dds", &texStagesample[18]},
    {"Data\\Texture\\Stagesample\\Stage20.dds", &texStagesample[19]},
    {"Data\\Texture\\Stagesample\\Stage21.dds", &texStagesample[20]},
    {"Data\\Texture\\Stagesample\\Stage22.dds", &texStagesample[21]},
    {"Data\\Texture\\Stagesample\\Stage23.dds", &texStagesample[22]},
    {"Data\\Texture\\Stagesample\\Stage24.dds", &texStagesample[23]},
    {"Data\\Texture\\Stagesample\\Stage25.dds", &texStagesample[24]},
};

const AssetEntry musicAssets[MUSIC_COUNT] = {
    {"Data\\Bgm\\Title.mp3", &bgmTitle},
    {"Data\\Bgm\\Gamemain.mp3", &bgmGamemain},
    {"Data\\Bgm\\Staffcredit.mp3", &bgmStaffcredit},
};

const AssetEntry effectAssets[EFFECT_COUNT] = {
    {"Data\\Sound\\Select1.mp3", &sndSelect1},
    {"Data\\Sound\\Select2.mp3", &sndSelect2},
    {"Data\\Sound\\Eat.mp3", &sndEat},
    {"Data\\Sound\\Jump.mp3", &sndJump},
    {"Data\\Sound\\Switch.mp3", &sndSwitch},
    {"Data\\Sound\\Switchcount.mp3", &sndSwitchcount},
    {"Data\\Sound\\Key1.wav", &sndKey1},
    {"Data\\Sound\\Key2.wav", &sndKey2},
    {"Data\\Sound\\Gameover.mp3", &sndGameover},
    {"Data\\Sound\\Fall.wav", &sndFall},
    {"Data\\Sound\\Timeout.wav", &sndTimeout},
    {"Data\\Sound\\Stageclear.mp3", &sndStageclear},
};

void loadModels() {
  for (const AssetEntry& a : modelAssets) *a.handle = loadModel(a.path);
}

void loadTextures() {
  for (const AssetEntry& a : textureAssets) *a.handle = loadGraph(a.path);
}

void loadMusicAndSounds() {
  for (const AssetEntry& a : musicAssets) *a.handle = loadSound(a.path, 3);
  for (const AssetEntry& a : effectAssets) *a.handle = loadSound(a.path, 3);
}

void applyModelScalesAndVolumes() {
  setModelScale(mdlTobble, 0.7f, 0.7f, 0.7f);
  setModelScale(mdlCake, 0.65f, 0.65f, 0.65f);
  setModelScale(mdlEnemy, 0.7f, 0.7f, 0.7f);
  setModelScale(mdlClock, 0.7f, 0.7f, 0.7f);
  setModelScale(mdlSurpriseswitch, 0.8f, 0.625f, 0.8f);
  setModelScale(mdlBack, 400.0f, 800.0f, 400.0f);
  setModelScale(mdlEnemy2, 0.5f, 0.5f, 0.5f);
  setModelScale(mdlKey, 0.5f, 0.5f, 0.5f);
  for (const AssetEntry& a : musicAssets) setSoundVolume(*a.handle, 200);
}

void resetCatalogue() {
  for (const AssetEntry& a : modelAssets) *a.handle = -1;
  for (const AssetEntry& a : textureAssets) *a.handle = -1;
  for (const AssetEntry& a : musicAssets) *a.handle = -1;
  for (const AssetEntry& a : effectAssets) *a.handle = -1;
  fontLarge = fontMedium = fontSmall = -1;
}
