// The kit: every call the game makes into the platform (window, clock, files,
// 2D and 3D drawing, fonts, textures, models, sound, keys, text input, message
// boxes, the open-file dialog, random numbers). Built on SDL2, OpenGL 3.3 core,
// SDL2_ttf, SDL2_mixer and fontconfig; nothing outside src/platform includes
// those headers.
//
// Conventions:
//  - Handles are int; -1 means failure (the file layer's open gives 0 instead).
//  - Text is UTF-8 unless a parameter says char16_t.
//  - 2D coordinates are in the 800 x 600 game screen, origin top left; the kit
//    scales that picture to the window or screen, keeping its aspect ratio.
//  - The 3D world is left-handed: with horizontal angle 0 the camera looks
//    along +Z and +X is on the right of the screen; a positive vertical angle
//    looks down.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- system

// Pi, for every angle of the program.
constexpr double PI_D = 3.14159265358979323846;

constexpr int SCREEN_W = 800;
constexpr int SCREEN_H = 600;

// Requests window (1) or full-screen (0) mode. Before kitInit it only records
// the request; afterwards it switches at once, keeping every texture, model,
// font and vertex buffer. Full screen uses the desktop resolution.
// Returns 0, or -1 when the switch failed.
int changeWindowMode(int windowed);
int isWindowed();
// The window's size: 1 (800 x 600), 2 (1600 x 1200), or 0, the largest 4:3
// size that fits the desktop. Before kitInit it only records the choice. A
// scale whose window does not fit the desktop (getWindowRoom) gives the
// largest one that does (windowScaleInRoom); the choice itself is kept.
void setWindowScale(int scale);

// The room a window's inside has on the desktop: the display's usable area
// (less panels and docks) less the window's frame and title bar. 0 x 0 where
// there is no desktop to fit: before kitInit, without a window anyone sees
// (the off-screen and logic-only runs) and in the browser.
void getWindowRoom(int* w, int* h);
// The window size of scales 1, 2 and 0 in a room (0 x 0: unknown): fit is
// the largest 4:3 size inside the room, never below 800 x 600.
void windowScaleSize(int scale, int roomW, int roomH, int* w, int* h);
// Whether a window of that scale fits the room: 1 always counts as fitting
// (nothing is smaller), and in an unknown room every scale does.
bool windowScaleFits(int scale, int roomW, int roomH);
// The scale a window takes in the room: `scale` when it fits, otherwise the
// one of the largest window that fits.
int windowScaleInRoom(int scale, int roomW, int roomH);
// The next scale from `scale` (as windowScaleInRoom takes it) in the order
// 1, 2, 0 and round again, forward (dir > 0) or back, passing over the ones
// that do not fit.
int nextWindowScale(int scale, int dir, int roomW, int roomH);

// Window title (UTF-8) and icon (RGBA pixels, w x h); either may be set
// before or after kitInit.
void setWindowTitle(const char* title);
void setWindowIcon(const uint8_t* rgba, int w, int h);

// Starts the kit: window, GL context, audio, fonts. 0 on success, -1 on failure.
int kitInit();
// Shuts everything down. Safe to call twice or without kitInit.
void kitEnd();

// Handles window events. 0 normally, -1 once the window is closing.
int processMessage();
// 1 where the program may end itself (the desktop); 0 where it must keep
// running until its host closes it (a web page, closed with its tab).
int programCanEnd();
// The game keeps the window open after all (it asks first): processMessage
// reports 0 again until the next close.
void cancelWindowClose();

// Makes the game's data folder the working directory, so that Data.bin (and,
// until resolveGameFolders runs, the save files) are found there: the folder
// of the running program, or the one resolveGameFolders chose.
void setWorkingDirectoryToProgramFolder();

// ---------------------------------------------------------------- game folders
// Where Data.bin and the save files are (see platform/game_folders.h for the
// rules). Until resolveGameFolders runs, Data.bin is looked for beside the
// program and the save files live in the working directory: tests and tools
// that never call it see just that. Relative overrides are taken from the
// working directory; nullptr or "" means none.

