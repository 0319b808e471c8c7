#pragma once
// Owners for GLib-allocated handles: a reference held on a GObject, and a
// string or block from g_malloc.

#include <glib-object.h>

#include <memory>

namespace ombrix::desktop {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference (for floating objects, sinks it) and owns it.
template <typename T>
GObjectPtr<T> ref_sink(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

struct GFree {
  void operator()(gpointer block) const { g_free(block); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

}  // namespace ombrix::desktop
