// A reference to a GObject held by an engine callback that the program may
// release on any thread: the last unref happens on the main thread.
#pragma once

#include <glib-object.h>

#include "platform/cef/main_thread.h"

namespace cef_layer {

template <class T>
class MainThreadObject {
 public:
  explicit MainThreadObject(T* object) : object_(static_cast<T*>(g_object_ref(object))) {}
  ~MainThreadObject() {
    gpointer object = object_;
    RunOnMainThread([object] { g_object_unref(object); });
  }
  MainThreadObject(const MainThreadObject&) = delete;
  MainThreadObject& operator=(const MainThreadObject&) = delete;
  T* get() const { return object_; }

 private:
  T* object_;
};

}  // namespace cef_layer
