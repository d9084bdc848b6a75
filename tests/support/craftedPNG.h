#pragma once
// PNG files put together chunk by chunk, so a test can give a header any
// size it likes over compressed data of its own choosing.

#include <string>
#include <vector>

#include "core/types.h"

// The signature, an IHDR of the given fields, one IDAT of the raw bytes
// deflated at the best compression, and IEND; every chunk with its CRC.
std::vector<uint8> CraftedPNG(uint32 width, uint32 height, uint8 bitDepth, uint8 colorType, bool interlaced,
                              const std::vector<uint8>& raw);

// The file with one more chunk of the given type (its data a short text)
// between the signature and the IHDR chunk.
std::vector<uint8> ChunkBeforeHeader(const std::vector<uint8>& png, const char* type);

// The file with count copies of a chunk of the given type and data between
// the IHDR chunk and what follows it.
std::vector<uint8> WithChunksAfterHeader(const std::vector<uint8>& png, const char* type,
                                         const std::vector<uint8>& data, int32 count);

// A whole palette picture of 8-bit indexes, a palette of two colours and
// every pixel the first.
std::vector<uint8> PalettePNG(uint32 width, uint32 height);