void resolveGameFolders(const char* dataOverride, const char* saveOverride);
const char* gameDataFolder();     // absolute
int gameDataBesideProgram();      // 1 when the data folder is the program's own
const char* gameSaveFolder();     // absolute, or "" for the working directory
// Makes the save folder and its missing parents, mode 0700, when it does not
// exist yet (the game calls it before writing a save). 0 ok, -1 failed.
int makeGameSaveFolder();
// The folder for a settings file: $XDG_CONFIG_HOME/pomporo or
// ~/.config/pomporo ("" when no home is known). Nothing is made there.
const char* gameConfigFolder();

// Milliseconds since an arbitrary start, masked to 31 bits.
int getNowCount();
void sleepMs(int ms);

// The program's main loop: turn(data) once a frame until it returns false,
// then finish(data), whose result is the program's exit code. On the desktop
// the loop sleeps waitMs(data) milliseconds between turns and returns that
// code. In a web page the browser calls turn once per animation frame: this
// returns 0 at once, `data` must outlive it, and the page ends with the code
// once the loop is over.
struct KitMainLoop {
  bool (*turn)(void* data);
  int (*waitMs)(void* data);
  int (*finish)(void* data);
  void* data;
};
int runMainLoop(const KitMainLoop& loop);

// ---------------------------------------------------------------- message boxes
// Every box's text is also printed on standard error. Enter chooses Yes/OK,
// Esc chooses No/OK. With no display the box cannot be shown: MSGBOX_FAILED.

constexpr int MSGBOX_OK = 1;
constexpr int MSGBOX_YES = 6;
constexpr int MSGBOX_NO = 7;
constexpr int MSGBOX_FAILED = -1;

int showErrorBox(const char* text, const char* caption);   // OK button, error icon
int askYesNo(const char* text, const char* caption);       // Yes/No, question icon

// ---------------------------------------------------------------- files
// Paths may use '\' or '/'. A path under a folder F is looked up in the
// archive "F.<extension>" when one exists beside it (see core/archive.h);
// otherwise the plain file system is used.

void setArchiveExtension(const char* ext);   // the game passes "bin"
void setArchiveKey(const char* key);         // the game passes GAME_ARCHIVE_KEY (core/archive_key.h)

// The largest file the kit reads whole, and the largest file inside the data
// archive that it opens at all; a loader passes the bound of its own kind.
constexpr int64_t KIT_FILE_LIMIT = int64_t{1} << 30;

// handle > 0, or 0 on failure. A file inside the data archive that is larger
// than maxSize is not opened (a compressed one would be unpacked whole);
// plain files are read in place and are not bounded. When the archive or
// the entry is damaged, one line on standard error says where.
int fileOpen(const char* path, int64_t maxSize = KIT_FILE_LIMIT);
int fileSeek(int handle, int64_t offset);    // absolute offset; 0 ok, -1 fail
int64_t fileRead(void* buffer, int64_t size, int handle);  // bytes read
int64_t fileSize(int handle);
void fileClose(int handle);

// Reads a whole file through the same layer; false when it cannot be read or
// is larger than maxSize. (Used by the loaders; the game itself reads stage
// files field by field.)
bool readWholeFile(const char* path, std::uint8_t** data, int64_t* size, int64_t maxSize = KIT_FILE_LIMIT);
void freeWholeFile(std::uint8_t* data);

// ---------------------------------------------------------------- 2D drawing

uint32_t getColor(int r, int g, int b);

void clearDrawScreen();   // to black, 2D and depth
void screenFlip();        // shows the frame (waits for the retrace where it can)

constexpr int BLEND_NONE = 0;
constexpr int BLEND_ALPHA = 1;   // param = opacity 0..255 (clamped)
constexpr int BLEND_ADD = 2;     // param = strength 0..255 (clamped)
void setDrawBlendMode(int mode, int param);

void setBilinearFiltering(int on);

void drawBox(int x1, int y1, int x2, int y2, uint32_t color, int fill);

