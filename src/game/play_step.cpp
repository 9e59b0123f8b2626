// One frame of play: the player, the player model and the camera, the
// collision, the rules, the catchers' pull and the play status, in that
// order. The sky and the player model are drawn at moments before the
// camera moves, so the step notes where they stood then; the view draws the
// frame afterwards.
#include "game/game.h"

void stepPlay(GameState& g, const Input& in) { stepPlayOn(g.world, g.session, g.picture.play, in); }

void stepPlayOn(World& w, Session& s, PlayPicture& pic, const Input& in) {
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
