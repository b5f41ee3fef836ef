// Engine values: the typed lists of process messages and the JSON values of the
// page natives. A getter of another type, a missing key or an index out of
// range gives the empty text, 0, false or 0.0, as the program expects.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_string.h"

// VTYPE_INVALID answers both for a missing entry and for a cell that was never set; VTYPE_NULL
// means that a null was stored on purpose.
enum cef_value_type_t {
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
};
using CefValueType = cef_value_type_t;

// Declared ahead because the types refer to each other: a cell can hold a list or dictionary, and
// both of those hold cells.
class CefValue;
class CefListValue;
class CefDictionaryValue;

// A byte block that is filled in Create and has no setter, so sharing one object between several
// cells cannot change its contents.
class CefBinaryValue : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefBinaryValue> Create(const void* data, std::size_t size);
  std::size_t GetSize() const { return bytes_.size(); }
  // The reference points into this object, so the caller must keep the object alive while using
  // it.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  CefRefPtr<CefBinaryValue> Copy() const { return Create(bytes_.data(), bytes_.size()); }

 private:
  std::vector<std::uint8_t> bytes_;
  IMPLEMENT_REFCOUNTING(CefBinaryValue);
};

// One cell with one value at a time. A successful setter replaces the type along with the value,
// so the same cell can hold an int now and a list later.
class CefValue : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefValue> Create();

  // True even for a cell that was never set; GetType tells that state apart.
  bool IsValid() const { return true; }
  CefRefPtr<CefValue> Copy() const;
  CefValueType GetType() const;

  bool GetBool() const;
  int GetInt() const;
  double GetDouble() const;
  CefString GetString() const;
  // These three getters give a null pointer when the cell holds another type, and otherwise the
  // stored object, not a copy of it.
  CefRefPtr<CefBinaryValue> GetBinary() const;
  CefRefPtr<CefDictionaryValue> GetDictionary() const;
  CefRefPtr<CefListValue> GetList() const;

  bool SetNull();
  bool SetBool(bool value);
  bool SetInt(int value);
  bool SetDouble(double value);
  bool SetString(const CefString& value);
  bool SetBinary(CefRefPtr<CefBinaryValue> value);
  bool SetDictionary(CefRefPtr<CefDictionaryValue> value);
  bool SetList(CefRefPtr<CefListValue> value);

 private:
  // A type of its own for an explicit null, so that it differs from monostate, the state of a new
  // cell.
  struct Null {};
  // GetType depends on the order of these alternatives.
  std::variant<std::monostate, Null, bool, int, double, CefString, CefRefPtr<CefBinaryValue>,
               CefRefPtr<CefDictionaryValue>, CefRefPtr<CefListValue>>
      v_;
  ~CefValue() override;
  IMPLEMENT_REFCOUNTING(CefValue);
};

// An indexed list of cells. Writing past the end extends it, while reading past the end leaves it
// as it is.
class CefListValue : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefListValue> Create();

  bool IsValid() const { return true; }
  bool IsReadOnly() const { return read_only_; }
  CefRefPtr<CefListValue> Copy() const;
  // There is no way back to writable on the same object. The mark stops changes to this list's
  // positions; lists and dictionaries nested in it are not marked.
  void SetReadOnly() { read_only_ = true; }

  // False only when the list is read-only, as with Clear.
  bool SetSize(std::size_t size);
  std::size_t GetSize() const { return items_.size(); }
  bool Clear();
  bool Remove(std::size_t index);
  CefValueType GetType(std::size_t index) const;
  CefRefPtr<CefValue> GetValue(std::size_t index) const;

  bool GetBool(std::size_t index) const;
  int GetInt(std::size_t index) const;
  double GetDouble(std::size_t index) const;
  CefString GetString(std::size_t index) const;
  CefRefPtr<CefBinaryValue> GetBinary(std::size_t index) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(std::size_t index) const;
  CefRefPtr<CefListValue> GetList(std::size_t index) const;

  bool SetValue(std::size_t index, CefRefPtr<CefValue> value);
  bool SetNull(std::size_t index);
  bool SetBool(std::size_t index, bool value);
  bool SetInt(std::size_t index, int value);
  bool SetDouble(std::size_t index, double value);
  bool SetString(std::size_t index, const CefString& value);
  bool SetBinary(std::size_t index, CefRefPtr<CefBinaryValue> value);
  bool SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value);
  bool SetList(std::size_t index, CefRefPtr<CefListValue> value);

 private:
  // The common path of the typed setters, which turn its null result into false.
  CefValue* Slot(std::size_t index);
  // Holds no null pointers: SetSize fills gaps with null cells and SetValue refuses a null
  // pointer. Copy relies on this.
  std::vector<CefRefPtr<CefValue>> items_;
  bool read_only_ = false;
  IMPLEMENT_REFCOUNTING(CefListValue);
};

// A map from text keys to cells. Unlike the list it has no read-only state, so its setters fail
// only on a null pointer argument.
class CefDictionaryValue : public CefBaseRefCounted {
 public:
  using KeyList = std::vector<CefString>;
  static CefRefPtr<CefDictionaryValue> Create();

  bool IsValid() const { return true; }
  bool IsReadOnly() const { return false; }
  // With the flag set, direct children that are empty lists or dictionaries are left out; nulls
  // and empty texts stay.
  CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children = false) const;

  std::size_t GetSize() const { return items_.size(); }
  bool Clear();
  bool HasKey(const CefString& key) const;
  // Keys in byte order of their UTF-8 text.
  bool GetKeys(KeyList& keys) const;
  bool Remove(const CefString& key);
  CefValueType GetType(const CefString& key) const;
  // Null for a missing key. This tells a missing key from a stored 0 or false, which the typed
  // getters cannot do.
  CefRefPtr<CefValue> GetValue(const CefString& key) const;

  bool GetBool(const CefString& key) const;
  int GetInt(const CefString& key) const;
  double GetDouble(const CefString& key) const;
  CefString GetString(const CefString& key) const;
  CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) const;
  CefRefPtr<CefListValue> GetList(const CefString& key) const;

  bool SetValue(const CefString& key, CefRefPtr<CefValue> value);
  bool SetNull(const CefString& key);
  bool SetBool(const CefString& key, bool value);
  bool SetInt(const CefString& key, int value);
  bool SetDouble(const CefString& key, double value);
  bool SetString(const CefString& key, const CefString& value);
  bool SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value);
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value);
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value);

  // The entries in key order (UTF-8 key, value).
  const std::map<std::string, CefRefPtr<CefValue>>& items() const { return items_; }

 private:
  CefValue* Slot(const CefString& key);
  // Keyed by the UTF-8 form of the key, so each lookup converts its CefString first. The stored
  // pointers are never null once a setter has returned.
  std::map<std::string, CefRefPtr<CefValue>> items_;
  IMPLEMENT_REFCOUNTING(CefDictionaryValue);
};
