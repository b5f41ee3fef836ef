// The recursive parser: each kind reads itself from the shared cursor.
#include <charconv>
#include <string>

#include "foundation/PvJsonEx.h"
#include "platform/os/text.h"

namespace PvJsonEx {
namespace {

// The longest digit-and-point run a double may have.
constexpr std::size_t kMaxNumberRun = 260;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

bool StartsWith(const Reader& reader, std::u16string_view word) {
  return reader.text.substr(reader.position).starts_with(word);
}

// Unsigned arithmetic, so digits beyond the type's range wrap instead of
// overflowing.
template <typename Unsigned>
bool ParseInteger(Reader& reader, Unsigned& out) {
  bool negative = false;
  if (reader.Peek() == u'-') {
    negative = true;
    ++reader.position;
    if (!IsDigit(reader.Peek())) {
      reader.Fail(ErrorBadNumber);
      return false;
    }
  }
  if (!IsDigit(reader.Peek())) return false;
  Unsigned total = 0;
  while (IsDigit(reader.Peek())) {
    total = static_cast<Unsigned>(total * 10u + static_cast<Unsigned>(reader.Peek() - u'0'));
    ++reader.position;
  }
  out = negative ? static_cast<Unsigned>(Unsigned{0} - total) : total;
  return true;
}

// Bounds the nesting of arrays and objects for as long as one is being read.
class NestingGuard {
 public:
  explicit NestingGuard(Reader& reader) : reader_(reader) { ++reader_.depth; }
  ~NestingGuard() { --reader_.depth; }

 private:
  Reader& reader_;
};

// Reads one element or member value; code 9 when none starts here or it does
// not parse (a deeper error recorded first stands).
std::unique_ptr<Value> ParseChild(Reader& reader, Value* parent) {
  auto child = Value::ParseAny(reader, parent);
  if (!child || !child->Parse(reader)) {
    reader.Fail(ErrorBadValue);
    return nullptr;
  }
  return child;
}

// After an element or member: true to go on, false at the end (`done` set) or
// on an error.
bool NextOrClose(Reader& reader, char16_t close, bool& done) {
  reader.SkipBlanks();
  char16_t c = reader.Peek();
  if (!reader.AtEnd() && c == close) {
    ++reader.position;
    done = true;
    return false;
  }
  if (!reader.AtEnd() && c == u',') {
    ++reader.position;
    return true;
  }
  reader.Fail(ErrorCommaOrCloseExpected);
  return false;
}

enum class Opening { kFailed, kEmpty, kFirstChild };

// A container's opening character (like a quotation mark it fails also as the
// text's last character, where nothing could follow it), the nesting bound,
// and the closing character of an empty container. `nesting` must already
// count this container.
Opening Open(Reader& reader, char16_t open, char16_t close, int code) {
  reader.SkipBlanks();
  if (reader.remaining() < 2 || reader.Peek() != open) {
    reader.Fail(code);
    return Opening::kFailed;
  }
  ++reader.position;
  if (reader.depth > kMaxNesting) {
    reader.Fail(ErrorBadValue);
    return Opening::kFailed;
  }
  reader.SkipBlanks();
  if (!reader.AtEnd() && reader.Peek() == close) {
    ++reader.position;
    return Opening::kEmpty;
  }
  return Opening::kFirstChild;
}

}  // namespace

void Reader::SkipBlanks() {
  while (!AtEnd() && IsBlank(text[position])) ++position;
}

void Reader::Fail(int code, std::size_t at) {
  if (error->code != ErrorNone) return;
  if (at > text.size()) at = text.size();
  int line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == u'\n') {
      ++line;
      line_start = i + 1;
    }
  }
  error->code = code;
  error->line = line;
  error->column = static_cast<int>(at - line_start) + 1;
}

std::unique_ptr<Value> Value::ParseAny(Reader& reader, Value* parent) {
  reader.SkipBlanks();
  if (reader.AtEnd()) return nullptr;
  char16_t c = reader.Peek();
  if (c == u'"') return std::make_unique<ValueString>(parent);
  if (c == u'-' || IsDigit(c)) {
    std::size_t p = reader.position + (c == u'-' ? 1 : 0);
    while (p < reader.text.size() && IsDigit(reader.text[p])) ++p;
    if (p < reader.text.size() && reader.text[p] == u'.') return std::make_unique<ValueDOUBLE>(parent);
    return std::make_unique<ValueLongLong>(parent);
  }
  if (c == u'[') return std::make_unique<ValueArray>(parent);
  if (c == u't' || c == u'f') return std::make_unique<ValueBool>(parent);
  if (c == u'n') return std::make_unique<ValueNull>(parent);
  if (c == u'{') return std::make_unique<ValueObject>(parent);
  return nullptr;
}

bool ValueNull::Parse(Reader& reader) {
  if (!StartsWith(reader, u"null")) return false;
  reader.position += 4;
  return true;
}

bool ValueBool::Parse(Reader& reader) {
  if (StartsWith(reader, u"true")) {
    flag_ = 1;
    reader.position += 4;
    return true;
  }
  if (StartsWith(reader, u"false")) {
    flag_ = 0;
    reader.position += 5;
    return true;
  }
  return false;
}

bool ValueLong::Parse(Reader& reader) {
  std::uint32_t bits = 0;
  if (!ParseInteger(reader, bits)) return false;
  number_ = static_cast<std::int32_t>(bits);
  return true;
}

