// The clip flags and the clip record: the presets' values, the cleared
// record, and the record's saved form read back block by block.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "core/blockArchive.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/world/worldLocal.h"
#include "renderer/material.h"
#include "rhi/rhiNamedResource.h"
#include "support/worldBuilder.h"

namespace clipInfoTest {

// Bits are combined with OR, not added, so a flag listed twice counts once and an empty list gives
// 0.
uint32 Or(std::initializer_list<uint32> members) {
    uint32 value = 0;
    for (uint32 member : members) value |= member;
    return value;
}

// Each preset is compared with two independent figures: the OR of its listed bits and the finished
// number. If a bit is changed in the header, both checks fail. For CF_CHARACTER the eight bits
// combine to 0x2a029009. CF_CHARACTER_UNDERWATER is built the other way round, by taking 0x8 out
// of 0x2a12900d, which leaves 0x2a129005.
TEST(ClipFlags, EachPresetIsTheOrOfItsMembersAndItsKnownValue) {
    const struct {
        const char* name;
        uint32 preset;
        uint32 members;
        uint32 value;
    } presets[] = {
        {"CF_CHARACTER", CF_CHARACTER,
         Or({0x1, 0x8, 0x1000, 0x8000, 0x20000, 0x2000000, 0x8000000, 0x20000000}), 0x2a029009},
        {"CF_CHARACTER_FLYING", CF_CHARACTER_FLYING, Or({0x2a029009, 0x4, 0x100000}), 0x2a12900d},
        {"CF_CHARACTER_UNDERWATER", CF_CHARACTER_UNDERWATER, 0x2a12900du & ~0x8u, 0x2a129005},
        {"CF_DEAD_CHARACTER", CF_DEAD_CHARACTER,
         Or({0x1, 0x4, 0x200, 0x1000, 0x8000, 0x20000, 0x100000, 0x2000000}), 0x2129205},
        {"CF_PARTICLE", CF_PARTICLE,
         Or({0x1, 0x2, 0x4, 0x100, 0x200, 0x800, 0x4000, 0x8000, 0x100000, 0x200000, 0x2000000}), 0x230cb07},
        {"CF_NEARREGIONTEST", CF_NEARREGIONTEST,
         Or({0x1, 0x2, 0x4, 0x20, 0x40, 0x4000, 0x8000, 0x40000, 0x80000, 0x2000000}), 0x20cc067},
        {"CF_STATIC", CF_STATIC, Or({0x1, 0x4, 0x20, 0x40, 0x100, 0x4000, 0x2000000}), 0x2004165},
        {"CF_RAYCAST", CF_RAYCAST, Or({0x1, 0x4, 0x100, 0x4000, 0x8000, 0x40000, 0x80000, 0x2000000}), 0x20cc105},
        {"CF_SIMPLE_OBJECT", CF_SIMPLE_OBJECT,
         Or({0x1, 0x4, 0x40, 0x8000, 0x100000, 0x200000, 0x8000000, 0x20000000}), 0x28308045},
        {"CF_NEARREGIONTESTPARTICLE", CF_NEARREGIONTESTPARTICLE, 0x20cc067u & ~(0x1u | 0x20u | 0x40u), 0x20cc006},
    };
    for (const auto& p : presets) {
        EXPECT_EQ(p.preset, p.members) << p.name;
        EXPECT_EQ(p.preset, p.value) << p.name;
    }
    EXPECT_EQ(static_cast<uint32>(CF_CHARACTER), 704811017u);
    EXPECT_EQ(static_cast<uint32>(CF_RAYCAST), 34390277u);
    EXPECT_EQ(static_cast<uint32>(CF_NEARREGIONTEST), 34390119u);
    // This flag is the top bit of 32, which a signed 32-bit value could only show as negative,
    // hence the unsigned comparison.
    EXPECT_EQ(static_cast<uint32>(CF_EXPANDJOINTNODES), 0x80000000u);
}

// The checks are EXPECT, not ASSERT, so one run reports every member that differs. Numbers that
// refer to something clear to -1, since 0 is a valid index, and fraction clears to 1, not 0. A
// member added to the record needs a line here, or the tests that rely on this function will not
// notice it.
void ExpectCleared(const qelClipInfo& clip) {
    EXPECT_EQ(clip.pContactCollider, nullptr);
    EXPECT_EQ(clip.pPlatform, nullptr);
    EXPECT_EQ(clip.pContactRegion, nullptr);
    EXPECT_EQ(clip.pExtraRegion, nullptr);
    EXPECT_EQ(clip.pStaticObject, nullptr);
    EXPECT_EQ(clip.pClimbRegion, nullptr);
    EXPECT_EQ(clip.contactRegion, -1);
    EXPECT_EQ(clip.pEdge, nullptr);
    EXPECT_EQ(clip.pExitEdge, nullptr);
    for (const qelVec3* v : {&clip.vInterceptVector, &clip.vWaterPoint, &clip.vContactNormal}) {
        EXPECT_EQ(v->x, 0.0f);
        EXPECT_EQ(v->y, 0.0f);
        EXPECT_EQ(v->z, 0.0f);
    }
    EXPECT_EQ(clip.fraction, 1.0f);
    EXPECT_EQ(clip.clipResult, 0u);
    EXPECT_EQ(clip.impactType, 0);
    EXPECT_EQ(clip.wBoneID, -1);
    EXPECT_EQ(clip.wBoneType, -1);
    EXPECT_FALSE(clip.bHitWater);
    EXPECT_EQ(clip.pMaterial, nullptr);
}

// The global world with a floor of four regions.
class ClipRecord : public testing::Test {
protected:
    void SetUp() override { BuildFloor(World(), 2, 1, 100.0f); }
    // The world is a global that outlives the fixture, so the floor has to be unloaded before
    // another test builds its own.
    void TearDown() override { World().Unload(); }
    static qelWorldLocal& World() { return *static_cast<qelWorldLocal*>(g_pWorld); }
    // The pointer goes straight into the world's region array and is good only until TearDown. The
    // index is not checked; the floor has regions 0 to 3.
    static qelRegion* Region(uint32 i) { return &World().m_regions[i]; }

