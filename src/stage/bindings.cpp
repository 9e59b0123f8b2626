// The player's key bindings and the gathering of a frame's actions through
// them and the gamepad.
#include "stage/bindings.h"

#include <cstring>
#include <strings.h>

#include "platform/kit.h"

// The options screen's order, and the index shared by KeyBindings::key and BIND_SCREENS: entry i
// of each describes the same action.
const Action BIND_ACTIONS[BIND_COUNT] = {
    ACTION_WALK_FORWARD, ACTION_WALK_BACK, ACTION_TURN_LEFT, ACTION_TURN_RIGHT, ACTION_JUMP,
    ACTION_TILT,         ACTION_PAUSE,     ACTION_MENU_UP,   ACTION_MENU_DOWN,  ACTION_MENU_LEFT,
    ACTION_MENU_RIGHT,   ACTION_CONFIRM,   ACTION_BACK,      ACTION_RETRY,      ACTION_NEXT,
    ACTION_SELECT,       ACTION_TITLE,
};

namespace {

// The screens an action is read on: two actions read on a common screen
// cannot share a key. Pause is read in play and on the pause screen.
constexpr uint8_t ON_PLAY = 1, ON_MENUS = 2, ON_RESULTS = 4;
// One screen mask per BIND_ACTIONS entry. Two bindings may share a key only when their masks have
// no bit in common. For example, JUMP (index 4, ON_PLAY) and RETRY (index 13, ON_RESULTS) give 1 &
// 4 = 0, so they may share a key; PAUSE (index 6, ON_PLAY | ON_RESULTS) and RETRY give 5 & 4 = 4,
// so they may not.
constexpr uint8_t BIND_SCREENS[BIND_COUNT] = {
    ON_PLAY,  ON_PLAY,  ON_PLAY,  ON_PLAY,    ON_PLAY,    ON_PLAY,    ON_PLAY | ON_RESULTS, ON_MENUS, ON_MENUS,
    ON_MENUS, ON_MENUS, ON_MENUS, ON_MENUS,   ON_RESULTS, ON_RESULTS, ON_RESULTS, ON_RESULTS,
};

struct KeyName {
  int code;
  const char* name;
};
// The only keys the game names. keyName, keyByName and firstHeldKey all scan this table in order.
// Its codes have gaps, so each lookup is a linear search rather than an index.
const KeyName KEY_NAMES[] = {
    {0x01, "Esc"},   {0x02, "1"},      {0x03, "2"},         {0x04, "3"},       {0x05, "4"},
    {0x06, "5"},     {0x07, "6"},      {0x08, "7"},         {0x09, "8"},       {0x0A, "9"},
    {0x0B, "0"},     {0x0C, "-"},      {0x0D, "="},         {0x0E, "Backspace"}, {0x0F, "Tab"},
    {0x10, "Q"},     {0x11, "W"},      {0x12, "E"},         {0x13, "R"},       {0x14, "T"},
    {0x15, "Y"},     {0x16, "U"},      {0x17, "I"},         {0x18, "O"},       {0x19, "P"},
    {0x1A, "["},     {0x1B, "]"},      {0x1C, "Enter"},     {0x1D, "LCtrl"},   {0x1E, "A"},
    {0x1F, "S"},     {0x20, "D"},      {0x21, "F"},         {0x22, "G"},       {0x23, "H"},
    {0x24, "J"},     {0x25, "K"},      {0x26, "L"},         {0x27, ";"},       {0x28, "'"},
    {0x29, "`"},     {0x2A, "LShift"}, {0x2B, "\\"},        {0x2C, "Z"},       {0x2D, "X"},
    {0x2E, "C"},     {0x2F, "V"},      {0x30, "B"},         {0x31, "N"},       {0x32, "M"},
    {0x33, ","},     {0x34, "."},      {0x35, "/"},         {0x36, "RShift"},  {0x37, "KP*"},
    {0x38, "LAlt"},  {0x39, "Space"},  {0x3A, "CapsLock"},  {0x3B, "F1"},      {0x3C, "F2"},
    {0x3D, "F3"},    {0x3E, "F4"},     {0x3F, "F5"},        {0x40, "F6"},      {0x41, "F7"},
    {0x42, "F8"},    {0x43, "F9"},     {0x44, "F10"},       {0x47, "KP7"},     {0x48, "KP8"},
    {0x49, "KP9"},   {0x4A, "KP-"},    {0x4B, "KP4"},       {0x4C, "KP5"},     {0x4D, "KP6"},
    {0x4E, "KP+"},   {0x4F, "KP1"},    {0x50, "KP2"},       {0x51, "KP3"},     {0x52, "KP0"},
    {0x53, "KP."},   {0x57, "F11"},    {0x58, "F12"},       {0x9C, "KPEnter"}, {0x9D, "RCtrl"},
    {0xB5, "KP/"},   {0xB8, "RAlt"},   {0xC7, "Home"},      {0xC8, "Up"},      {0xC9, "PageUp"},
    {0xCB, "Left"},  {0xCD, "Right"},  {0xCF, "End"},       {0xD0, "Down"},    {0xD1, "PageDown"},
    {0xD2, "Insert"}, {0xD3, "Delete"},
};

// Keys that keep their meaning: Esc quits, F shows the frame rate, and on
// the pause screen O opens the options, H how to play and M the stage map.
constexpr int KEY_O = 0x18, KEY_H = 0x23, KEY_M = 0x32;
bool fixedKey(int code) {
  return code == KEY_ESCAPE || code == KEY_F || code == KEY_O || code == KEY_H || code == KEY_M;
}

// W (watch a best run) and G (the ghost) act while no action is bound to
// them, so that a player may take them for walking.
bool boundToAny(const KeyBindings& b, int code) {
  for (int i = 0; i < BIND_COUNT; ++i)
    if (b.key[i] == code) return true;
  return false;
}

}  // namespace

