// Pixel storage that is not written when it is made: large blocks come
// zeroed from the system (calloc), so a surface's pages take memory only
// once something is drawn on them. A blank 800 x 480 surface the player
// keeps for later (the slide's) is then 750 KB it does not hold yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace platform {

template <typename T>
struct CallocAllocator {
    using value_type = T;

    CallocAllocator() = default;
    template <typename U>
    explicit CallocAllocator(const CallocAllocator<U>& /*other*/) {}

    T* allocate(std::size_t count) {
        void* block = std::calloc(count, sizeof(T));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t /*count*/) { std::free(block); }
    // An element made without a value keeps the zero bytes calloc gave.
    template <typename U>
    void construct(U* at) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const CallocAllocator<U>& /*other*/) const {
        return true;
    }
};

using PixelVector = std::vector<std::uint16_t, CallocAllocator<std::uint16_t>>;

}  // namespace platform
