#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/ui/shell/dialog_answers.h"
#include "platform/ui/shell/gtk_modal.h"
#include "platform/ui/shell/win_shell.h"
#include "platform/ui/window/win_api.h"

struct HMENU__ {
  struct Item {
    UINT flags;
    UINT_PTR id;
    std::u16string text;
  };
  std::vector<Item> items;
};

namespace {

struct Choice {
  UINT_PTR id = 0;
  GMainLoop* loop = nullptr;
};

void OnActivate(GtkMenuItem* item, Choice* choice) {
  choice->id = reinterpret_cast<UINT_PTR>(g_object_get_data(G_OBJECT(item), "command"));
}

void OnDeactivate(GtkMenuShell*, Choice* choice) {
  // "activate" of the chosen item follows the deactivation; let it run first.
  g_idle_add([](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  }, choice->loop);
}

UINT_PTR RunGtkMenu(HMENU menu, int x, int y, HWND owner) {
  GtkWidget* gtk_menu = gtk_menu_new();
  Choice choice;
  for (const auto& item : menu->items) {
    GtkWidget* widget = (item.flags & MF_SEPARATOR) ? gtk_separator_menu_item_new()
                                                     : gtk_menu_item_new_with_label(os::Utf16ToUtf8(item.text).c_str());
    g_object_set_data(G_OBJECT(widget), "command", reinterpret_cast<gpointer>(item.id));
    if (item.flags & MF_GRAYED) gtk_widget_set_sensitive(widget, FALSE);
    g_signal_connect(widget, "activate", G_CALLBACK(OnActivate), &choice);
    gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), widget);
  }
  gtk_widget_show_all(gtk_menu);
  if (GtkWidget* parent = uishell::OwnerWidget(owner)) gtk_menu_attach_to_widget(GTK_MENU(gtk_menu), parent, nullptr);
  choice.loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(gtk_menu, "deactivate", G_CALLBACK(OnDeactivate), &choice);
  // At the point asked for (the cursor, for the tray menu): the menu is
  // opened from a message, not inside a pointer event GTK could place it by.
  GdkRectangle at{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(gtk_menu), gdk_get_default_root_window(), &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  if (gtk_widget_get_visible(gtk_menu)) {
    uishell::RunModal(nullptr, [&] { g_main_loop_run(choice.loop); });
  } else {
    logkit::Warn("menu: could not be shown");
  }
  g_main_loop_unref(choice.loop);
  gtk_widget_destroy(gtk_menu);
  return choice.id;
}

}  // namespace

HMENU CreatePopupMenu() { return new HMENU__(); }

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  if (!menu) return FALSE;
  menu->items.push_back({flags, id, text ? text : u""});
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  if (!menu) return FALSE;
  delete menu;
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!menu) return FALSE;
  std::u16string rows;
  for (const auto& item : menu->items) {
    if (!rows.empty()) rows += u", ";
    rows += os::Utf8ToUtf16(std::to_string(item.id)) + u" " + item.text;
  }
  UINT_PTR chosen = 0;
  if (uishell::AnswersAreScripted()) {
    auto answer = uishell::NextScriptedAnswer();
    std::string text = answer ? os::Utf16ToUtf8(*answer) : std::string();
    for (const auto& item : menu->items)
      if (!(item.flags & (MF_SEPARATOR | MF_GRAYED)) && std::to_string(item.id) == text) chosen = item.id;
    if (!chosen && text != "0") logkit::Error("menu: scripted answer \"{}\" is no command of it; dismissed", text);
  } else if (uishell::CanShowNativeDialogs()) {
    chosen = RunGtkMenu(menu, x, y, owner);
  } else {
    logkit::Warn("menu at {},{} cannot be shown (no display or not the UI thread)", x, y);
  }
  uishell::RecordDialog({"menu", std::u16string(), rows, flags, os::Utf8ToUtf16(std::to_string(chosen))});
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && owner) PostMessageW(owner, WM_COMMAND, chosen, 0);
  return TRUE;
}
