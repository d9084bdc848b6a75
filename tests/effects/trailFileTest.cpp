// Reading trail files: the keys and how each is stored, the cross-section
// block, later blocks overriding earlier ones, the fatal faults, and the
// cache that reads each file once.

#include <gtest/gtest.h>

#include <string>

#include "core/cvar.h"
#include "game/trail/trailManager.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"

namespace trailFileTest {

// Trail text goes into a temporary directory that qf_basepath points at, and the fixture's own
// manager loads it from there. The manager caches definitions by file name, so a repeated name
// would return the result of the earlier text.
class TrailFileTest : public testing::Test {
protected:
    // Members are built in declaration order, so m_dir exists before its path is read for
    // m_basePath. Declaring it after the cvars would use it unconstructed.
    TrailFileTest() : m_developer(developer, "1"), m_basePath(qf_basepath, (m_dir.Path().string() + "/").c_str()) {}
    ~TrailFileTest() override { m_manager.ForgetDefinitions(); }

    // A file of its own name each time: the manager keeps what it read.
    const trailInfo_s& Read(const std::string& text) {
        // The counter is shared by the tests of one process, so names run read0, read1 and on,
        // even when one test reads several texts.
        static int32 s_count = 0;
        const std::string name = "trails/read" + std::to_string(s_count++) + ".trail";
        m_dir.Write(name, text + "\n");
        return *m_manager.LoadTrail(qelStr(name.c_str()));
    }

