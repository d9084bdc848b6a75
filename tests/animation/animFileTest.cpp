// ".anim" files: the writer's layout, reading it back, the track-table rule,
// base poses, shared ids, and damaged files refused before any allocation.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "animation/animBytes.h"
#include "animation/animFixtures.h"
#include "game/animation/animManager.h"
#include "support/tempDir.h"

namespace animFileTest {


// Pins absolute byte offsets, so a field that changes width or order in the writer shifts what
// follows and fails here, even if the reader were changed to match.
TEST(AnimFile, WriterLayoutOfTwoNodesTwoFramesOneAction) {
    const std::vector<uint8_t> b = Written(TwoNodeBlock());
    // 8 bytes of file header, 44 of animation header, 8 of track table, 56 of base poses, 8 of
    // yaw, 24 of translations, 32 of rotations and 50 for the action make 230.
    ASSERT_EQ(b.size(), 230u);
    EXPECT_EQ(U32At(b, 0), 1u) << "version";
    EXPECT_EQ(U32At(b, 4), 1u) << "animation count";
    const uint32_t expectedCounts[] = {4, 2, 2, 2, 1, 1, 1};  // id, F, E, K, T, R, A
    for (size_t i = 0; i < 7; i++) EXPECT_EQ(U32At(b, 8 + 4 * i), expectedCounts[i]) << "count " << i;
    EXPECT_EQ(FloatAt(b, 36), 0.5f);
    EXPECT_EQ(I16At(b, 40), 2) << "blend-in";
    EXPECT_EQ(I16At(b, 42), 1);
    EXPECT_EQ(I16At(b, 44), -1);
    EXPECT_EQ(FloatAt(b, 46), 30.0f);
    EXPECT_EQ(I16At(b, 50), 0) << "loop frame";
    // Track table: node 0 has tracks of its own, the constant node 1 none.
    EXPECT_EQ(I16At(b, 52), 0);
    EXPECT_EQ(I16At(b, 54), 0);
    EXPECT_EQ(I16At(b, 56), -1);
    EXPECT_EQ(I16At(b, 58), -1);
    // A base pose is 28 bytes, three translation and four rotation floats. Node 1's therefore
    // starts at 60 + 28 = 88, with z 8 bytes in.
    EXPECT_EQ(FloatAt(b, 88 + 8), 3.0f) << "node 1's base translation z";
    EXPECT_EQ(FloatAt(b, 120), 0.1f) << "yaw of frame 1";
    EXPECT_EQ(FloatAt(b, 136), 1.0f) << "node 0's translation x in frame 1";
    // Two 16-bit fields read as one little-endian value: the frame, 1, is the low half and the
    // type, 11, the high half.
    EXPECT_EQ(U32At(b, 180), 1u | 11u << 16) << "the action's frame and type at byte 180";
    EXPECT_EQ(I16At(b, 184), 7);
    EXPECT_EQ(FloatAt(b, 226), 8.0f) << "last argument";
}

TEST(AnimFile, WrittenFileReadsBackWithTheSameKeys) {
    const animBlock_s original = TwoNodeBlock();
    animBlock_s block;
    ASSERT_TRUE(Parse(Written(original), block));
    ASSERT_EQ(block.anims.Length(), 1u);
    ASSERT_EQ(block.ids.Length(), 1u);
    EXPECT_EQ(block.ids[0], 4);
    const anim_s& read = block.anims[0];
    const anim_s& made = original.anims[0];
    EXPECT_EQ(read.numFrames, 2u);
    EXPECT_EQ(read.numNodes, 2u);
    EXPECT_EQ(read.frameRate, 30.0f);
    EXPECT_EQ(read.blendIn, 2.0f);
    EXPECT_EQ(read.blendEndSlope, -1.0f);
    for (uint32 node = 0; node < 2; node++) {
        for (uint32 frame = 0; frame < 2; frame++) {
            SCOPED_TRACE(testing::Message() << "node " << node << " frame " << frame);
            const animKey_s& a = read.frames[node][frame];
            const animKey_s& e = made.frames[node][frame];
            EXPECT_EQ(a.translation.x, e.translation.x);
            EXPECT_EQ(a.translation.y, e.translation.y);
            EXPECT_EQ(a.translation.z, e.translation.z);
            // Translations must match exactly, while rotations get the few-ULP tolerance of
            // EXPECT_FLOAT_EQ, since rescaling a quaternion to unit length can change its last
            // bits.
            EXPECT_FLOAT_EQ(a.rotation.z, e.rotation.z);
            EXPECT_FLOAT_EQ(a.rotation.w, e.rotation.w);
        }
    }
    EXPECT_EQ(read.yaw[1], 0.1f);
    ASSERT_EQ(read.actions.Length(), 1u);
    EXPECT_EQ(read.actions[0].frame, 1);
    EXPECT_EQ(read.actions[0].type, 11);
    EXPECT_EQ(read.actions[0].vector.z, 3.0f);
    EXPECT_EQ(read.actions[0].args[7], 8.0f);
}

// Only one component of one key differs, and it is NaN. A test such as "difference greater than a
// tolerance" is false for NaN and would drop the key as constant, so the writer has to treat it as
// a change.
TEST(AnimFile, NaNKeyCountsAsChanged) {
    animBlock_s block = TwoNodeBlock();
    block.anims[0].frames[1][1].translation.x = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint8_t> b = Written(block);
    EXPECT_EQ(U32At(b, 24), 2u) << "node 1 gets a translation track";
    EXPECT_EQ(U32At(b, 28), 1u) << "its rotation stays constant";
    // Node 0 already holds translation track 0, so node 1 gets index 1. Its rotation index stays
    // -1 because the two tracks of a node are decided separately.
    EXPECT_EQ(I16At(b, 56), 1);
    EXPECT_EQ(I16At(b, 58), -1);
}

TEST(AnimFile, NodesWithoutTracksTakeTheirNormalisedBasePose) {
    AnimBytes f;
    f.I32(1).I32(1).Header(9, 2, 2, 2, 0, 0, 0);
    // One pair of indices per node, translation then rotation; -1 means no track, so the base pose
    // fills every frame.
    f.I16(-1).I16(-1).I16(-1).I16(-1);
    f.Floats({1, 2, 3, 0, 0, 2, 0});   // rotation of length 2
    f.Floats({4, 5, 6, 0, 0, 0, 0});   // the zero rotation stays as it is
    f.Floats({0.0f, 0.0f});
    animBlock_s block;
    ASSERT_TRUE(Parse(f.bytes, block));
    const anim_s& anim = block.anims[0];
    for (uint32 frame = 0; frame < 2; frame++) {
        const animKey_s& a = anim.frames[0][frame];
        EXPECT_EQ(a.translation.y, 2.0f);
        EXPECT_EQ(a.rotation.z, 1.0f);
        EXPECT_EQ(a.rotation.w, 0.0f);
        const animKey_s& b = anim.frames[1][frame];
        EXPECT_EQ(b.translation.z, 6.0f);
        EXPECT_EQ(b.rotation.x, 0.0f);
        EXPECT_EQ(b.rotation.y, 0.0f);
        EXPECT_EQ(b.rotation.z, 0.0f);
        EXPECT_EQ(b.rotation.w, 0.0f) << "(0, 0, 0, 0) is not normalised";
    }
}

TEST(AnimFile, TwoAnimationsWithOneIdAreBothKeptAdjacent) {
    AnimBytes f;
    f.I32(1).I32(3);
    // With one node and one frame, the eight floats are a seven-float base pose and a single yaw
    // value.
    for (int32_t id : {2, 5, 5}) f.Header(id, 1, 1, 1, 0, 0, 0).I16(-1).I16(-1).Floats({0, 0, 0, 0, 0, 0, 1, 0});
    animBlock_s block;
    ASSERT_TRUE(Parse(f.bytes, block));
    ASSERT_EQ(block.ids.Length(), 3u);
    EXPECT_EQ(block.ids[1], 5);
    EXPECT_EQ(block.ids[2], 5);
    EXPECT_EQ(block.anims[2].index, 2);
}

TEST(AnimFile, ExtraTrackEntriesAreUnreadAndTheLoopFrameStaysInside) {
    AnimBytes f;
    f.I32(1).I32(1).Header(1, 2, 3, 1, 0, 0, 0, /*loopFrame*/ 9);
    // The 77s would be out of range for a file with no tracks, yet the file parses, because only
    // the first entry belongs to a node. The reader must still step over all three entries, or the
    // base pose would be read from the wrong offset.
    f.I16(-1).I16(-1).I16(77).I16(77).I16(-1).I16(-1);  // the third entry names no node
    f.Floats({0, 0, 0, 0, 0, 0, 1, 0, 0});
    animBlock_s block;
    ASSERT_TRUE(Parse(f.bytes, block));
    EXPECT_EQ(block.anims[0].loopFrame, 1) << "clamped to the last frame";
}

// ---------------------------------------------------------------------------
// Damaged files

struct DamageCase {
    const char* name;
    size_t cut;         // keep this many bytes (0: all)
    size_t at;          // then write a value here
    int kind;           // 0 nothing, 1 int32, 2 int16
    int32_t value;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DamageCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class AnimDamageTest : public testing::TestWithParam<DamageCase> {};

// Offsets in the 230-byte file of TwoNodeBlock: header 0, animation 8 (its
// frame rate at 46), track table 52, base pose 60, yaw 116, translations 124,
// rotations 148, actions 180.
const DamageCase DAMAGE_CASES[] = {
    {"cut in the file header", 6, 0, 0, 0},
    {"cut in the animation header", 40, 0, 0, 0},
    {"cut in the track table", 57, 0, 0, 0},
    {"cut in the base pose", 100, 0, 0, 0},
    {"cut in the yaw", 120, 0, 0, 0},
    {"cut in the translation tracks", 140, 0, 0, 0},
    {"cut in the rotation tracks", 170, 0, 0, 0},
    {"cut in the actions", 229, 0, 0, 0},
    {"fewer track entries than nodes", 0, 16, 1, 1},
    {"a translation track index equal to T", 0, 52, 2, 1},
    {"a rotation track index equal to R", 0, 54, 2, 1},
    {"a track index below -1", 0, 56, 2, -2},
    {"negative frame count", 0, 12, 1, -1},
    {"negative action count", 0, 32, 1, -5},
    {"negative animation count", 0, 4, 1, -1},
    {"huge animation count", 0, 4, 1, 0x7fffffff},
    {"huge frame count", 0, 12, 1, 0x7fffffff},
    {"huge node and entry counts", 0, 16, 1, 0x7fffffff},
    {"huge translation track count", 0, 24, 1, 0x7fffffff},
    {"huge rotation track count", 0, 28, 1, 0x7fffffff},
    {"huge action count", 0, 32, 1, 0x7fffffff},
    {"a NaN frame rate", 0, 46, 1, 0x7fc00000},
    {"an infinite frame rate", 0, 46, 1, 0x7f800000},
    {"a negative infinite frame rate", 0, 46, 1, static_cast<int32_t>(0xff800000u)},
};

// Whatever the damage and however late it sits, the block must end up empty. The cut at 229 loses
// just the last byte of the last action argument, and even then nothing parsed before it may
// remain.
TEST_P(AnimDamageTest, IsRefusedAndLeavesTheBlockEmpty) {
    const DamageCase& c = GetParam();
    std::vector<uint8_t> b = Written(TwoNodeBlock());
    if (c.kind == 1) PutU32(b, c.at, static_cast<uint32_t>(c.value));
    if (c.kind == 2) PutI16(b, c.at, static_cast<int16_t>(c.value));
    // A row can patch one field, but this case needs two: the entry count at 16 and the node count
    // at 20. The text must equal the row's name exactly, or the node count stays 2 and another
    // case is tested.
    if (c.name == std::string("huge node and entry counts")) PutU32(b, 20, 0x7fffffff);
    // Cutting comes last so that the patches, which go through at(), still see the full 230 bytes.
    if (c.cut) b.resize(c.cut);
    animBlock_s block;
    std::string why;
    EXPECT_FALSE(Parse(b, block, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(block.anims.Length(), 0u);
    EXPECT_EQ(block.ids.Length(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, AnimDamageTest, testing::ValuesIn(DAMAGE_CASES));

// Few bytes can announce many nodes over many frames when no node has a
// track: 2048 nodes over 4096 frames would expand to 8 million keys from a
// file of 90 KB; the limit (2^22 keys) counts over the whole file.
TEST(AnimFile, AFileThatWouldExpandBeyondItsKeyLimitIsRefused) {
    // Builds a well-formed file of trackless animations with ascending ids, so that the number of
    // keys is the sole thing that can get it refused.
    const auto file = [](int32_t animations, int32_t nodes, int32_t frames) {
        AnimBytes f;
        f.I32(1).I32(animations);
        for (int32_t a = 0; a < animations; a++) {
            f.Header(a, frames, nodes, nodes, 0, 0, 0);
            for (int32_t n = 0; n < nodes; n++) f.I16(-1).I16(-1);
            for (int32_t n = 0; n < nodes; n++) f.Floats({0, 0, 0, 0, 0, 0, 1});
            for (int32_t i = 0; i < frames; i++) f.F(0.0f);
        }
        return f.bytes;
    };
    animBlock_s block;
    std::string why;
    EXPECT_FALSE(Parse(file(1, 2048, 4096), block, &why));
    // Looks for the word in the message to make sure the key limit was the reason, not a mistake
    // in the built bytes.
    EXPECT_NE(why.find("keys"), std::string::npos) << why;
    // Each animation alone has 2048 x 1025 = 2099200 keys and fits. Together they make 4198400,
    // which is 4096 above 4194304, so this fails only if the count runs on across animations.
    EXPECT_FALSE(Parse(file(2, 2048, 1025), block));
    EXPECT_EQ(block.anims.Length(), 0u);
    // Two times 64 x 64 is 8192 keys, well inside the limit. It also shows that a block can be
    // used again after a refused parse.
    EXPECT_TRUE(Parse(file(2, 64, 64), block));
}

}  // namespace animFileTest
