/*
 * Checks the global byte-order object against fixed byte sequences, so the expected numbers don't
 * depend on the swaps under test. The base class is checked apart from it, as it returns values as
 * they are. The expected little-endian results hold only on a little-endian host, which the
 * assertion below enforces at compile time.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <SDL2/SDL_endian.h>

#include "system/sdl/byteOrderSDL.h"

static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "the little-endian swaps are expected to leave values unchanged");

namespace byteOrderTest {

// T can't be deduced from an array bound of sizeof(T), so callers name it, and an array of another
// length doesn't compile.
template <typename T>
T FromBytes(const uint8 (&bytes)[sizeof(T)]) {
    T value;
    // Copying avoids the alignment and aliasing trouble of reading the bytes through a cast
    // pointer.
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

TEST(ByteOrder, BigEndianSwapsReadBytesMostSignificantFirst) {
    const uint8 bytes16[2] = {0x12, 0x34};
    const uint8 bytes32[4] = {0x12, 0x34, 0x56, 0x78};
    const uint8 bytes64[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

    EXPECT_EQ(g_pEndian->SwapBE16(FromBytes<uint16>(bytes16)), 0x1234);
    EXPECT_EQ(g_pEndian->SwapBE32(FromBytes<uint32>(bytes32)), 0x12345678u);
    EXPECT_EQ(g_pEndian->SwapBE64(FromBytes<uint64>(bytes64)), 0x0123456789abcdefull);

    // The host already reads the first byte as the lowest, so 0x12, 0x34 is 0x3412 before and
    // after the swap.
    EXPECT_EQ(g_pEndian->SwapLE16(FromBytes<uint16>(bytes16)), 0x3412);
    EXPECT_EQ(g_pEndian->SwapLE32(FromBytes<uint32>(bytes32)), 0x78563412u);
    EXPECT_EQ(g_pEndian->SwapLE64(FromBytes<uint64>(bytes64)), 0xefcdab8967452301ull);
}

TEST(ByteOrder, SwapsAreTheirOwnInverse) {
    for (uint32 value : {0u, 1u, 0x80000000u, 0xdeadbeefu, 0xffffffffu}) {
        EXPECT_EQ(g_pEndian->SwapBE32(g_pEndian->SwapBE32(value)), value);
        EXPECT_EQ(g_pEndian->SwapBE16(g_pEndian->SwapBE16(static_cast<uint16>(value))), static_cast<uint16>(value));
        // The complement is still 32 bits wide when it is widened, so it fills only the low half:
        // 1 gives 0x00000001fffffffe.
        uint64 wide = (static_cast<uint64>(value) << 32) | ~value;
        EXPECT_EQ(g_pEndian->SwapBE64(g_pEndian->SwapBE64(wide)), wide);
    }
}

TEST(ByteOrder, BaseClassLeavesValuesUnchangedAndTheGlobalIsSDL) {
    qelEndian base;
    EXPECT_EQ(base.SwapBE16(0x1234), 0x1234);
    EXPECT_EQ(base.SwapBE32(0x12345678u), 0x12345678u);
    EXPECT_EQ(base.SwapBE64(0x0123456789abcdefull), 0x0123456789abcdefull);
    EXPECT_NE(dynamic_cast<qelEndianSDL*>(g_pEndian), nullptr);
}

}  // namespace byteOrderTest
