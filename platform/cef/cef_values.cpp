/*
 * Implements a tree of typed values: a CefValue is a cell holding one alternative of a variant,
 * and lists and dictionaries hold references to such cells. Typed reads on a container fetch the
 * cell with GetValue and pass it through the Get helper, which supplies the fallback when there is
 * no cell. Typed writes go through Slot, which puts a fresh cell in place for the CefValue setter
 * to fill. Setting or getting a nested container shares the object, while Copy builds a separate
 * tree.
 */
#include "platform/cef/cef_values.h"

#include <cstring>

namespace {

// The fallback covers only an absent cell. A cell of another type answers with the getter's own
// default, so the fallbacks passed by the containers must equal those defaults for both cases to
// look alike.
template <class T>
T Get(const CefRefPtr<CefValue>& value, T (CefValue::*getter)() const, T fallback) {
  return value ? ((*value).*getter)() : fallback;
}

}  // namespace

// Null data or a size of 0 gives an empty object, not a null pointer.
CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, std::size_t size) {
  CefRefPtr<CefBinaryValue> made = new CefBinaryValue();
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (bytes && size) made->bytes_.assign(bytes, bytes + size);
  return made;
}

// ---- CefValue ----

CefRefPtr<CefValue> CefValue::Create() { return new CefValue(); }
// Defined here, where the list and dictionary classes are complete, because destroying the variant
// releases references to them.
CefValue::~CefValue() = default;

// The case numbers are positions in the variant's list of alternatives in the header: bool is the
// third, so its index is 2. A change of order there must be repeated here. Index 0, a cell that
// was never set, falls to the default.
CefValueType CefValue::GetType() const {
  switch (v_.index()) {
    case 1: return VTYPE_NULL;
    case 2: return VTYPE_BOOL;
    case 3: return VTYPE_INT;
    case 4: return VTYPE_DOUBLE;
    case 5: return VTYPE_STRING;
    case 6: return VTYPE_BINARY;
    case 7: return VTYPE_DICTIONARY;
    case 8: return VTYPE_LIST;
    default: return VTYPE_INVALID;
  }
}

// Containers and binaries are copied through their own Copy, because assigning the variant would
// copy only the reference and leave both cells sharing one object. The pointers need no null
// check, since the setters refuse null.
CefRefPtr<CefValue> CefValue::Copy() const {
  CefRefPtr<CefValue> copy = Create();
  if (auto* d = std::get_if<CefRefPtr<CefDictionaryValue>>(&v_)) {
    copy->v_ = (*d)->Copy();
  } else if (auto* l = std::get_if<CefRefPtr<CefListValue>>(&v_)) {
    copy->v_ = (*l)->Copy();
  } else if (auto* b = std::get_if<CefRefPtr<CefBinaryValue>>(&v_)) {
    copy->v_ = (*b)->Copy();
  } else {
    // Scalars, text, null and the unset state are held in the variant itself, so assigning it is a
    // full copy.
    copy->v_ = v_;
  }
  return copy;
}

bool CefValue::GetBool() const { auto* p = std::get_if<bool>(&v_); return p && *p; }
int CefValue::GetInt() const { auto* p = std::get_if<int>(&v_); return p ? *p : 0; }
// An int cell also reads as a double, so 3 gives 3.0. The reverse does not hold: GetInt on a cell
// holding 3.0 gives 0.
double CefValue::GetDouble() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  if (auto* i = std::get_if<int>(&v_)) return *i;
  return 0.0;
}
CefString CefValue::GetString() const {
  auto* p = std::get_if<CefString>(&v_);
  return p ? *p : CefString();
}
CefRefPtr<CefBinaryValue> CefValue::GetBinary() const {
  auto* p = std::get_if<CefRefPtr<CefBinaryValue>>(&v_);
  return p ? *p : nullptr;
}
CefRefPtr<CefDictionaryValue> CefValue::GetDictionary() const {
  auto* p = std::get_if<CefRefPtr<CefDictionaryValue>>(&v_);
  return p ? *p : nullptr;
}
CefRefPtr<CefListValue> CefValue::GetList() const {
  auto* p = std::get_if<CefRefPtr<CefListValue>>(&v_);
  return p ? *p : nullptr;
}

bool CefValue::SetNull() { v_ = Null{}; return true; }
bool CefValue::SetBool(bool value) { v_ = value; return true; }
bool CefValue::SetInt(int value) { v_ = value; return true; }
bool CefValue::SetDouble(double value) { v_ = value; return true; }
bool CefValue::SetString(const CefString& value) { v_ = value; return true; }
// Null is refused before the variant is touched, so a failed call leaves the old value and type in
// place. SetDictionary and SetList keep the same rule.
bool CefValue::SetBinary(CefRefPtr<CefBinaryValue> value) {
  if (!value) return false;
  v_ = value;
  return true;
}
bool CefValue::SetDictionary(CefRefPtr<CefDictionaryValue> value) {
  if (!value) return false;
  v_ = value;
  return true;
}
bool CefValue::SetList(CefRefPtr<CefListValue> value) {
  if (!value) return false;
  v_ = value;
  return true;
}

