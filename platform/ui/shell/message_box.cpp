#include <gtk/gtk.h>

#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/ui/shell/dialog_answers.h"
#include "platform/ui/shell/gtk_modal.h"
#include "platform/ui/shell/message_box_icon.h"
#include "platform/ui/shell/win_shell.h"

namespace {

constexpr UINT kButtonsMask = 0x0F;
constexpr UINT kIconMask = 0xF0;

// What a box answers when no one can choose: its safe button.
int DefaultAnswer(UINT type) {
  switch (type & kButtonsMask) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
  }
}

bool ButtonAllowed(UINT type, int button) {
  switch (type & kButtonsMask) {
    case MB_OK: return button == IDOK;
    case MB_OKCANCEL: return button == IDOK || button == IDCANCEL;
    case MB_YESNO: return button == IDYES || button == IDNO;
    case MB_YESNOCANCEL: return button == IDYES || button == IDNO || button == IDCANCEL;
    default: return button == IDOK || button == IDCANCEL;
  }
}

int ParseButton(const std::u16string& answer) {
  std::string text = os::Utf16ToUtf8(answer);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (text == "IDOK" || text == "OK") return IDOK;
  if (text == "IDCANCEL" || text == "CANCEL") return IDCANCEL;
  if (text == "IDYES" || text == "YES") return IDYES;
  if (text == "IDNO" || text == "NO") return IDNO;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

int RunGtkBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
  GtkMessageType kind = GTK_MESSAGE_OTHER;
  switch (type & kIconMask) {
    case MB_ICONERROR: kind = GTK_MESSAGE_ERROR; break;
    case MB_ICONQUESTION: kind = GTK_MESSAGE_QUESTION; break;
    case MB_ICONWARNING: kind = GTK_MESSAGE_WARNING; break;
    case MB_ICONINFORMATION: kind = GTK_MESSAGE_INFO; break;
    default: break;
  }
  GtkWidget* parent = uishell::OwnerWidget(owner);
  GtkWidget* dialog = gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr, GTK_DIALOG_MODAL, kind,
                                             GTK_BUTTONS_NONE, "%s", os::Utf16ToUtf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), os::Utf16ToUtf8(caption).c_str());
  // The flag's icon before the text, as Windows shows it (GTK's own boxes
  // show none any more).
  if (GtkWidget* icon = uishell::NewMessageBoxIcon(type)) {
    GtkWidget* text_area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GtkWidget* holder = text_area ? gtk_widget_get_parent(text_area) : nullptr;
    if (holder && GTK_IS_CONTAINER(holder)) {
      // The text goes into a row of its own with the icon before it.
      GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
      g_object_ref(text_area);
      gtk_container_remove(GTK_CONTAINER(holder), text_area);
      gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(row), text_area, TRUE, TRUE, 0);
      g_object_unref(text_area);
      gtk_container_add(GTK_CONTAINER(holder), row);
      gtk_widget_show_all(row);
    } else {
      gtk_widget_destroy(icon);
    }
  }
  switch (type & kButtonsMask) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
      gtk_dialog_add_button(GTK_DIALOG(dialog), "是(_Y)", IDYES);
      gtk_dialog_add_button(GTK_DIALOG(dialog), "否(_N)", IDNO);
      if ((type & kButtonsMask) == MB_YESNOCANCEL) gtk_dialog_add_button(GTK_DIALOG(dialog), "取消", IDCANCEL);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), IDYES);
      break;
    case MB_OKCANCEL:
      gtk_dialog_add_button(GTK_DIALOG(dialog), "确定", IDOK);
      gtk_dialog_add_button(GTK_DIALOG(dialog), "取消", IDCANCEL);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), IDOK);
      break;
    default:
      gtk_dialog_add_button(GTK_DIALOG(dialog), "确定", IDOK);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), IDOK);
      break;
  }
  gtk_window_set_keep_above(GTK_WINDOW(dialog), parent == nullptr);
  int response = GTK_RESPONSE_NONE;
  uishell::RunModal(owner, dialog, [&] { response = gtk_dialog_run(GTK_DIALOG(dialog)); });
  gtk_widget_destroy(dialog);
  // Closing the box by the window manager answers as Escape does.
  if (!ButtonAllowed(type, response)) response = (type & kButtonsMask) == MB_OK ? IDOK : DefaultAnswer(type);
  return response;
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::u16string body = text ? text : u"";
  std::u16string title = caption ? caption : u"错误";
  int answer = 0;
  if (uishell::AnswersAreScripted()) {
    auto scripted = uishell::NextScriptedAnswer();
    answer = scripted ? ParseButton(*scripted) : 0;
    if (!ButtonAllowed(type, answer)) {
      logkit::Error("message box \"{}\": scripted answer \"{}\" does not fit type {:#x}; answering as cancelled",
                    os::Utf16ToUtf8(title), scripted ? os::Utf16ToUtf8(*scripted) : std::string("(none left)"),
                    type);
      answer = DefaultAnswer(type);
    }
  } else if (uishell::CanShowNativeDialogs()) {
    answer = RunGtkBox(owner, body, title, type);
  } else {
    logkit::Warn("message box \"{}\" cannot be shown (no display or not the UI thread): {}", os::Utf16ToUtf8(title),
                 os::Utf16ToUtf8(body));
    answer = DefaultAnswer(type);
  }
  uishell::RecordDialog({"messagebox", title, body, type, os::Utf8ToUtf16(std::to_string(answer))});
  return answer;
}
