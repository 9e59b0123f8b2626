// The presentation's own state: the cloud table and the time-out sound latch.
#include "view/view.h"
#include "view/view_internal.h"

CloudTable cloudTable;
int32_t timeoutSoundLatch = 0;

void resetViewState() {
  cloudTable = CloudTable{};
  timeoutSoundLatch = 0;
}