    // A record with every saved member set.
    qelClipInfo Filled() {
        qelClipInfo clip;
        clip.pContactRegion = Region(2);
        clip.pClimbRegion = Region(3);
        // The null is deliberate: a region pointer that is not set must be saved as -1, and block
        // 4 is where that shows.
        clip.pExtraRegion = nullptr;
        clip.contactRegion = 7;
        clip.vInterceptVector = qelVec3(1.5f, -2.0f, 3.25f);
        clip.vWaterPoint = qelVec3(4.0f, 5.0f, 6.0f);
        clip.vContactNormal = qelVec3(0.0f, 0.0f, 1.0f);
        clip.fraction = 0.375f;
        clip.clipResult = 3;
        clip.impactType = 12;
        clip.wBoneID = 5;
        clip.wBoneType = 2;
        clip.bHitWater = true;
        clip.pMaterial = &m_material;
        return clip;
    }

    // Must stay declared above m_material, whose initializer uses it: members are built in
    // declaration order and destroyed in reverse.
    qelResourceNode m_materials;
    qelMaterial m_material{m_materials, "materials/test/clip"};
};

TEST_F(ClipRecord, ClearedStateAndClearAfterUse) {
    qelClipInfo clip;
    ExpectCleared(clip);
    clip = Filled();
    // Filled leaves pEdge null, so it is set here to give Clear something to reset.
    clip.pEdge = &Region(0)->m_edges[1];
    clip.Clear();
    ExpectCleared(clip);
}

// Copying the bytes avoids reading through a cast pointer of the wrong type or alignment. The
// block's size is not checked here, so the caller must know that it holds at least sizeof(T)
// bytes.
template <typename T>
T Value(qelBlockArchive& record, int32 block) {
    T value;
    std::memcpy(&value, record.GetBlock(block), sizeof(T));
    return value;
}

TEST_F(ClipRecord, SavedBlocksHoldTheMembersEachPaddedToEight) {
    // The saved number is one higher than the serial, so 41 is expected back as 42 in block 15.
    m_material.m_serial = 41;
    qelBlockArchive out(qelBlockArchive::NEW);
    Filled().Serialize(out);
    // The record is one archive nested inside another: the outer one has a single block, and the
    // 16 member blocks are inside it. A wrong count stops the test before blocks that may not
    // exist are read.
    ASSERT_EQ(out.GetBlockCount(), 1);
    qelBlockArchive record;
    ASSERT_TRUE(out.GetArchive(0, record));
    ASSERT_EQ(record.GetBlockCount(), 16);
    // Sizes round up to a multiple of 8: the 2-byte bone numbers and 4-byte values take 8, the
    // 12-byte vectors take 16.
    const int32 padded[16] = {8, 8, 8, 8, 8, 8, 16, 16, 16, 8, 8, 8, 8, 8, 8, 8};
    for (int32 b = 0; b < 16; b++) {
        int32 size = 0;
        record.GetBlock(b, &size);
        EXPECT_EQ(size, padded[b]) << "block " << b;
    }
    EXPECT_EQ(Value<int32>(record, 0), 0) << "no collider";
    EXPECT_EQ(Value<int32>(record, 1), 0) << "no platform";
    EXPECT_EQ(Value<int32>(record, 2), 2);
    EXPECT_EQ(Value<int32>(record, 3), 3);
    EXPECT_EQ(Value<int32>(record, 4), -1);
    EXPECT_EQ(Value<int32>(record, 5), 7);
    const float intercept[3] = {1.5f, -2.0f, 3.25f};
    // Only the 12 bytes of the vector are compared; the last 4 of the 16 are padding.
    EXPECT_EQ(std::memcmp(record.GetBlock(6), intercept, 12), 0);
    const float water[3] = {4.0f, 5.0f, 6.0f};
    EXPECT_EQ(std::memcmp(record.GetBlock(7), water, 12), 0);
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(std::memcmp(record.GetBlock(8), normal, 12), 0);
    EXPECT_EQ(Value<float>(record, 9), 0.375f);
    EXPECT_EQ(Value<uint32>(record, 10), 3u);
    EXPECT_EQ(Value<int32>(record, 11), 12);
    EXPECT_EQ(Value<int16>(record, 12), 5);
    EXPECT_EQ(Value<int16>(record, 13), 2);
    EXPECT_EQ(Value<int32>(record, 14), 1);
    EXPECT_EQ(Value<int32>(record, 15), 42) << "the material's number counted from 1";
}

// A saved record with one block's value replaced.
qelBlockArchive Patched(const qelClipInfo& clip, int32 block, int32 value) {
    qelBlockArchive out(qelBlockArchive::NEW);
    clip.Serialize(out);
    qelBlockArchive record;
    // ASSERT_TRUE would not compile here, because it returns without a value and this function
    // returns an archive.
    EXPECT_TRUE(out.GetArchive(0, record));
    qelBlockArchive rebuilt(qelBlockArchive::NEW);
    for (int32 b = 0; b < record.GetBlockCount(); b++) {
        int32 size = 0;
        const uint8* bytes = record.GetBlock(b, &size);
        if (b == block) {
            // Whatever stood in the block, an int32 takes its place. For a vector block that means
            // 8 padded bytes instead of 16.
            rebuilt.Write(value);
        } else {
            rebuilt.AddBlock(bytes, size);
        }
    }
    // The rebuilt blocks are wrapped once more, to give the same nesting that Serialize writes.
    qelBlockArchive patched(qelBlockArchive::NEW);
    patched.AddArchive(rebuilt);
    return patched;
}

TEST_F(ClipRecord, RestoreKeepsColliderPlatformAndMaterialAndReadsTheRest) {
    qelClipInfo saved = Filled();
    qelBlockArchive out(qelBlockArchive::NEW);
    saved.Serialize(out);

    qelClipInfo restored;
    qelMaterial other(m_materials, "materials/test/other");
    restored.pMaterial = &other;
    // A region's address stands in for a component. It is only compared, never used as one, so it
    // merely has to be non-null and recognisable after the restore.
    auto* const marker = reinterpret_cast<qelWorldComponent*>(Region(1));
    restored.pContactCollider = marker;
    auto* const platform = reinterpret_cast<qelComponent*>(Region(0));
    restored.pPlatform = platform;
    ASSERT_TRUE(restored.Deserialize(out)) << out.GetError();
    EXPECT_EQ(restored.pContactCollider, marker);
    EXPECT_EQ(restored.pPlatform, platform);
    EXPECT_EQ(restored.pMaterial, &other);
    EXPECT_EQ(restored.pContactRegion, Region(2));
    EXPECT_EQ(restored.pClimbRegion, Region(3));
    EXPECT_EQ(restored.contactRegion, 7);
    EXPECT_EQ(restored.vInterceptVector.z, 3.25f);
    EXPECT_EQ(restored.vWaterPoint.y, 5.0f);
    EXPECT_EQ(restored.fraction, 0.375f);
    EXPECT_EQ(restored.clipResult, 3u);
    EXPECT_EQ(restored.impactType, 12);
    EXPECT_EQ(restored.wBoneID, 5);
    EXPECT_EQ(restored.wBoneType, 2);
    EXPECT_TRUE(restored.bHitWater);
}

TEST_F(ClipRecord, RegionNumbersOutsideTheRegionsKeepThePointer) {
    qelClipInfo clip = Filled();
    // With regions 0 to 3, 4 is the first number past the end. As -1 is also what a null pointer
    // saves as, restoring such a record does not clear a pointer already set.
    for (int32 number : {-1, 4, 1000}) {
        qelBlockArchive patched = Patched(clip, 2, number);
        qelClipInfo restored;
        // Region 1 differs from the saved region 2, so a kept pointer can be told from a restored
        // one.
        restored.pContactRegion = Region(1);
        ASSERT_TRUE(restored.Deserialize(patched));
        EXPECT_EQ(restored.pContactRegion, Region(1)) << number;
    }
}

TEST_F(ClipRecord, HitWaterIsTrueOnlyForOne) {
    // The 2 shows that the stored value is compared with 1, not merely tested for being non-zero.
    for (const auto& [stored, expected] : {std::pair{1, true}, std::pair{2, false}, std::pair{0, false}}) {
        qelBlockArchive patched = Patched(Filled(), 14, stored);
        qelClipInfo restored;
        ASSERT_TRUE(restored.Deserialize(patched));
        EXPECT_EQ(restored.bHitWater, expected) << stored;
    }
}

TEST_F(ClipRecord, ShortOrMissingBlocksFailTheRestoreAndChangeNothing) {
    // A vector block of 4 bytes where 12 are read.
    qelBlockArchive shortVector = Patched(Filled(), 6, 99);
    qelClipInfo restored;
    EXPECT_FALSE(restored.Deserialize(shortVector));
    EXPECT_TRUE(shortVector.HasFailed());
    EXPECT_NE(std::string(shortVector.GetError()).find("block 6"), std::string::npos) << shortVector.GetError();
    // Blocks 0 to 5 were valid, with regions 2 and 3 and the number 7 among them, yet none of it
    // reached the record: a failure part way leaves no half-restored state.
    ExpectCleared(restored);

    qelBlockArchive few(qelBlockArchive::NEW);
    qelBlockArchive record(qelBlockArchive::NEW);
    // Fifteen blocks are one short of the 16. Had the zeros been applied, fraction would read 0
    // instead of the cleared 1.
    for (int32 b = 0; b < 15; b++) record.Write(int32{0});
    few.AddArchive(record);
    EXPECT_FALSE(restored.Deserialize(few));
    ExpectCleared(restored);

    // Here even the outer archive is empty, so there is no nested record to open.
    qelBlockArchive none(qelBlockArchive::NEW);
    EXPECT_FALSE(restored.Deserialize(none));
    EXPECT_TRUE(none.HasFailed());
}

}  // namespace clipInfoTest
