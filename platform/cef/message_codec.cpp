/*
 * Converts engine values to GVariants and back. ValueToVariant and VariantToValue must stay mirror
 * images: lists travel as av, dictionaries as a{sv} and null as an empty mv. A list can become
 * either such an array or a tuple with one child per element; WrapWithSender packs a tuple with
 * two texts, a flag and a frame id, and UnwrapSender takes that apart. While decoding, a null
 * result marks an unknown type and passes up through the enclosing containers.
 */
#include "platform/cef/message_codec.h"

#include <vector>

#include "platform/cef/layer_log.h"
#include "platform/log/log.h"

namespace cef_layer {
namespace {

// Declared ahead because lists and values encode each other recursively.
GVariant* ValueToVariant(const CefRefPtr<CefValue>& value);

// The result is a floating reference, which the enclosing builder or tuple takes over, so nothing
// is unreferenced on the encoding side. The list must not be null.
GVariant* ListToArrayOfVariants(const CefRefPtr<CefListValue>& list) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("av"));
  for (std::size_t i = 0; i < list->GetSize(); ++i)
    g_variant_builder_add(&b, "v", ValueToVariant(list->GetValue(i)));
  return g_variant_builder_end(&b);
}

GVariant* ValueToVariant(const CefRefPtr<CefValue>& value) {
  // A null pointer is encoded like a stored null. A cell that was never set also reaches the
  // default case, so it comes back as VTYPE_NULL.
  switch (value ? value->GetType() : VTYPE_NULL) {
    case VTYPE_BOOL: return g_variant_new_boolean(value->GetBool());
    case VTYPE_INT: return g_variant_new_int32(value->GetInt());
    case VTYPE_DOUBLE: return g_variant_new_double(value->GetDouble());
    case VTYPE_STRING: return g_variant_new_string(value->GetString().ToString().c_str());
    case VTYPE_BINARY: {
      const auto& bytes = value->GetBinary()->bytes();
      return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    }
    case VTYPE_LIST: return ListToArrayOfVariants(value->GetList());
    case VTYPE_DICTIONARY: {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
      for (const auto& [key, item] : value->GetDictionary()->items())
        g_variant_builder_add(&b, "{sv}", key.c_str(), ValueToVariant(item));
      return g_variant_builder_end(&b);
    }
    default: return g_variant_new_maybe(G_VARIANT_TYPE_VARIANT, nullptr);
  }
}

// Borrows v and leaves its reference count as it was. One unknown type at any depth makes the
// whole result null.
CefRefPtr<CefValue> VariantToValue(GVariant* v) {
  CefRefPtr<CefValue> out = CefValue::Create();
  const GVariantType* t = g_variant_get_type(v);
  if (g_variant_type_equal(t, G_VARIANT_TYPE_BOOLEAN)) {
    out->SetBool(g_variant_get_boolean(v));
  } else if (g_variant_type_equal(t, G_VARIANT_TYPE_INT32)) {
    out->SetInt(g_variant_get_int32(v));
  } else if (g_variant_type_equal(t, G_VARIANT_TYPE_DOUBLE)) {
    out->SetDouble(g_variant_get_double(v));
  } else if (g_variant_type_equal(t, G_VARIANT_TYPE_STRING)) {
    out->SetString(CefString(g_variant_get_string(v, nullptr)));
  } else if (g_variant_type_equal(t, G_VARIANT_TYPE_BYTESTRING)) {
    gsize n = 0;
    // The data points into v, so it is copied into the new binary value while v is still held.
    const void* data = g_variant_get_fixed_array(v, &n, 1);
    out->SetBinary(CefBinaryValue::Create(data, n));
  } else if (g_variant_type_equal(t, G_VARIANT_TYPE("av"))) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    gsize n = g_variant_n_children(v);
    for (gsize i = 0; i < n; ++i) {
      // Each child of an av is a box around the real value, so two references are taken per
      // element. Both are released before the null check, so the early return leaks nothing.
      GVariant* boxed = g_variant_get_child_value(v, i);
      GVariant* inner = g_variant_get_variant(boxed);
      CefRefPtr<CefValue> item = VariantToValue(inner);
      g_variant_unref(inner);
      g_variant_unref(boxed);
      if (!item) return nullptr;
      list->SetValue(i, item);
    }
    out->SetList(list);
  } else if (g_variant_type_equal(t, G_VARIANT_TYPE("a{sv}"))) {
    CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
    GVariantIter iter;
    g_variant_iter_init(&iter, v);
    const char* key = nullptr;
    GVariant* inner = nullptr;
    // The & borrows the key from v, while inner arrives as a new reference that must be released
    // in each round.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &inner)) {
      CefRefPtr<CefValue> item = VariantToValue(inner);
      g_variant_unref(inner);
      if (!item) return nullptr;
      dict->SetValue(CefString(key), item);
    }
    out->SetDictionary(dict);
  } else if (g_variant_type_equal(t, G_VARIANT_TYPE("mv"))) {
    // The content of the maybe is not looked at, as the encoder only makes empty ones.
    out->SetNull();
  } else {
    return nullptr;
  }
  return out;
}

}  // namespace

