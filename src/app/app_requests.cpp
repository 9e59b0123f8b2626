// The step's requests carried out: what it asked to sound, to stop, to turn
// up or down, and the files it asked to write, in the order it asked.
#include "app/app.h"
#include "game/replays.h"
#include "save/records.h"
#include "save/save.h"

namespace {

// The run just cleared is offered to the slot's records as the step found
// them, and the file written; the clear screen says when it could not be.
void writeRunRecords(GameState& g, int32_t slot) {
  Records rec;
  bool writable = false;
  readRecords(slot, rec, writable);
  offerRunRecord(g.run, rec);
  g.run.recordNotSaved = !writable || !writeRecords(slot, rec) ? 1 : 0;
}

}  // namespace

void carryOutRequests(GameState& g) {
  Requests& q = g.session.requests;
  for (int i = 0; i < q.count; ++i) {
    const Request& r = q.list[i];
    if (carryOutSound(r)) continue;
    switch (r.kind) {
      case REQUEST_WRITE_SAVE: saveSlotFile(g.session, r.value, r.target); break;
      case REQUEST_WRITE_RECORDS: writeRunRecords(g, r.target); break;
      default: break;
    }
  }
  clearRequests(q);
}
