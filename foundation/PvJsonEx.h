// The JSON document model on wide (UTF-16) text.
//
// A Document owns a tree of typed values; Handles designate one value inside
// it and own nothing. A handle stays valid only while its document lives and
// the value it designates has not been replaced. Member access creates what is
// missing, and every lookup that cannot resolve gives InvalidHandle(), on which
// reads give none, 0 or empty and setters do nothing, so chains of access on
// missing data are safe.
//
// A document and its handles belong to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace PvJsonEx {

enum ValueType {
  TypeNone = 0,  // what GetType gives for a handle without a value
  TypeNull = 1,
  TypeObject = 2,
  TypeBool = 3,
  TypeString = 4,
  TypeLong = 5,      // signed 32-bit integer
  TypeLongLong = 6,  // signed 64-bit integer
  TypeDouble = 7,
  TypeArray = 9,
};

enum ErrorCode {
  ErrorNone = 0,
  ErrorObjectExpected = 1,      // "{" expected, or the text ends right at it
  ErrorQuoteExpected = 3,       // a string or an object key was expected
  ErrorStringNotTerminated = 4,
  ErrorBadNumber = 5,           // "-" without a digit, two '.', over 260 characters
  ErrorColonExpected = 6,
  ErrorCommaOrCloseExpected = 7,
  ErrorBadEscape = 8,
  ErrorBadValue = 9,            // a missing or unparsable value, or nesting too deep
  ErrorArrayExpected = 10,
};

// Arrays and objects nested deeper than this fail with ErrorBadValue rather
// than exhausting the stack on hostile input.
inline constexpr int kMaxNesting = 512;

class Error {
 public:
  virtual ~Error() = default;
  int code = ErrorNone;
  int line = -1;    // 1 + line feeds before the error position
  int column = -1;  // 1 + characters since the last line feed (or the start)
};

class Value;

// The parse cursor over a NUL-free wide text.
struct Reader {
  std::u16string_view text;
  std::size_t position = 0;
  Error* error = nullptr;
  int depth = 0;

  std::size_t remaining() const { return text.size() - position; }
  bool AtEnd() const { return position >= text.size(); }
  char16_t Peek() const { return AtEnd() ? u'\0' : text[position]; }
  void SkipBlanks();
  // Records an error at `at`, unless one is recorded already (the first stands).
  void Fail(int code, std::size_t at);
  void Fail(int code) { Fail(code, position); }
  bool Failed() const { return error->code != ErrorNone; }
};

class Handle {
 public:
  Handle() = default;
  Handle(Value* container, Value* value) : container_(container), value_(value) {}
  Handle(const Handle&) = default;
  Handle& operator=(const Handle&) = default;
  virtual ~Handle() = default;

  // Member `key` of the designated object; a missing key gets a null member.
  // A designated value that is not an object is first replaced in its
  // container by an empty object (and this handle then designates that
  // object); without a container or a value the result is InvalidHandle().
  Handle operator[](std::u16string_view key);
  // Element `index` of the designated array, growing it with nulls up to
  // index+1; a non-array is replaced by an empty array as above. An index
  // that is negative when taken as signed gives InvalidHandle().
  Handle operator[](unsigned index);

  // The text of a string value, else nullptr.
  const char16_t* GetString() const;
  // A 64-bit integer as it is, a 32-bit one sign-extended, anything else 0.
  std::int64_t GetInt64() const;
  // Elements of an array, members of an object, else 0.
  std::size_t Size() const;
  int GetType() const;

  // These retype the value in its container when needed, set it, and make
  // this handle designate the new value. Without a container (a root) or a
  // value they do nothing. Text is taken up to its first NUL.
  void SetString(const char16_t* text);
  void SetString(std::u16string_view text);
  void SetUtf8String(std::string_view utf8);
  void SetInt(int value);

  // Compact JSON of the designated value; empty when there is none.
  std::u16string Serialize() const;

  Value* container() const { return container_; }
  Value* value() const { return value_; }

 protected:
  Value* container_ = nullptr;
  Value* value_ = nullptr;

 private:
  // Gives the designated value `type` in its container; false when it cannot
  // (also when this is the value itself rather than a handle to it).
  bool Retype(int type);
};

// The one empty handle of the process; never changed.
const Handle& InvalidHandle();

class Value : public Handle {
 public:
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  ~Value() override = default;

  int type() const { return type_; }
  Value* parent() const { return container_; }
  // Place in the parent: the array index, or the object key (else null).
  std::size_t index() const { return index_; }
  const std::u16string* key() const { return key_; }

  // Skips blanks and makes an empty value of the kind the next character
  // starts, without reading it; nullptr when no value starts there.
  static std::unique_ptr<Value> ParseAny(Reader& reader, Value* parent);
  virtual bool Parse(Reader& reader) = 0;
  // Appends the value's JSON. Only the compact form is written; the layout
  // arguments are accepted for the callers that pass them.
  virtual bool Write(std::u16string& out, bool pretty, int indent, int step) const = 0;

 protected:
  Value(int type, Value* parent);

 private:
  friend class ValueArray;
  friend class ValueObject;
  int type_;
  std::size_t index_ = 0;
  const std::u16string* key_ = nullptr;
};

