// Message boxes on the desktop (the shared part is kit_msgbox_core.cpp): GTK
// message dialogs with the question or error icon, and GTK's start for them
// and for the file dialog.
#include <gtk/gtk.h>

#include "platform/kit.h"
#include "platform/kit_io.h"

namespace {
bool gtkUp = false;
}  // namespace

// GTK's own Yes and No would be in the desktop's language, not the game's.
const bool kitBoxesTakeButtonLabels = true;

int kitShowBox(const char* text, const char* caption, bool question, const std::vector<std::string>& buttons) {
  if (!kitGtkInit()) return MSGBOX_FAILED;

  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                             question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE,
                                             "%s", text);
  if (question && buttons.size() == 2) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[0].c_str(), GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[1].c_str(), GTK_RESPONSE_YES);
  } else if (question) {
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "No", GTK_RESPONSE_NO, "Yes", GTK_RESPONSE_YES, nullptr);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons.empty() ? "OK" : buttons[0].c_str(), GTK_RESPONSE_OK);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), caption);
  // GTK 3 message dialogs no longer show the icon their type names; put it
  // back beside the text, where a desktop's message boxes have it.
  GtkWidget* image = gtk_image_new_from_icon_name(question ? "dialog-question-symbolic" : "dialog-error-symbolic",
                                                  GTK_ICON_SIZE_DIALOG);
  GtkWidget* row = gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
  if (GTK_IS_BOX(row)) {
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(row), image, 0);
    gtk_widget_show(image);
  } else {
    gtk_widget_destroy(image);
  }
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  const int enterResponse = question ? GTK_RESPONSE_YES : GTK_RESPONSE_OK;
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), enterResponse);
  // Enter activates the focused button, which would otherwise be the first
  // (No). The focus is given once the box is on screen: a button focused
  // before it exists there would be handed a key that arrives early (a
  // player or a test typing ahead) and GTK would complain about it.
  if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), enterResponse)) {
    auto focusOnMap = +[](GtkWidget*, GdkEvent*, gpointer target) -> gboolean {
      gtk_widget_grab_focus(GTK_WIDGET(target));
      return FALSE;
    };
    g_signal_connect(dialog, "map-event", G_CALLBACK(focusOnMap), button);
  }
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  kitGtkFlush();

  switch (response) {
    case GTK_RESPONSE_YES: return MSGBOX_YES;
    case GTK_RESPONSE_NO: return MSGBOX_NO;
    case GTK_RESPONSE_OK: return MSGBOX_OK;
    default: return question ? MSGBOX_NO : MSGBOX_OK;   // Esc or the window closed
  }
}

// True when a desktop session's message bus can be reached: named in the
// environment, or at the place the bus library looks by itself.
bool sessionBusReachable() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  gchar* socket = g_build_filename(runtime, "bus", nullptr);
  const bool there = g_file_test(socket, G_FILE_TEST_EXISTS);
  g_free(socket);
  return there;
}

bool kitGtkInit() {
  if (gtkUp) return true;
  // GTK would otherwise switch the C locale to the desktop's, and numbers
  // printed by the game would take the desktop's decimal comma.
  gtk_disable_setlocale();
  // The file chooser keeps its settings (size, last folder, sorting) through
  // GSettings. Without a session bus the desktop's store cannot take them
  // and says so on standard error dozens of times per dialog; keep them in
  // memory for this run instead. A chosen backend is left as it is.
  if (!sessionBusReachable()) g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
  gtkUp = gtk_init_check(nullptr, nullptr);
  return gtkUp;
}

void kitGtkFlush() {
  if (!gtkUp) return;
  while (gtk_events_pending()) gtk_main_iteration();
}
