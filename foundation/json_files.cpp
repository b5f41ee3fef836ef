// Whole-file load and save of documents.
#include "foundation/PvJsonEx.h"
#include "platform/log/log.h"
#include "platform/os/files.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"

namespace PvJsonEx {
namespace {

// These marks are stripped before parsing: the parser does not count U+FEFF as a blank, so a mark
// left in the text would make every root kind fail.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

std::string Printable(std::u16string_view path) { return os::Utf16ToUtf8(path); }

bool ReadDocumentBytes(std::u16string_view path, std::string& bytes) {
  if (path.empty()) {
    logkit::Warn("json: no file path given");
    return false;
  }
  if (!os::ReadWholeFile(path, bytes)) {
    logkit::Info("json: cannot read {} (error {})", Printable(path), GetLastError());
    return false;
  }
  return true;
}

bool ParseFileText(Document& document, std::u16string_view path, std::u16string_view text) {
  if (document.Parse(text)) return true;
  const Error& error = document.error();
  logkit::Warn("json: {} does not parse (code {}, line {}, column {})", Printable(path), error.code,
               error.line, error.column);
  return false;
}

}  // namespace

// An unreadable file leaves the document as it was, while a text that does not parse leaves it
// without a root, because Parse drops the old one first. Text without a mark is read in the ANSI
// code page.
bool Document::LoadFile(std::u16string_view windows_path) {
  std::string bytes;
  if (!ReadDocumentBytes(windows_path, bytes)) return false;
  std::string_view view = bytes;
  std::u16string text;
  if (view.starts_with(kUtf8Mark))
    text = os::Utf8ToUtf16(view.substr(kUtf8Mark.size()));
  else if (view.starts_with(kUtf16LeMark))
    text = os::LeBytesToUtf16(view.substr(kUtf16LeMark.size()));
  else
    text = os::AnsiToUtf16(view);
  return ParseFileText(*this, windows_path, text);
}

// Takes the bytes as UTF-8 with or without the mark; unlike LoadFile it recognises no UTF-16 mark
// and never falls back to the ANSI code page.
bool Document::LoadUtf8File(std::u16string_view windows_path) {
  std::string bytes;
  if (!ReadDocumentBytes(windows_path, bytes)) return false;
  std::string_view view = bytes;
  if (view.starts_with(kUtf8Mark)) view.remove_prefix(kUtf8Mark.size());
  return ParseFileText(*this, windows_path, os::Utf8ToUtf16(view));
}

bool Document::SaveFile(std::u16string_view windows_path) const {
  if (windows_path.empty()) {
    logkit::Warn("json: no file path given");
    return false;
  }
  // Each folder on the way is made when missing; a failure shows at the write.
  for (std::size_t i = 3; i < windows_path.size(); ++i) {
    if (windows_path[i] != u'\\') continue;
    std::u16string_view folder = windows_path.substr(0, i + 1);
    if (!os::PathExists(folder)) os::CreateFolder(folder);
  }
  const std::u16string text = Serialize();
  if (text.empty()) {
    // Callers read a zero-byte file as "nothing stored".
    os::WriteFileAtomically(windows_path, {});
    logkit::Warn("json: {} saved empty: the document has no content", Printable(windows_path));
    return false;
  }
  // The mark lets LoadFile read the file back as UTF-8 instead of ANSI.
  std::string bytes(kUtf8Mark);
  bytes += os::Utf16ToUtf8(text);
  if (!os::WriteFileAtomically(windows_path, bytes)) {
    logkit::Error("json: cannot write {} (error {})", Printable(windows_path), GetLastError());
    return false;
  }
  return true;
}

}  // namespace PvJsonEx