class ValueNull : public Value {
 public:
  explicit ValueNull(Value* parent = nullptr) : Value(TypeNull, parent) {}
  bool Parse(Reader& reader) override;
  bool Write(std::u16string& out, bool pretty, int indent, int step) const override;
};

class ValueBool : public Value {
 public:
  explicit ValueBool(Value* parent = nullptr) : Value(TypeBool, parent) {}
  bool Parse(Reader& reader) override;
  bool Write(std::u16string& out, bool pretty, int indent, int step) const override;
  bool flag() const { return flag_ != 0; }

 private:
  int flag_ = 0;
};

class ValueString : public Value {
 public:
  explicit ValueString(Value* parent = nullptr) : Value(TypeString, parent) {}
  bool Parse(Reader& reader) override;
  bool Write(std::u16string& out, bool pretty, int indent, int step) const override;
  const std::u16string& text() const { return text_; }
  void set_text(std::u16string_view text) { text_.assign(text.substr(0, text.find(u'\0'))); }

 private:
  std::u16string text_;
};

class ValueLong : public Value {
 public:
  explicit ValueLong(Value* parent = nullptr) : Value(TypeLong, parent) {}
  bool Parse(Reader& reader) override;
  bool Write(std::u16string& out, bool pretty, int indent, int step) const override;
  std::int32_t number() const { return number_; }
  void set_number(std::int32_t number) { number_ = number; }

 private:
  std::int32_t number_ = 0;
};

class ValueLongLong : public Value {
 public:
  explicit ValueLongLong(Value* parent = nullptr) : Value(TypeLongLong, parent) {}
  bool Parse(Reader& reader) override;
  bool Write(std::u16string& out, bool pretty, int indent, int step) const override;
  std::int64_t number() const { return number_; }

 private:
  std::int64_t number_ = 0;
};

class ValueDOUBLE : public Value {
 public:
  explicit ValueDOUBLE(Value* parent = nullptr) : Value(TypeDouble, parent) {}
  bool Parse(Reader& reader) override;
  bool Write(std::u16string& out, bool pretty, int indent, int step) const override;
  double number() const { return number_; }

 private:
  double number_ = 0.0;
};

class ValueArray : public Value {
 public:
  explicit ValueArray(Value* parent = nullptr) : Value(TypeArray, parent) {}
  ~ValueArray() override;
  bool Parse(Reader& reader) override;
  bool Write(std::u16string& out, bool pretty, int indent, int step) const override;

  std::size_t size() const { return elements_.size(); }
  Value* at(std::size_t index) const { return elements_[index].get(); }
  // Appends nulls until the array has `count` elements.
  void Grow(std::size_t count);
  Value* Append(std::unique_ptr<Value> element);
  // The child itself when it has `type`; else a fresh empty value of that type
  // takes its place and is returned. nullptr when the child is not this
  // array's or the type is unknown.
  Value* ChangeChildType(Value* child, int type);

 private:
  std::vector<std::unique_ptr<Value>> elements_;
};

class ValueObject : public Value {
 public:
  // Keys in ordinal order of their UTF-16 code units.
  using Members = std::map<std::u16string, std::unique_ptr<Value>, std::less<>>;

  explicit ValueObject(Value* parent = nullptr) : Value(TypeObject, parent) {}
  ~ValueObject() override;
  bool Parse(Reader& reader) override;
  bool Write(std::u16string& out, bool pretty, int indent, int step) const override;

  const Members& members() const { return members_; }
  std::size_t size() const { return members_.size(); }
  Value* Find(std::u16string_view key) const;
  // Stores `value` under `key`, replacing any earlier member of that key.
  Value* Put(std::u16string key, std::unique_ptr<Value> value);
  Value* ChangeChildType(Value* child, int type);

 private:
  Members members_;
};

// A new empty value of a type code (null; empty object; false; empty string;
// 0; 0; 0.0; empty array), or nullptr for any other code.
std::unique_ptr<Value> CreateValue(int type, Value* parent);

class Document : public Handle {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() override;

  // Without a root, an empty object (by key) or array (by index) becomes the
  // root first.
  Handle operator[](std::u16string_view key);
  Handle operator[](unsigned index);

  // Replaces the root by the parse result; on failure there is no root and
  // error() says what went wrong. Text after a complete root is ignored.
  bool Parse(std::u16string_view text);

  // A byte-order mark decides the encoding: EF BB BF UTF-8, FF FE UTF-16LE,
  // none the ANSI code page.
  bool LoadFile(std::u16string_view windows_path);
  // Always UTF-8; a leading EF BB BF is skipped.
  bool LoadUtf8File(std::u16string_view windows_path);
  // Writes EF BB BF and the UTF-8 JSON through a sibling file renamed over
  // the old one, making missing folders first. A document without a root
  // leaves an empty file and gives false.
  bool SaveFile(std::u16string_view windows_path) const;

  Value* root() const { return root_.get(); }
  void SetRoot(std::unique_ptr<Value> root);
  const Error& error() const { return error_; }

 private:
  std::unique_ptr<Value> root_;
  Error error_;
};

}  // namespace PvJsonEx
