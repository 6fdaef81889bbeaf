#pragma once

// The one owner for handles of C libraries: `CHandle<EVP_PKEY, EVP_PKEY_free>` frees its object
// with the library's own function, exactly once. Each library's owners are aliases of it with
// names that read well where they are used.

#include <memory>

namespace vq {

template <auto Free>
struct CallFree {
  template <class T>
  void operator()(T* object) const {
    Free(object);
  }
};

template <class T, auto Free>
using CHandle = std::unique_ptr<T, CallFree<Free>>;

}  // namespace vq
