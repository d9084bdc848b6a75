#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Bytes that compress well but not trivially, the same for the same seed.
std::string CompressibleBytes(size_t count, uint32_t seed = 1);
