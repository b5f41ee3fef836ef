// Values, handles and the document's tree operations.
#include <algorithm>
#include <climits>

#include "foundation/PvJsonEx.h"
#include "platform/os/text.h"

namespace PvJsonEx {

// The shared handle has neither container nor value, so reads through it give null or 0 and
// setters do nothing. A failed step in a chain of indexes therefore needs no check of its own.
const Handle& InvalidHandle() {
  // Never destroyed, so handles returned during exit stay harmless.
  static const Handle* invalid = new Handle();
  return *invalid;
}

// A value is also a handle that designates itself; Retype relies on this to tell a value from a
// handle to it.
Value::Value(int type, Value* parent) : Handle(parent, nullptr), type_(type) { value_ = this; }

// Gives null for an unknown type, which the ChangeChildType methods pass on as a failure.
std::unique_ptr<Value> CreateValue(int type, Value* parent) {
  switch (type) {
    case TypeNull: return std::make_unique<ValueNull>(parent);
    case TypeObject: return std::make_unique<ValueObject>(parent);
    case TypeBool: return std::make_unique<ValueBool>(parent);
    case TypeString: return std::make_unique<ValueString>(parent);
    case TypeLong: return std::make_unique<ValueLong>(parent);
    case TypeLongLong: return std::make_unique<ValueLongLong>(parent);
    case TypeDouble: return std::make_unique<ValueDOUBLE>(parent);
    case TypeArray: return std::make_unique<ValueArray>(parent);
    default: return nullptr;
  }
}

// ---- arrays and objects ----

ValueArray::~ValueArray() = default;

// Sets the links back to this array that ChangeChildType later uses to find the element. The
// returned pointer survives growth of the vector, which moves only the owning pointers.
Value* ValueArray::Append(std::unique_ptr<Value> element) {
  element->container_ = this;
  element->index_ = elements_.size();
  element->key_ = nullptr;
  elements_.push_back(std::move(element));
  return elements_.back().get();
}

void ValueArray::Grow(std::size_t count) {
  // Room is made geometrically: a list built element by element through
  // document[i] must not copy the whole array at every step.
  if (count > elements_.capacity()) elements_.reserve(std::max(count, 2 * elements_.capacity()));
  while (elements_.size() < count) Append(std::make_unique<ValueNull>(this));
}

Value* ValueArray::ChangeChildType(Value* child, int type) {
  // The stored index is checked against the actual slot, so a child of another container is
  // refused.
  if (!child || child->index_ >= elements_.size() || elements_[child->index_].get() != child)
    return nullptr;
  if (child->type() == type) return child;
  auto fresh = CreateValue(type, this);
  if (!fresh) return nullptr;
  // The assignment destroys the child: nothing of it is read afterwards.
  const std::size_t index = child->index_;
  // CreateValue has set only the container; without the index the replacement could not be found
  // for a later change of type.
  fresh->index_ = index;
  Value* replacement = fresh.get();
  elements_[index] = std::move(fresh);
  return replacement;
}

ValueObject::~ValueObject() = default;

Value* ValueObject::Find(std::u16string_view key) const {
  auto it = members_.find(key);
  return it == members_.end() ? nullptr : it->second.get();
}

// A repeated key replaces the earlier value and destroys it, so the last of two equal members in a
// parsed text wins.
Value* ValueObject::Put(std::u16string key, std::unique_ptr<Value> value) {
  value->container_ = this;
  value->index_ = 0;
  auto [it, inserted] = members_.insert_or_assign(std::move(key), std::move(value));
  (void)inserted;
  // The link must point to the key stored in the map, because the argument ends with this call.
  it->second->key_ = &it->first;
  return it->second.get();
}

Value* ValueObject::ChangeChildType(Value* child, int type) {
  if (!child || !child->key_) return nullptr;
  auto it = members_.find(*child->key_);
  if (it == members_.end() || it->second.get() != child) return nullptr;
  if (child->type() == type) return child;
  auto fresh = CreateValue(type, this);
  if (!fresh) return nullptr;
  // The map entry and its key stay in place, so the replacement can share the key link.
  fresh->key_ = &it->first;
  Value* replacement = fresh.get();
  it->second = std::move(fresh);  // destroys the child
  return replacement;
}

// ---- handles ----

bool Handle::Retype(int type) {
  if (!container_ || !value_) return false;
  if (value_->type() == type) return true;
  // A value reached by reference, not through a handle, designates itself:
  // its replacement would destroy the object this call runs on. Only a
  // handle to it can change its kind.
  if (static_cast<Handle*>(value_) == this) return false;
  Value* fresh = nullptr;
  if (container_->type() == TypeArray)
    fresh = static_cast<ValueArray*>(container_)->ChangeChildType(value_, type);
  else if (container_->type() == TypeObject)
    fresh = static_cast<ValueObject*>(container_)->ChangeChildType(value_, type);
  if (!fresh) return false;
  // Only this handle follows the replacement; other handles to the old value must not be used
  // again.
  value_ = fresh;
  return true;
}

// Even a lookup changes the tree: a missing key is added as null, and a contained value of another
// kind becomes an object. For example, document[u"a"][2] on an empty document makes a root object,
// adds a as null, turns it into an array and fills it with three nulls.
Handle Handle::operator[](std::u16string_view key) {
  if (!value_ || (value_->type() != TypeObject && !Retype(TypeObject))) return InvalidHandle();
  auto* object = static_cast<ValueObject*>(value_);
  Value* member = object->Find(key);
  if (!member) member = object->Put(std::u16string(key), std::make_unique<ValueNull>(object));
  return Handle(object, member);
}

Handle Handle::operator[](unsigned index) {
  // A negative index converted to unsigned lands above this limit, so -1 is refused instead of
  // growing the array to billions of elements.
  if (index > static_cast<unsigned>(INT_MAX)) return InvalidHandle();
  if (!value_ || (value_->type() != TypeArray && !Retype(TypeArray))) return InvalidHandle();
  auto* array = static_cast<ValueArray*>(value_);
  array->Grow(std::size_t{index} + 1);
  return Handle(array, array->at(index));
}

// The pointer belongs to the value and holds only until its text is changed or the value is
// destroyed.
const char16_t* Handle::GetString() const {
  if (!value_ || value_->type() != TypeString) return nullptr;
  return static_cast<const ValueString*>(value_)->text().c_str();
}

// Both integer widths are read, since parsed members are 64-bit and SetInt stores 32-bit ones.
// Other kinds, doubles included, give 0.
std::int64_t Handle::GetInt64() const {
  if (!value_) return 0;
  if (value_->type() == TypeLongLong) return static_cast<const ValueLongLong*>(value_)->number();
  if (value_->type() == TypeLong) return static_cast<const ValueLong*>(value_)->number();
  return 0;
}

std::size_t Handle::Size() const {
  if (!value_) return 0;
  if (value_->type() == TypeArray) return static_cast<const ValueArray*>(value_)->size();
  if (value_->type() == TypeObject) return static_cast<const ValueObject*>(value_)->size();
  return 0;
}

int Handle::GetType() const { return value_ ? value_->type() : TypeNone; }

void Handle::SetString(const char16_t* text) {
  // A null pointer stores an empty string, not a null value.
  SetString(text ? std::u16string_view(text) : std::u16string_view());
}

void Handle::SetString(std::u16string_view text) {
  if (!Retype(TypeString)) return;
  static_cast<ValueString*>(value_)->set_text(text);
}

void Handle::SetUtf8String(std::string_view utf8) {
  if (!container_ || !value_) return;
  SetString(os::Utf8ToUtf16(utf8));
}

void Handle::SetInt(int value) {
  if (!Retype(TypeLong)) return;
  static_cast<ValueLong*>(value_)->set_number(value);
}

// ---- the document ----

Document::~Document() = default;

// Destroys the previous tree, so handles into it end here. The handle part must follow the new
// root, or the inherited operations would use a destroyed value.
void Document::SetRoot(std::unique_ptr<Value> root) {
  root_ = std::move(root);
  value_ = root_.get();
}

Handle Document::operator[](std::u16string_view key) {
  // The first access decides the root's kind, object for a key and array for an index; an existing
  // root is not replaced here.
  if (!root_) SetRoot(std::make_unique<ValueObject>());
  return Handle::operator[](key);
}

Handle Document::operator[](unsigned index) {
  if (!root_) SetRoot(std::make_unique<ValueArray>());
  return Handle::operator[](index);
}

}  // namespace PvJsonEx