bool ValueLongLong::Parse(Reader& reader) {
  std::uint64_t bits = 0;
  if (!ParseInteger(reader, bits)) return false;
  number_ = static_cast<std::int64_t>(bits);
  return true;
}

bool ValueDOUBLE::Parse(Reader& reader) {
  bool negative = false;
  if (reader.Peek() == u'-') {
    negative = true;
    ++reader.position;
  }
  std::string run;
  bool seen_point = false;
  while (!reader.AtEnd() && (IsDigit(reader.Peek()) || reader.Peek() == u'.')) {
    if (reader.Peek() == u'.') {
      if (seen_point) {
        reader.Fail(ErrorBadNumber);
        return false;
      }
      seen_point = true;
    }
    if (run.size() == kMaxNumberRun) {
      reader.Fail(ErrorBadNumber);
      return false;
    }
    run += static_cast<char>(reader.Peek());
    ++reader.position;
  }
  // from_chars ignores the process locale; a run it cannot read (a lone
  // point) counts as 0, as the C runtime's conversion gives.
  double number = 0.0;
  auto result = std::from_chars(run.data(), run.data() + run.size(), number, std::chars_format::fixed);
  if (result.ec != std::errc()) number = 0.0;
  number_ = negative ? -number : number;
  return true;
}

bool ValueString::Parse(Reader& reader) {
  reader.SkipBlanks();
  if (reader.remaining() < 2 || reader.Peek() != u'"') {
    reader.Fail(ErrorQuoteExpected);
    return false;
  }
  ++reader.position;
  std::u16string out;
  for (;;) {
    if (reader.AtEnd()) {
      reader.Fail(ErrorStringNotTerminated);
      return false;
    }
    char16_t c = reader.text[reader.position];
    if (c == u'"') {
      ++reader.position;
      break;
    }
    if (c != u'\\') {
      out += c;
      ++reader.position;
      continue;
    }
    ++reader.position;
    if (reader.AtEnd()) {
      reader.Fail(ErrorStringNotTerminated);
      return false;
    }
    char16_t escape = reader.text[reader.position];
    switch (escape) {
      case u'"': case u'/': case u'\\': out += escape; break;
      case u'b': out += u'\b'; break;
      case u'f': out += u'\f'; break;
      case u'n': out += u'\n'; break;
      case u'r': out += u'\r'; break;
      case u't': out += u'\t'; break;
      case u'u': {
        int unit = 0;
        bool ok = reader.remaining() >= 5;
        for (std::size_t i = 1; ok && i <= 4; ++i) {
          int digit = os::HexDigitValue(reader.text[reader.position + i]);
          ok = digit >= 0;
          unit = unit * 16 + digit;
        }
        // A NUL would end the text of every caller that takes it as a C string.
        if (!ok || unit == 0) {
          reader.Fail(ErrorBadEscape);
          return false;
        }
        out += static_cast<char16_t>(unit);
        reader.position += 4;
        break;
      }
      default:
        reader.Fail(ErrorBadEscape);
        return false;
    }
    ++reader.position;
  }
  text_ = std::move(out);
  return true;
}

bool ValueArray::Parse(Reader& reader) {
  NestingGuard nesting(reader);
  Opening opening = Open(reader, u'[', u']', ErrorArrayExpected);
  if (opening != Opening::kFirstChild) return opening == Opening::kEmpty;
  bool done = false;
  do {
    auto element = ParseChild(reader, this);
    if (!element) return false;
    Append(std::move(element));
  } while (NextOrClose(reader, u']', done));
  return done;
}

bool ValueObject::Parse(Reader& reader) {
  NestingGuard nesting(reader);
  Opening opening = Open(reader, u'{', u'}', ErrorObjectExpected);
  if (opening != Opening::kFirstChild) return opening == Opening::kEmpty;
  bool done = false;
  do {
    ValueString key;
    if (!key.Parse(reader)) return false;
    reader.SkipBlanks();
    if (reader.AtEnd() || reader.Peek() != u':') {
      reader.Fail(ErrorColonExpected);
      return false;
    }
    ++reader.position;
    auto member = ParseChild(reader, this);
    if (!member) return false;
    Put(key.text(), std::move(member));
  } while (NextOrClose(reader, u'}', done));
  return done;
}

namespace {

void CopyError(const Error& from, Error& to) {
  to.code = from.code;
  to.line = from.line;
  to.column = from.column;
}

}  // namespace

bool Document::Parse(std::u16string_view text) {
  const std::u16string copy(text.substr(0, text.find(u'\0')));
  const Error no_error;
  CopyError(no_error, error_);
  SetRoot(nullptr);
  // Roots are tried in this order, each from the start; a number root is
  // therefore always 64-bit and never a double, and null is no root.
  static constexpr int kRootKinds[] = {TypeBool, TypeLongLong, TypeLong, TypeString, TypeArray, TypeObject};
  for (int kind : kRootKinds) {
    Error error;
    Reader reader;
    reader.text = copy;
    reader.error = &error;
    auto root = CreateValue(kind, nullptr);
    if (root->Parse(reader)) {
      // The failed tries before this one are no error of the text.
      CopyError(no_error, error_);
      SetRoot(std::move(root));
      return true;
    }
    CopyError(error, error_);
  }
  return false;
}

}  // namespace PvJsonEx
