#pragma once
// Fixed-width names used throughout the engine.

#include <cstddef>
#include <cstdint>

// The engine checks its preconditions with the standard assert in the shipped
// program too; a build that turns assertions off is not one we ship.
#ifdef NDEBUG
#error "NDEBUG is defined: assertions must stay enabled in every configuration"
#endif

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using byte = std::uint8_t;

// An RGBA colour as four bytes, the form every print and overlay takes.
struct qelColor4b {
    uint8 r, g, b, a;
};
