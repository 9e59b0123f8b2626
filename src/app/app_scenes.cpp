// The order of scenes the frame loop tests in each pass, what a fade shows of
// each scene, and the transition table: which scenes fade, load a stage,
// scatter the clouds, and stop or start which music.
#include "app/app_internal.h"
#include "stage/stage.h"

const ScenePlace SCENE_ORDER[] = {
    {ORDER_FRONT_END,
     {SCENE_TITLE, SCENE_SLOT_SELECT, SCENE_MAIN_MENU, SCENE_STORY_MENU, SCENE_RESTART_CONFIRM, SCENE_SELECT_LOCKED,
      SCENE_OPTIONS, SCENE_HOW_TO_PLAY},
     8, -1},
    {ORDER_NAME_ENTRY, {SCENE_NAME_ENTRY}, 1, -1},
    {ORDER_TRANSITION, {SCENE_TO_STAGE_SELECT}, 1, 0},
    {ORDER_TRANSITION, {SCENE_START_STORY}, 1, 1},
    {ORDER_TRANSITION, {SCENE_OPEN_CUSTOM}, 1, 2},
    {ORDER_TRANSITION, {SCENE_OPEN_NEXT_CUSTOM}, 1, 3},
    {ORDER_TRANSITION, {SCENE_RETRY_CUSTOM}, 1, 4},
    {ORDER_FRONT_END, {SCENE_STAGE_SELECT}, 1, -1},
    {ORDER_TRANSITION, {SCENE_START_SELECTED}, 1, 5},
    {ORDER_TRANSITION, {SCENE_SELECT_TO_TITLE}, 1, 6},
    {ORDER_PLAY, {SCENE_PLAY}, 1, -1},
    {ORDER_TRANSITION, {SCENE_PLAY_TO_TITLE}, 1, 7},
    {ORDER_TRANSITION, {SCENE_RELOAD_STORY}, 1, 8},
    {ORDER_TRANSITION, {SCENE_START_CREDITS}, 1, 9},
    {ORDER_TRANSITION, {SCENE_RETRY_SELECTED}, 1, 10},
    {ORDER_TRANSITION, {SCENE_BACK_TO_SELECT}, 1, 11},
    {ORDER_TRANSITION, {SCENE_BACK_TO_CLEAR}, 1, 18},
    {ORDER_CREDITS, {SCENE_CREDITS}, 1, -1},
    {ORDER_TRANSITION, {SCENE_CREDITS_DONE}, 1, 12},
    {ORDER_TRANSITION, {SCENE_DEMO}, 1, 15},
    {ORDER_EDITOR, {SCENE_OPEN_EDITOR, SCENE_EDITOR}, 2, -1},
    {ORDER_TRANSITION, {SCENE_EDITOR_PLAY}, 1, 16},
    {ORDER_TRANSITION, {SCENE_PLAY_TO_EDITOR}, 1, 17},
};
const int SCENE_ORDER_COUNT = static_cast<int>(sizeof SCENE_ORDER / sizeof SCENE_ORDER[0]);

int32_t underVeil(int32_t scene) {
  switch (scene) {
    case SCENE_TITLE: case SCENE_MAIN_MENU: case SCENE_TO_STAGE_SELECT: case SCENE_START_STORY:
    case SCENE_OPEN_CUSTOM: case SCENE_STAGE_SELECT: case SCENE_START_SELECTED:
    case SCENE_SELECT_TO_TITLE: case SCENE_CREDITS_DONE: case SCENE_DEMO:
      return VEIL_OVER_FRONT_END;
    case SCENE_OPEN_NEXT_CUSTOM: case SCENE_RETRY_CUSTOM: case SCENE_PLAY: case SCENE_PLAY_TO_TITLE:
    case SCENE_RELOAD_STORY: case SCENE_START_CREDITS: case SCENE_RETRY_SELECTED:
    case SCENE_BACK_TO_SELECT: case SCENE_PLAY_TO_EDITOR: case SCENE_BACK_TO_CLEAR:
      return VEIL_OVER_PLAY;
    case SCENE_EDITOR: case SCENE_EDITOR_PLAY:
      return VEIL_OVER_EDITOR;
    default:
      return VEIL_OVER_NOTHING;
  }
}

namespace {
constexpr bool YES = true;
constexpr bool NO = false;
constexpr Transition::Music NOTHING_MORE = {MUSIC_NONE, 0};
}  // namespace

