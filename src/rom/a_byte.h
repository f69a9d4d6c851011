#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tarvelo {

// Leaves the new elements of an array uninitialised where no value is given: the program's
// byte arrays hold file images that a read overwrites at once, and zeroing them first would be
// a second pass over as many bytes.
template <typename T>
class UninitialisedAllocator : public std::allocator<T> {
  public:
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };

    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        std::construct_at(place, std::forward<Args>(args)...);
    }
};

// The program's growable byte array: file images in memory. a_byte(n) and resize(n) leave the
// new bytes uninitialised; a_byte(n, 0) and resize(n, 0) zero them.
using a_byte = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

}  // namespace tarvelo
