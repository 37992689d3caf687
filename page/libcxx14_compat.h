// Force-included into the page's build only: Debian's emscripten ships libc++ 14, which lacks
// std::make_unique_for_overwrite (C++20), used by the core's buffers. The same meaning: an
// array whose bytes are left as they are, to be overwritten.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std {
template <class T>
  requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
}  // namespace std
#endif
