#pragma once

#include <memory>

namespace Platform {

// Turns a C release function into a deleter, so a C handle gets one owner.
template <auto Release> struct ReleaseWith {
    template <typename T> void operator()(T* handle) const noexcept { Release(handle); }
};

template <typename T, auto Release> using UniqueHandle = std::unique_ptr<T, ReleaseWith<Release>>;

} // namespace Platform
