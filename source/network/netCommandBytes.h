#pragma once
// Writing a message's fields: each value's bytes as they lie in memory
// (little-endian here), in the order the fields are sent.

#include <cstddef>

#include "framework/array.h"

template <typename T>
void NetCommand_Append(qelArray<uint8>& data, const T& value) {
    const auto* bytes = reinterpret_cast<const uint8*>(&value);
    for (size_t i = 0; i < sizeof(T); i++) data.Push(bytes[i]);
}
