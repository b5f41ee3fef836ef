// The wire form of process messages: a WebKitUserMessage whose parameters are
// a GVariant tuple with one child per list element (b, i, d, s, ay, av, a{sv},
// mv for null). Messages from a page wrap that tuple with the sender:
// (v tuple, s sender, s top, b main frame, t frame id), where the sender text
// is the calling document's security origin for the program's messages and
// the frame's URL for the layer's own frame messages, and the top text the
// security origin of that document's top-level document (empty for the
// layer's frame messages).
#pragma once

#include <glib.h>

#include <cstdint>

#include "platform/cef/cef_process_message.h"

namespace cef_layer {

// A floating GVariant tuple of the list's elements.
GVariant* ListToTuple(const CefRefPtr<CefListValue>& list);
// The list of a tuple's children; null when a child has a type no list element
// has. A parameter that is not a tuple gives an empty list.
CefRefPtr<CefListValue> TupleToList(GVariant* tuple);

// "av" forms of a list (start data).
GVariant* ListToVariantArray(const CefRefPtr<CefListValue>& list);
CefRefPtr<CefListValue> VariantArrayToList(GVariant* array);

GVariant* WrapWithSender(GVariant* tuple, const std::string& sender, const std::string& top, bool main_frame,
                         std::uint64_t frame_id);
struct Unwrapped {
  GVariant* tuple = nullptr;  // owned by the caller (g_variant_unref)
  std::string sender;  // security origin or frame URL (see above)
  std::string top;     // the top-level document's security origin
  bool main_frame = false;
  std::uint64_t frame_id = 0;
};
bool UnwrapSender(GVariant* params, Unwrapped& out);

}  // namespace cef_layer