// Textures (DDS). trans = 1 draws with the texture's alpha.
int loadGraph(const char* path);
// Whether textures loaded from now on get their smaller mip levels (on by
// default). 2D drawing reads only the full-size level: a texture drawn only
// in 2D can go without the rest.
void setGraphMipLevels(int on);
int getGraphSize(int graph, int* w, int* h);
void drawGraph(int x, int y, int graph, int trans);
void drawExtendGraph(int x1, int y1, int x2, int y2, int graph, int trans);
void drawRectGraphF(float x, float y, int srcX, int srcY, int w, int h, int graph, int trans);

// ---------------------------------------------------------------- fonts
// type: FONT_TYPE_EDGE_AA draws anti-aliased glyphs with an outline of
// edgeSize pixels. The face name is resolved through fontconfig to an
// installed Japanese gothic font. FONT_DEFAULT is the kit's 16-pixel font.

constexpr int FONT_DEFAULT = -1;
constexpr int FONT_TYPE_EDGE_AA = 0x13;
int createFont(const char* face, int size, int thickness, int type, int edgeSize);
int getStringWidth(const char* text, int font);
int getFormatStringWidth(int font, const char* fmt, ...);
void drawString(int x, int y, const char* text, uint32_t color, int font, uint32_t edgeColor = 0);
void drawFormatString(int x, int y, uint32_t color, int font, const char* fmt, ...);

// Texts in another language: every text drawn or measured above, every
// message box's text and the labels of its Yes and No buttons (いいえ, はい),
// and the file dialogs' titles and filter names are first passed through
// `translate` (nullptr: shown as given). A format is translated before it
// is filled in.
using TextTranslator = const char* (*)(const char* text);
void setTextTranslator(TextTranslator translate);

// UTF-16 (up to maxUnits code units or a zero unit) to UTF-8, always terminated.
void utf16ToUtf8(const char16_t* src, int maxUnits, char* dst, int dstSize);
// UTF-8 to UTF-16, at most dstUnits - 1 units, always terminated. Returns units written.
int utf8ToUtf16(const char* src, char16_t* dst, int dstUnits);

// ---------------------------------------------------------------- 3D

struct KitVertex {             // 48 bytes: the plain 3D vertex
  float pos[3];
  float norm[3];
  uint8_t dif[4];              // blue, green, red, alpha
  uint8_t spc[4];              // blue, green, red, alpha
  float u, v;
  float su, sv;                // second texture pair, unused (0)
};
static_assert(sizeof(KitVertex) == 48);

struct KitColorF { float r, g, b, a; };
struct KitMaterial {           // 68 bytes
  KitColorF diffuse, ambient, specular, emissive;
  float power;
};
static_assert(sizeof(KitMaterial) == 68);

void setUseZBuffer3D(int on);
void setWriteZBuffer3D(int on);
void setUseBackCulling(int on);
// Clears the depth only and leaves the picture as it is: 3D drawn after it
// is hidden by nothing drawn before (a page of models drawn over a scene).
void clearDrawDepth();

// Camera at (x, y, z) looking along (sin h * cos v, -sin v, cos h * cos v),
// twist t about the view axis. Perspective with a 60 degree vertical field.
void setCameraPositionAndAngle(float x, float y, float z, float v, float h, float t);
void setCameraNearFar(float nearZ, float farZ);
// The default directional light shines along (x, y, z); the kit normalises it.
void setLightDirection(float x, float y, float z);
// The camera and light as they are set now, and back to such a state
// exactly, so that a draw can be made with the view an earlier moment set.
struct KitView {
  float x, y, z, v, h, t;
  float light[3];
};
KitView getView();
void setView(const KitView& view);
void setMaterial(const KitMaterial& m);

// Vertex buffers of KitVertex, drawn as textured triangle lists.
constexpr int VERTEX_TYPE_PLAIN = 0;
int createVertexBuffer(int count, int type);
int setVertexBufferData(int start, const KitVertex* src, int count, int vb);
void drawVertexBuffer(int vb, int graph, int trans);   // trans = 1 blends by texture alpha