// One button may hold several actions; PAD_A alone holds jump, confirm, retry, next, select and
// faster. An action may also have more than one button, as MENU_LEFT has PAD_LEFT and the left
// shoulder. The order matters to padNameFor.
const PadAction PAD_ACTIONS[] = {
    {PAD_UP, ACTION_WALK_FORWARD},   {PAD_DOWN, ACTION_WALK_BACK},   {PAD_LEFT, ACTION_TURN_LEFT},
    {PAD_RIGHT, ACTION_TURN_RIGHT},  {PAD_A, ACTION_JUMP},           {PAD_Y, ACTION_TILT},
    {PAD_START, ACTION_PAUSE},       {PAD_UP, ACTION_MENU_UP},       {PAD_DOWN, ACTION_MENU_DOWN},
    {PAD_LEFT, ACTION_MENU_LEFT},    {PAD_RIGHT, ACTION_MENU_RIGHT}, {PAD_LEFT_SHOULDER, ACTION_MENU_LEFT},
    {PAD_RIGHT_SHOULDER, ACTION_MENU_RIGHT}, {PAD_A, ACTION_CONFIRM}, {PAD_B, ACTION_BACK},
    {PAD_A, ACTION_RETRY},           {PAD_A, ACTION_NEXT},           {PAD_A, ACTION_SELECT},
    {PAD_BACK, ACTION_TITLE},        {PAD_A, ACTION_FASTER},         {PAD_X, ACTION_OPTIONS},
    {PAD_RIGHT_SHOULDER, ACTION_HELP}, {PAD_LEFT_SHOULDER, ACTION_MAP},
};
// Taken from the array's size, so entries can be added without changing anything else.
const int PAD_ACTION_COUNT = static_cast<int>(sizeof PAD_ACTIONS / sizeof PAD_ACTIONS[0]);

// Each bindable action takes the first ACTION_KEYS entry for it. An action with no entry keeps 0,
// and bindingAllowed rejects 0 because keyName(0) is nullptr.
void defaultBindings(KeyBindings& b) {
  for (int i = 0; i < BIND_COUNT; ++i) {
    b.key[i] = 0;
    // The first key of the fixed table for the action.
    for (int k = 0; k < ACTION_KEY_COUNT; ++k)
      if (ACTION_KEYS[k].action == BIND_ACTIONS[i]) {
        b.key[i] = ACTION_KEYS[k].scanCode;
        break;
      }
  }
}

