// One frame of play, in the order the game has always run it. The sky and
// the player model are drawn at moments before the camera moves, so the
// step notes where they stood then; the view draws the frame afterwards.
#include "game/game.h"

void stepPlay(GameState& g, const Input& in) {
  World& w = g.world;
  Session& s = g.session;
  PlayPicture& pic = g.picture.play;
  // The sky is centred on the player as the frame finds them, and it and
  // the player model go up with the camera of the frame before.
  pic.skyX = w.player.posX;
  pic.skyY = w.player.posY;
  pic.skyZ = w.player.posZ;
  pic.cameraBefore = w.camera;
  updatePlayer(w, s, in);
  placePlayerModel(w, pic);
  updateCamera(w);
  collidePlayerWithBlocks(w);
  if (playRunning(w)) updateRules(w, s);
  pullTowardCatchers(w);
  updatePlayStatus(w, s, in, pic);
}