// A run of an opaque vertex buffer's faces that share one outward normal
// along an axis: vertices [first, first + count), all within the box
// lo..hi, their face planes at lo[axis]..hi[axis].
struct KitFaceGroup {
  int32_t first, count;
  int8_t axis;                 // 0 x, 1 y, 2 z
  int8_t sign;                 // +1 or -1: the normal's direction along the axis
  float lo[3], hi[3];
};
// Draws the groups of an opaque buffer that can show: a group wholly outside
// the view, or whose faces all face away from the camera (and so would be
// culled), is left out, and the rest go nearest first. The picture is the
// one drawVertexBuffer gives as long as no two faces of the buffer meet at
// equal depth, because the order of drawing is not kept.
void drawVertexBufferGroups(int vb, int graph, const KitFaceGroup* groups, int count);
void deleteVertexBuffer(int vb);

// ---------------------------------------------------------------- models
// Model files are Wavefront OBJ with one object per frame (see kit_model.cpp).
// Each handle keeps its position, rotation and scale until set again.
// Vertices are scaled, then turned about X, then Y, then Z, then moved.

int loadModel(const char* path);
int getModelFrameCount(int model);
void setModelPosition(int model, float x, float y, float z);
void setModelRotation(int model, float rx, float ry, float rz);
void setModelScale(int model, float sx, float sy, float sz);
void drawModel(int model);                 // every frame
void drawModelFrame(int model, int frame); // one frame

// One placement of a model: where, turned and scaled how, and which frame
// (below 0: every frame, as drawModel).
struct KitPlacement {
  float pos[3];
  float rot[3];
  float scale[3];
  int frame;
};
// The handle's position, rotation and scale now (frame -1).
KitPlacement getModelPlacement(int model);
// Draws the model at each placement in turn, as setting its position,
// rotation and scale and drawing it would, and leaves the handle at the last
// placement. A model without translucent parts may be drawn part by part for
// all placements at once: the picture is the same, save where two placements
// put fragments at exactly the same depth.
void drawModelPlacements(int model, const KitPlacement* placements, int count);

// ---------------------------------------------------------------- sound
// MP3 and WAV. bufferCount voices of one sound may sound at once.

constexpr int PLAY_BACK = 1;   // once, in the background
constexpr int PLAY_LOOP = 3;   // looping, in the background
int loadSound(const char* path, int bufferCount);
int playSound(int sound, int playType);    // always from the start; 0 ok, -1 fail
void stopSound(int sound);
int isSoundPlaying(int sound);
void setSoundVolume(int sound, int volume);   // 0..255, 255 = the file's own level
// The player's volume for a sound, 0..100 %, multiplying the volume above
// (100 by default, which leaves it as it is). Sounding voices follow at once.
void setSoundVolumeFactor(int sound, int percent);

// ---------------------------------------------------------------- keys
// The game's scan-code numbers.

constexpr int KEY_ESCAPE = 1;
constexpr int KEY_TAB = 15;
constexpr int KEY_R = 19;
constexpr int KEY_T = 20;
constexpr int KEY_ENTER = 28;
constexpr int KEY_S = 31;
constexpr int KEY_F = 33;
constexpr int KEY_Z = 44;
constexpr int KEY_W = 17;
constexpr int KEY_G = 34;
constexpr int KEY_X = 45;
constexpr int KEY_N = 49;
constexpr int KEY_UP = 200;
constexpr int KEY_LEFT = 203;
constexpr int KEY_RIGHT = 205;
constexpr int KEY_DOWN = 208;
int keyHeld(int scanCode);   // 1 while held, else 0

// ---------------------------------------------------------------- mouse
// The pointer over the game's 800 x 600 picture (wherever the window shows
// it), the buttons held now and the wheel's notches since the last call.

constexpr int MOUSE_LEFT = 1;
constexpr int MOUSE_RIGHT = 2;
void getMousePoint(int* x, int* y);   // -1, -1 while the pointer is off the picture
int mouseButtons();                   // MOUSE_* bits
int takeMouseWheel();                 // notches turned away from the player (up) minus toward

