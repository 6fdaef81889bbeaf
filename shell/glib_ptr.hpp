#pragma once

// Owners for GLib and GObject handles, so every reference and allocation is released exactly once.

#include <glib-object.h>

#include "c_handle.hpp"

namespace vq::shell {

template <class T>
using GObjectPtr = CHandle<T, g_object_unref>;
using GCharPtr = CHandle<char, g_free>;
using GStrvPtr = CHandle<gchar*, g_strfreev>;
using GVariantPtr = CHandle<GVariant, g_variant_unref>;
using GUriPtr = CHandle<GUri, g_uri_unref>;
using GBytesPtr = CHandle<GBytes, g_bytes_unref>;

// Collects a GError out-parameter: `GErrorSlot error; f(..., error.out());`
class GErrorSlot {
 public:
  GError** out() { return &raw_; }
  GError* get() const { return raw_; }
  ~GErrorSlot() {
    if (raw_ != nullptr) {
      g_error_free(raw_);
    }
  }
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;
  explicit operator bool() const { return raw_ != nullptr; }
  const char* message() const { return raw_ != nullptr ? raw_->message : "unknown error"; }

 private:
  GError* raw_ = nullptr;
};

}  // namespace vq::shell
