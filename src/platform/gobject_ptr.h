#pragma once
// Owners for GLib-allocated handles: a reference held on a GObject, a string
// or block from g_malloc, a GError and a GVariant. For the glue files
// (*_gtk.cpp, *_gio.cpp) of every layer, which alone see GLib's headers.

#include <glib-object.h>

#include <memory>

namespace ombrix::platform {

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

struct GErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GVariantUnref {
  void operator()(GVariant* value) const {
    if (value != nullptr) g_variant_unref(value);
  }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

}  // namespace ombrix::platform