// A linear search. Fixed actions such as ACTION_QUIT or ACTION_WATCH give -1.
int bindIndexOf(Action a) {
  for (int i = 0; i < BIND_COUNT; ++i)
    if (BIND_ACTIONS[i] == a) return i;
  return -1;
}

bool keyFixed(int scanCode) { return fixedKey(scanCode); }

// other is cleared first, so a refusal for a bad index, an unnamed key or a fixed key reports -1.
// The binding's own entry is skipped, so giving it back its current key is allowed. Only the first
// conflicting index is reported.
bool bindingAllowed(const KeyBindings& b, int index, int scanCode, int* other) {
  if (other) *other = -1;
  if (index < 0 || index >= BIND_COUNT || keyName(scanCode) == nullptr || fixedKey(scanCode)) return false;
  for (int i = 0; i < BIND_COUNT; ++i) {
    if (i == index || b.key[i] != scanCode || (BIND_SCREENS[i] & BIND_SCREENS[index]) == 0) continue;
    if (other) *other = i;
    return false;
  }
  return true;
}

// Each binding is tested against all the others. The mask test is symmetric, so one conflict fails
// both of its bindings.
bool bindingsValid(const KeyBindings& b) {
  for (int i = 0; i < BIND_COUNT; ++i)
    if (!bindingAllowed(b, i, b.key[i], nullptr)) return false;
  return true;
}

const char* keyName(int scanCode) {
  for (const KeyName& k : KEY_NAMES)
    if (k.code == scanCode) return k.name;
  return nullptr;
}

// A name the table lacks gives 0. No table entry has code 0, so the result cannot be mistaken for
// a real key.
int keyByName(const char* name) {
  for (const KeyName& k : KEY_NAMES)
    if (strcasecmp(k.name, name) == 0) return k.code;
  return 0;
}

// When several keys are held, the one listed earliest in KEY_NAMES wins, not the one pressed
// first.
int firstHeldKey() {
  for (const KeyName& k : KEY_NAMES)
    if (keyHeld(k.code)) return k.code;
  return 0;
}

// held is cleared on every call, so only actions held now read 1. Fixed keys come first, then W
// and G only while unbound, then every binding. A key bound to two actions on separate screens
// sets both, and the screen that reads them decides which counts.
void gatherBoundInput(Input& in, const KeyBindings& b, int32_t gamepad) {
  std::memset(in.held, 0, sizeof in.held);
  if (keyHeld(KEY_ESCAPE)) in.held[ACTION_QUIT] = 1;
  if (keyHeld(KEY_F)) in.held[ACTION_READOUT] = 1;
  if (keyHeld(KEY_O)) in.held[ACTION_OPTIONS] = 1;
  if (keyHeld(KEY_H)) in.held[ACTION_HELP] = 1;
  if (keyHeld(KEY_M)) in.held[ACTION_MAP] = 1;
  if (keyHeld(KEY_W) && !boundToAny(b, KEY_W)) in.held[ACTION_WATCH] = 1;
  if (keyHeld(KEY_G) && !boundToAny(b, KEY_G)) in.held[ACTION_GHOST] = 1;
  for (int i = 0; i < BIND_COUNT; ++i)
    if (keyHeld(b.key[i])) in.held[BIND_ACTIONS[i]] = 1;
  // The staff roll runs faster on the keys that confirm and jump.
  if (keyHeld(b.key[bindIndexOf(ACTION_CONFIRM)]) || keyHeld(b.key[bindIndexOf(ACTION_JUMP)]))
    in.held[ACTION_FASTER] = 1;
  // The gamepad is read only when gamepad is exactly 1 and a pad is connected. Its buttons only
  // add actions and never clear keyboard ones.
  if (gamepad != 1 || padCount() == 0) return;
  for (int i = 0; i < PAD_ACTION_COUNT; ++i)
    if (padHeld(PAD_ACTIONS[i].button)) in.held[PAD_ACTIONS[i].action] = 1;
}

// Returns the first matching PAD_ACTIONS entry, so MENU_LEFT is named after PAD_LEFT rather than
// the shoulder.
const char* padNameFor(Action a) {
  for (int i = 0; i < PAD_ACTION_COUNT; ++i)
    if (PAD_ACTIONS[i].action == a) return padButtonName(PAD_ACTIONS[i].button);
  return nullptr;
}