// ---- CefListValue ----

CefRefPtr<CefListValue> CefListValue::Create() { return new CefListValue(); }

// Copies every element deeply. The read-only mark is not carried over, so the copy of a read-only
// list can be changed.
CefRefPtr<CefListValue> CefListValue::Copy() const {
  CefRefPtr<CefListValue> copy = Create();
  for (const auto& item : items_) copy->items_.push_back(item->Copy());
  return copy;
}

// Growing adds a separate null cell for each new position: going from size 1 to 3 makes two. A
// plain resize would add null pointers instead, which Copy would then dereference. After the loop
// the resize can only shorten the list.
bool CefListValue::SetSize(std::size_t size) {
  if (read_only_) return false;
  while (items_.size() < size) {
    CefRefPtr<CefValue> v = CefValue::Create();
    v->SetNull();
    items_.push_back(v);
  }
  items_.resize(size);
  return true;
}

bool CefListValue::Clear() {
  if (read_only_) return false;
  items_.clear();
  return true;
}

// Elements behind the removed one move down, so their indexes drop by one.
bool CefListValue::Remove(std::size_t index) {
  if (read_only_ || index >= items_.size()) return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

// Hands out the stored cell itself, so calling a setter on the result changes what the list holds.
CefRefPtr<CefValue> CefListValue::GetValue(std::size_t index) const {
  return index < items_.size() ? items_[index] : nullptr;
}
CefValueType CefListValue::GetType(std::size_t index) const {
  auto v = GetValue(index);
  return v ? v->GetType() : VTYPE_INVALID;
}
bool CefListValue::GetBool(std::size_t i) const { return Get(GetValue(i), &CefValue::GetBool, false); }
int CefListValue::GetInt(std::size_t i) const { return Get(GetValue(i), &CefValue::GetInt, 0); }
double CefListValue::GetDouble(std::size_t i) const { return Get(GetValue(i), &CefValue::GetDouble, 0.0); }
CefString CefListValue::GetString(std::size_t i) const {
  return Get(GetValue(i), &CefValue::GetString, CefString());
}
CefRefPtr<CefBinaryValue> CefListValue::GetBinary(std::size_t i) const {
  return Get(GetValue(i), &CefValue::GetBinary, CefRefPtr<CefBinaryValue>());
}
CefRefPtr<CefDictionaryValue> CefListValue::GetDictionary(std::size_t i) const {
  return Get(GetValue(i), &CefValue::GetDictionary, CefRefPtr<CefDictionaryValue>());
}
CefRefPtr<CefListValue> CefListValue::GetList(std::size_t i) const {
  return Get(GetValue(i), &CefValue::GetList, CefRefPtr<CefListValue>());
}

// Gives a new cell for writing at the index, or null when the list is read-only. Replacing the
// cell, not rewriting it, means that a reference taken earlier through GetValue keeps its old
// value. An index past the end grows the list: index 4 in a list of two gives size 5, with 2 and 3
// null. The list owns the returned cell.
CefValue* CefListValue::Slot(std::size_t index) {
  if (read_only_) return nullptr;
  if (index >= items_.size()) SetSize(index + 1);
  items_[index] = CefValue::Create();
  return items_[index].get();
}

// Stores the caller's cell without copying it, so later changes through the caller's reference
// show in the list.
bool CefListValue::SetValue(std::size_t index, CefRefPtr<CefValue> value) {
  if (read_only_ || !value) return false;
  if (index >= items_.size()) SetSize(index + 1);
  items_[index] = value;
  return true;
}
bool CefListValue::SetNull(std::size_t i) { auto* s = Slot(i); return s && s->SetNull(); }
bool CefListValue::SetBool(std::size_t i, bool v) { auto* s = Slot(i); return s && s->SetBool(v); }
bool CefListValue::SetInt(std::size_t i, int v) { auto* s = Slot(i); return s && s->SetInt(v); }
bool CefListValue::SetDouble(std::size_t i, double v) { auto* s = Slot(i); return s && s->SetDouble(v); }
bool CefListValue::SetString(std::size_t i, const CefString& v) {
  auto* s = Slot(i);
  return s && s->SetString(v);
}
bool CefListValue::SetBinary(std::size_t i, CefRefPtr<CefBinaryValue> v) {
  // The null test comes before Slot, because Slot would already have replaced the old cell or
  // grown the list by the time SetBinary refused the value.
  auto* s = v ? Slot(i) : nullptr;
  return s && s->SetBinary(v);
}
bool CefListValue::SetDictionary(std::size_t i, CefRefPtr<CefDictionaryValue> v) {
  auto* s = v ? Slot(i) : nullptr;
  return s && s->SetDictionary(v);
}
bool CefListValue::SetList(std::size_t i, CefRefPtr<CefListValue> v) {
  auto* s = v ? Slot(i) : nullptr;
  return s && s->SetList(v);
}

// ---- CefDictionaryValue ----

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() { return new CefDictionaryValue(); }

// The filter looks at direct children only, since the nested Copy calls run with its default of
// false. With it on, {a: {}, b: {c: {}}} becomes {b: {c: {}}}: a is dropped, but the empty c
// inside b stays.
CefRefPtr<CefDictionaryValue> CefDictionaryValue::Copy(bool exclude_empty_children) const {
  CefRefPtr<CefDictionaryValue> copy = Create();
  for (const auto& [key, value] : items_) {
    if (exclude_empty_children) {
      if (auto d = value->GetDictionary(); d && d->GetSize() == 0) continue;
      if (auto l = value->GetList(); l && l->GetSize() == 0) continue;
    }
    copy->items_[key] = value->Copy();
  }
  return copy;
}

bool CefDictionaryValue::Clear() { items_.clear(); return true; }
bool CefDictionaryValue::HasKey(const CefString& key) const { return items_.count(key.ToString()) != 0; }
// The caller's list is emptied first, so earlier contents do not mix with the keys.
bool CefDictionaryValue::GetKeys(KeyList& keys) const {
  keys.clear();
  for (const auto& entry : items_) keys.emplace_back(entry.first);
  return true;
}
// False means that the key was not there.
bool CefDictionaryValue::Remove(const CefString& key) { return items_.erase(key.ToString()) != 0; }

CefRefPtr<CefValue> CefDictionaryValue::GetValue(const CefString& key) const {
  auto it = items_.find(key.ToString());
  return it == items_.end() ? nullptr : it->second;
}
CefValueType CefDictionaryValue::GetType(const CefString& key) const {
  auto v = GetValue(key);
  return v ? v->GetType() : VTYPE_INVALID;
}
bool CefDictionaryValue::GetBool(const CefString& k) const { return Get(GetValue(k), &CefValue::GetBool, false); }
int CefDictionaryValue::GetInt(const CefString& k) const { return Get(GetValue(k), &CefValue::GetInt, 0); }
double CefDictionaryValue::GetDouble(const CefString& k) const {
  return Get(GetValue(k), &CefValue::GetDouble, 0.0);
}
CefString CefDictionaryValue::GetString(const CefString& k) const {
  return Get(GetValue(k), &CefValue::GetString, CefString());
}
CefRefPtr<CefBinaryValue> CefDictionaryValue::GetBinary(const CefString& k) const {
  return Get(GetValue(k), &CefValue::GetBinary, CefRefPtr<CefBinaryValue>());
}
CefRefPtr<CefDictionaryValue> CefDictionaryValue::GetDictionary(const CefString& k) const {
  return Get(GetValue(k), &CefValue::GetDictionary, CefRefPtr<CefDictionaryValue>());
}
CefRefPtr<CefListValue> CefDictionaryValue::GetList(const CefString& k) const {
  return Get(GetValue(k), &CefValue::GetList, CefRefPtr<CefListValue>());
}

// Creates the key when it is missing and replaces the cell when it exists. The result is never
// null, which is why the setters below use it without a check.
CefValue* CefDictionaryValue::Slot(const CefString& key) {
  auto& slot = items_[key.ToString()];
  slot = CefValue::Create();
  return slot.get();
}
// Refusing null keeps null pointers out of the map; Copy dereferences every entry.
bool CefDictionaryValue::SetValue(const CefString& key, CefRefPtr<CefValue> value) {
  if (!value) return false;
  items_[key.ToString()] = value;
  return true;
}
bool CefDictionaryValue::SetNull(const CefString& k) { return Slot(k)->SetNull(); }
bool CefDictionaryValue::SetBool(const CefString& k, bool v) { return Slot(k)->SetBool(v); }
bool CefDictionaryValue::SetInt(const CefString& k, int v) { return Slot(k)->SetInt(v); }
bool CefDictionaryValue::SetDouble(const CefString& k, double v) { return Slot(k)->SetDouble(v); }
bool CefDictionaryValue::SetString(const CefString& k, const CefString& v) { return Slot(k)->SetString(v); }
bool CefDictionaryValue::SetBinary(const CefString& k, CefRefPtr<CefBinaryValue> v) {
  // The short circuit keeps Slot from running for a null value, so a refused call neither adds the
  // key nor wipes its old value.
  return v && Slot(k)->SetBinary(v);
}
bool CefDictionaryValue::SetDictionary(const CefString& k, CefRefPtr<CefDictionaryValue> v) {
  return v && Slot(k)->SetDictionary(v);
}
bool CefDictionaryValue::SetList(const CefString& k, CefRefPtr<CefListValue> v) {
  return v && Slot(k)->SetList(v);
}