    TempDir m_dir;
    ScopedCvar m_developer;
    ScopedCvar m_basePath;
    qelTrailManager m_manager;
};

TEST_F(TrailFileTest, KeysAreStoredScaledCutOrMasked) {
    // Fractions and values above 255 make scaling, cutting and masking show in the results. The 99
    // outside the block would come out as 396 if it were read.
    const trailInfo_s& t = Read(
        "// outside any block: ignored\n"
        "totalTime = 99\n"
        "trail {\n"
        "  totalTime = 2.5  timeToFadeOut = 2.7  edgeTime = 3.9\n"
        "  loop = 2  hueRandom = 3.8  saturationRandom = -2  brightnessRandom = 1\n"
        "  whiteColor = { 1 0.5 0 }  blackColor = { 0.2 0.4 1 }\n"
        "  segments = 300  playback = 7  textureType = 257\n"
        "  startScale = 2.9  endScale = -1\n"
        "  unknownKey = 5\n"
        "}");
    EXPECT_TRUE(t.loaded);
    EXPECT_FLOAT_EQ(t.totalTime, 10.0f);     // 2.5 x 4
    EXPECT_FLOAT_EQ(t.timeToFadeOut, 8.0f);  // integer part 2, x 4
    // 3.9 is cut to 3 before scaling, giving 3 x 4 = 12; scaling first would give 15.6.
    EXPECT_FLOAT_EQ(t.edgeTime, 12.0f);
    EXPECT_TRUE(t.loop);
    EXPECT_FLOAT_EQ(t.hueRandom, 3.0f);
    EXPECT_FLOAT_EQ(t.saturationRandom, -2.0f);
    EXPECT_FLOAT_EQ(t.brightnessRandom, 1.0f);
    // Colour components are stored times 255 and keep their fraction: 0.5 becomes 127.5 and 0.2
    // becomes 51.
    EXPECT_FLOAT_EQ(t.whiteColor.y, 127.5f);
    EXPECT_FLOAT_EQ(t.blackColor.x, 51.0f);
    EXPECT_FLOAT_EQ(t.blackColor.z, 255.0f);
    EXPECT_EQ(t.segments, 44);  // 300 & 255
    EXPECT_EQ(t.playback, 7);
    // Masked like segments: 257 & 255 = 1.
    EXPECT_EQ(t.textureType, 1);
    // 2.9 loses its fraction but is not multiplied by 4 as the times are.
    EXPECT_FLOAT_EQ(t.startScale, 2.0f);
    EXPECT_FLOAT_EQ(t.endScale, -1.0f);
    EXPECT_EQ(t.edges.Length(), 0u);
}

TEST_F(TrailFileTest, ASecondBlockOverridesOnlyTheKeysItGives) {
    const trailInfo_s& t = Read(
        "trail { totalTime = 1 edgeTime = 5 segments = 3 }\n"
        "trail { totalTime = 2 loop = 1 }");
    EXPECT_FLOAT_EQ(t.totalTime, 8.0f);
    // The first block's 5 x 4, kept because the second block does not mention edgeTime.
    EXPECT_FLOAT_EQ(t.edgeTime, 20.0f);
    EXPECT_EQ(t.segments, 3);
    EXPECT_TRUE(t.loop);
}

TEST_F(TrailFileTest, AnUnknownKeyWithABracedValueEndsTheBlock) {
    // Had the whole braced value been skipped, the last segments would win and give 9, so a result
    // of 2 shows where reading stopped.
    const trailInfo_s& t = Read("trail { segments = 2 strange = { 1 2 } segments = 9 }");
    // The braced value's "}" closed the block; "segments = 9" was outside it.
    EXPECT_EQ(t.segments, 2);
}

TEST_F(TrailFileTest, TheCrossSection) {
    const trailInfo_s& empty = Read("trail { edges [0] = { } }");
    EXPECT_EQ(empty.edges.Length(), 0u);

    const trailInfo_s& two = Read("trail { edges [2] = { { point1 = { 1 0 0 } } { } } }");
    ASSERT_EQ(two.edges.Length(), 2u);
    EXPECT_EQ(two.edges[0].point1, qelVec3(1.0f, 0.0f, 0.0f));
    // Whatever a point block leaves out reads as zero, the alpha in w included.
    EXPECT_EQ(two.edges[0].color1.x, 0.0f);
    EXPECT_EQ(two.edges[0].color1.w, 0.0f);
    EXPECT_EQ(two.edges[1].point1, qelVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(two.edges[1].point2, qelVec3(0.0f, 0.0f, 0.0f));

    // Colours are scaled by 255 here too, while points are stored as written. The unknown key
    // "other" does not disturb the point around it.
    const trailInfo_s& full = Read(
        "trail { edges [1] = { { color1 = { 1 0.5 0 0.2 } point2 = { 0 -3 2 } color2 = { 0 0 1 1 } other = 4 } } }");
    ASSERT_EQ(full.edges.Length(), 1u);
    EXPECT_FLOAT_EQ(full.edges[0].color1.y, 127.5f);
    EXPECT_FLOAT_EQ(full.edges[0].color1.w, 51.0f);
    EXPECT_EQ(full.edges[0].point2, qelVec3(0.0f, -3.0f, 2.0f));
    EXPECT_FLOAT_EQ(full.edges[0].color2.z, 255.0f);

    // A later block with count 0 keeps the points; a smaller count cuts them.
    const trailInfo_s& kept = Read(
        "trail { edges [3] = { {} {} { point1 = { 0 0 7 } } } }\n"
        "trail { edges [0] = { {} {} {} } }");
    // The count in brackets decides, not the number of braces: the three empty blocks after [0]
    // neither resize the list nor clear the 7.
    ASSERT_EQ(kept.edges.Length(), 3u);
    EXPECT_EQ(kept.edges[2].point1.z, 7.0f);
    const trailInfo_s& cut = Read(
        "trail { edges [3] = { { point1 = { 5 0 0 } } {} {} } }\n"
        "trail { edges [1] = { {} } }");
    // The count of 1 cuts three points to one, and the empty block leaves that point's earlier 5
    // in place.
    ASSERT_EQ(cut.edges.Length(), 1u);
    EXPECT_EQ(cut.edges[0].point1.x, 5.0f);
}

TEST_F(TrailFileTest, AFileIsReadOnceAndAMissingOneIsAnEmptyDefinition) {
    m_dir.Write("trails/once.trail", "trail { segments = 4 }\n");
    trailInfo_s* first = m_manager.LoadTrail(qelStr("trails/once.trail"));
    m_dir.Write("trails/once.trail", "trail { segments = 5 }\n");
    // The file now says 5, so the same pointer and a value of 4 show that it was not read again.
    EXPECT_EQ(m_manager.LoadTrail(qelStr("trails/once.trail")), first);
    EXPECT_EQ(first->segments, 4);
    EXPECT_EQ(first->name, qelStr("trails/once.trail"));

    // A missing file gives an entry with loaded false rather than null. That entry is cached as
    // well, so creating the file afterwards changes nothing.
    trailInfo_s* missing = m_manager.LoadTrail(qelStr("trails/none.trail"));
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->loaded);
    EXPECT_EQ(missing->edges.Length(), 0u);
    m_dir.Write("trails/none.trail", "trail { segments = 5 }\n");
    EXPECT_EQ(m_manager.LoadTrail(qelStr("trails/none.trail")), missing);
    EXPECT_FALSE(missing->loaded);
}

TEST_F(TrailFileTest, FreeingDefinitionsDropsTheirPointsAndKeepsTheEntries) {
    trailInfo_s& t = const_cast<trailInfo_s&>(Read("trail { segments = 6 edges [2] = { {} {} } }"));
    // Freeing clears the loaded flag and the points but leaves plain values such as segments. The
    // entry stays at its address, so pointers to it remain valid.
    m_manager.FreeDefinitions();
    EXPECT_FALSE(t.loaded);
    EXPECT_EQ(t.edges.Length(), 0u);
    EXPECT_EQ(t.segments, 6);
    EXPECT_EQ(m_manager.LoadTrail(t.name), &t);
}

TEST_F(TrailFileTest, StructuralFaultsAreFatal) {
    // The message is a regular expression matched against the error output, hence the escaped
    // braces and brackets.
    struct FatalCase {
        const char* text;
        const char* message;
    };
    // The token named is the one found where another was due: "hueRandom 3" lacks its "=", so 3 is
    // reported. 257 is the first count over the limit of 256.
    const FatalCase cases[] = {
        {"trail { hueRandom 3 }", "Invalid token: 3"},
        {"trail segments = 1", "Expected \\{, but found: segments"},
        {"trail { totalTime = x }", "x is not a float"},
        {"trail { segments = y }", "y is not a number"},
        {"trail { edges = { } }", "Expected \\[, but found: ="},
        {"trail { edges [1 = { } }", "Expected \\], but found: ="},
        {"trail { edges [1] { } }", "Invalid token: \\{"},
        {"trail { edges [1] = { point1 } }", "Expected \\{, but found: point1"},
        {"trail { edges [1] = { { point1 { 1 2 3 } } } }", "Invalid token: \\{"},
        {"trail { edges [257] = { } }", "trails/bad.trail: edges \\[257\\]; a cross-section holds at most 256"},
        {"trail { segments = 2 ", "Expected \\}, but found"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.text);
        m_dir.Write("trails/bad.trail", std::string(c.text) + "\n");
        // The load runs in a child process that dies, so this process never caches bad.trail and
        // the name can serve each case.
        EXPECT_DEATH(m_manager.LoadTrail(qelStr("trails/bad.trail")), c.message);
    }
}

}  // namespace trailFileTest