// A retry or the next story stage (102, 104) keeps the clouds of the stage
// just played and leaves the play status to the loader; a start from a menu
// clears it and scatters new clouds.
const Transition TRANSITIONS[] = {
    // scene                  fade out stop title stop play clear  load           cancel music scatter enter                 if still after fade credits  music after the fade-in
    {SCENE_TO_STAGE_SELECT,   YES,     NO,        NO,       NO,    LOAD_NOTHING,  MUSIC_NONE,  NO,     SCENE_STAGE_SELECT,   YES,     NO,        NO,      {NOTHING_MORE, NOTHING_MORE, NOTHING_MORE}},
    {SCENE_START_STORY,       YES,     YES,       NO,       YES,   LOAD_STORY,    MUSIC_NONE,  YES,    SCENE_PLAY,           NO,      NO,        NO,      {{MUSIC_PLAY, 0}, NOTHING_MORE, NOTHING_MORE}},
    {SCENE_OPEN_CUSTOM,       YES,     YES,       NO,       YES,   LOAD_CUSTOM,   MUSIC_TITLE, YES,    SCENE_PLAY,           YES,     NO,        NO,      {{MUSIC_PLAY, SCENE_PLAY}, NOTHING_MORE, NOTHING_MORE}},
    {SCENE_OPEN_NEXT_CUSTOM,  YES,     YES,       YES,      YES,   LOAD_CUSTOM,   MUSIC_NONE,  YES,    SCENE_PLAY,           YES,     NO,        NO,      {{MUSIC_PLAY, SCENE_PLAY}, {MUSIC_TITLE, SCENE_MAIN_MENU}, {MUSIC_TITLE, SCENE_TITLE}}},
    {SCENE_RETRY_CUSTOM,      YES,     NO,        NO,       YES,   LOAD_RETRY,    MUSIC_NONE,  YES,    SCENE_PLAY,           NO,      NO,        NO,      {{MUSIC_PLAY, 0}, NOTHING_MORE, NOTHING_MORE}},
    {SCENE_START_SELECTED,    YES,     YES,       NO,       YES,   LOAD_SELECTED, MUSIC_NONE,  YES,    SCENE_PLAY,           YES,     NO,        NO,      {{MUSIC_PLAY, 0}, NOTHING_MORE, NOTHING_MORE}},
    {SCENE_SELECT_TO_TITLE,   YES,     YES,       NO,       NO,    LOAD_NOTHING,  MUSIC_NONE,  NO,     SCENE_TITLE,          NO,      NO,        NO,      {{MUSIC_TITLE, 0}, NOTHING_MORE, NOTHING_MORE}},
    {SCENE_PLAY_TO_TITLE,     YES,     NO,        YES,      NO,    LOAD_NOTHING,  MUSIC_NONE,  NO,     SCENE_TITLE,          NO,      NO,        NO,      {{MUSIC_TITLE, 0}, NOTHING_MORE, NOTHING_MORE}},
    {SCENE_RELOAD_STORY,      YES,     NO,        NO,       NO,    LOAD_STORY,    MUSIC_NONE,  NO,     SCENE_PLAY,           NO,      NO,        NO,      {{MUSIC_PLAY, 0}, NOTHING_MORE, NOTHING_MORE}},
    {SCENE_START_CREDITS,     YES,     NO,        NO,       NO,    LOAD_NOTHING,  MUSIC_NONE,  NO,     SCENE_CREDITS,        NO,      NO,        YES,     {{MUSIC_CREDITS, 0}, NOTHING_MORE, NOTHING_MORE}},
    {SCENE_RETRY_SELECTED,    YES,     NO,        NO,       NO,    LOAD_SELECTED, MUSIC_NONE,  NO,     SCENE_PLAY,           NO,      NO,        NO,      {{MUSIC_PLAY, 0}, NOTHING_MORE, NOTHING_MORE}},
    {SCENE_BACK_TO_SELECT,    YES,     NO,        NO,       NO,    LOAD_NOTHING,  MUSIC_NONE,  NO,     SCENE_STAGE_SELECT,   NO,      NO,        NO,      {{MUSIC_TITLE, 0}, NOTHING_MORE, NOTHING_MORE}},
    // The roll ends on black, so the title is reached by a fade-in alone.
    {SCENE_CREDITS_DONE,      NO,      NO,        NO,       NO,    LOAD_NOTHING,  MUSIC_NONE,  NO,     SCENE_TITLE,          NO,      YES,       NO,      {{MUSIC_TITLE, 0}, NOTHING_MORE, NOTHING_MORE}},
    // Start-up: the title fades in once the loading screen is done.
    {SCENE_TITLE,             NO,      NO,        NO,       NO,    LOAD_NOTHING,  MUSIC_NONE,  NO,     SCENE_TITLE,          NO,      NO,        NO,      {{MUSIC_TITLE, 0}, NOTHING_MORE, NOTHING_MORE}},
    // Start-up with a stage file named on the command line: play fades in.
    {SCENE_TITLE,             NO,      NO,        NO,       NO,    LOAD_START_FILE, MUSIC_NONE, YES,   SCENE_PLAY,           NO,      NO,        NO,      {{MUSIC_PLAY, 0}, NOTHING_MORE, NOTHING_MORE}},
    // The title's demo: the chosen story stage, its actions from a route.
    {SCENE_DEMO,              YES,     YES,       NO,       YES,   LOAD_SELECTED, MUSIC_NONE,  YES,    SCENE_PLAY,           NO,      NO,        NO,      {{MUSIC_PLAY, 0}, NOTHING_MORE, NOTHING_MORE}},
    // A play-test from the editor: the editor built the world from its cells.
    {SCENE_EDITOR_PLAY,       YES,     YES,       NO,       YES,   LOAD_RETRY,    MUSIC_NONE,  YES,    SCENE_PLAY,           NO,      NO,        NO,      {{MUSIC_PLAY, 0}, NOTHING_MORE, NOTHING_MORE}},
    {SCENE_PLAY_TO_EDITOR,    YES,     NO,        YES,      NO,    LOAD_NOTHING,  MUSIC_NONE,  NO,     SCENE_EDITOR,         NO,      NO,        NO,      {{MUSIC_TITLE, 0}, NOTHING_MORE, NOTHING_MORE}},
    // A best run watched from a clear screen ends: the clear screen as it was
    // (the run gives it back when the watch ends), without music.
    {SCENE_BACK_TO_CLEAR,     YES,     NO,        YES,      NO,    LOAD_NOTHING,  MUSIC_NONE,  NO,     SCENE_PLAY,           NO,      NO,        NO,      {NOTHING_MORE, NOTHING_MORE, NOTHING_MORE}},
};
const int TRANSITION_START_UP = 13;
const int TRANSITION_STAGE_FILE = 14;
