#pragma once
// Arithmetic on 32-bit values that come from outside (the saved store can hold any of them): the result
// stops at the type's limit instead of overflowing, which would be undefined behaviour.
#include <cstdint>
#include <limits>

namespace cf {

constexpr int32_t clampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}
constexpr int32_t satAdd(int32_t a, int32_t b) {
    return clampToInt32(int64_t(a) + int64_t(b));
}
constexpr int32_t satSub(int32_t a, int32_t b) {
    return clampToInt32(int64_t(a) - int64_t(b));
}
constexpr int32_t satMul(int32_t a, int32_t b) {
    return clampToInt32(int64_t(a) * int64_t(b));  // |a * b| < 2^62: exact in 64 bits
}

}  // namespace cf