// ---------------------------------------------------------------- gamepads
// Game controllers through SDL's game-controller database, plugged in and out
// at any time (processMessage sees them come and go). A button reads held
// while it is held on any connected pad; the four directions read the d-pad
// and the left stick past half its travel alike.

constexpr int PAD_A = 0;
constexpr int PAD_B = 1;
constexpr int PAD_X = 2;
constexpr int PAD_Y = 3;
constexpr int PAD_BACK = 4;
constexpr int PAD_START = 5;
constexpr int PAD_LEFT_SHOULDER = 6;
constexpr int PAD_RIGHT_SHOULDER = 7;
constexpr int PAD_UP = 8;
constexpr int PAD_DOWN = 9;
constexpr int PAD_LEFT = 10;
constexpr int PAD_RIGHT = 11;
constexpr int PAD_BUTTON_COUNT = 12;
int padHeld(int button);              // 1 while held, else 0
int padCount();                       // pads connected now
const char* padButtonName(int button);   // "A", "Start", "LB", "Up", ...

// ---------------------------------------------------------------- text input
// An editable line with the desktop's input method (Japanese typing works).
// Backspace, Delete, Left, Right, Home and End edit; Enter confirms.

int makeKeyInput(int maxChars, int cancelAllowed, int singleByteOnly, int digitsOnly, int doubleByteOnly);
void setActiveKeyInput(int input);
void setKeyInputCursorBlink(int on);
int checkKeyInput(int input);   // 0 editing, 1 confirmed, 2 cancelled, -1 bad handle
void drawKeyInputString(int x, int y, int input);   // default font, with the cursor
int getKeyInputString(char16_t* dst, int dstUnits, int input);  // terminated; 0 ok, -1 bad handle
void deleteKeyInput(int input);
// 1 while a text input takes the keys (active, neither confirmed nor cancelled).
int keyInputEditing();

// ---------------------------------------------------------------- asynchronous loading
// While on, loadModel, loadGraph and loadSound return their handle at once and
// read and decode the file on a background thread; the GPU upload happens on
// the main thread as the game polls (getAsyncLoadCount, processMessage,
// screenFlip).

constexpr int LOAD_STATE_READY = 0;
constexpr int LOAD_STATE_LOADING = 1;
constexpr int LOAD_STATE_FAILED = -1;
void setUseAsyncLoad(int on);
int getAsyncLoadCount();
// The state as of the last poll (getAsyncLoadCount, processMessage,
// screenFlip): loads finish in the order they were queued, so checking many
// handles between two polls sees them all at one moment.
int getHandleLoadState(int handle);   // -1 also for a handle the kit never gave

// ---------------------------------------------------------------- random numbers
// MT19937; getRand(n) is uniform in 0..n, scaled as (output * (n + 1)) >> 32.

void seedRand(uint32_t seed);
int getRand(int n);

// ---------------------------------------------------------------- helper programs
// One of the game's own programs (found beside the game's program, else on
// the PATH), run in the background with its standard output kept. Handles
// are -1 when it cannot start (always in a web page).

int startHelperProgram(const char* name, const char* const* args, int argCount);
// 0 while it runs; 1 once it ended, with its exit code (-1 when it did not
// exit normally) and the end of its output, terminated; -1 for a bad handle.
int pollHelperProgram(int handle, int* code, char* output, int outputSize);
// Stops it if it still runs, and forgets the handle.
void stopHelperProgram(int handle);

// ---------------------------------------------------------------- open-file dialog
// The desktop's native file chooser. path holds the last chosen path on entry
// (pre-filled in the dialog) and the chosen one on return. The chosen file
// must exist. Returns 1 when a file was chosen, 0 on cancel or error.

int openFileDialog(const char* title, const char* filterName, const char* filterPattern,
                   char16_t* path, int pathUnits);
// The same chooser for a file to write: the chosen file need not exist (the
// chooser asks before one is replaced). 1 when a path was chosen.
int saveFileDialog(const char* title, const char* filterName, const char* filterPattern,
                   char16_t* path, int pathUnits);