GVariant* ListToVariantArray(const CefRefPtr<CefListValue>& list) { return ListToArrayOfVariants(list); }

CefRefPtr<CefListValue> VariantArrayToList(GVariant* array) {
  // Null or another type gives an empty list, and so does an array with an undecodable element, so
  // callers always get a list.
  if (!array || !g_variant_is_of_type(array, G_VARIANT_TYPE("av"))) return CefListValue::Create();
  CefRefPtr<CefValue> v = VariantToValue(array);
  return v ? v->GetList() : CefListValue::Create();
}

// A null list gives an empty tuple.
GVariant* ListToTuple(const CefRefPtr<CefListValue>& list) {
  std::vector<GVariant*> children;
  for (std::size_t i = 0; list && i < list->GetSize(); ++i) children.push_back(ValueToVariant(list->GetValue(i)));
  return g_variant_new_tuple(children.data(), children.size());
}

// Null or a non-tuple gives an empty list, whereas a null result means that an element had an
// unknown type. Callers must therefore check the result.
CefRefPtr<CefListValue> TupleToList(GVariant* tuple) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  if (!tuple || !g_variant_is_of_type(tuple, G_VARIANT_TYPE_TUPLE)) return list;
  gsize n = g_variant_n_children(tuple);
  for (gsize i = 0; i < n; ++i) {
    GVariant* child = g_variant_get_child_value(tuple, i);
    CefRefPtr<CefValue> item = VariantToValue(child);
    // Logged before the unref, because the type string belongs to the child.
    if (!item) cef_layer::LayerWarn("engine: message element {} has the unknown type {}", i, g_variant_get_type_string(child));
    g_variant_unref(child);
    if (!item) return nullptr;
    list->SetValue(i, item);
  }
  return list;
}

// The v format takes over a floating tuple, such as a fresh one from ListToTuple, so the caller
// must not release that one itself.
GVariant* WrapWithSender(GVariant* tuple, const std::string& sender, const std::string& top, bool main_frame,
                         std::uint64_t frame_id) {
  return g_variant_new("(vssbt)", tuple, sender.c_str(), top.c_str(), main_frame, static_cast<guint64>(frame_id));
}

// On false, out is left untouched. The type check comes first because g_variant_get needs a format
// that matches the value.
bool UnwrapSender(GVariant* params, Unwrapped& out) {
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(vssbt)"))) return false;
  const char* sender = nullptr;
  const char* top = nullptr;
  gboolean main_frame = FALSE;
  guint64 id = 0;
  // The two texts are borrowed from params, but out.tuple receives a reference of its own that has
  // to be released later.
  g_variant_get(params, "(v&s&sbt)", &out.tuple, &sender, &top, &main_frame, &id);
  out.sender = sender ? sender : "";
  out.top = top ? top : "";
  out.main_frame = main_frame;
  out.frame_id = id;
  return true;
}

}  // namespace cef_layer
