// Message boxes in a web page (the shared part is kit_msgbox_core.cpp): the
// page's own dialogs, confirm for Yes/No and alert for the errors, which
// wait for the player as the desktop's boxes do.
#include "platform/kit.h"
#include "platform/kit_io.h"
#include "platform/web/kit_web.h"

namespace {

// 1 for OK or Yes, 0 for No.
EM_JS(int, pageDialog, (const char* text, const char* caption, int question), {
  const message = UTF8ToString(caption) + '\n\n' + UTF8ToString(text);
  if (question) return window.confirm(message) ? 1 : 0;
  window.alert(message);
  return 1;
});

}  // namespace

// The page's confirm and alert label their own buttons.
const bool kitBoxesTakeButtonLabels = false;

int kitShowBox(const char* text, const char* caption, bool question, const std::vector<std::string>&) {
  if (!kitWebInPage()) return MSGBOX_FAILED;
  const int yes = pageDialog(text, caption, question ? 1 : 0);
  if (!question) return MSGBOX_OK;
  return yes ? MSGBOX_YES : MSGBOX_NO;
}
