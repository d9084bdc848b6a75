// Cinema files: the description's defaults and keys, the "data" block and
// its four lists, skipped tokens, and the fatal parser errors.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "game/cinema/cinemaPlayerLocal.h"
#include "support/recordingSystem.h"
#include "text/textTestUtil.h"

namespace cinemaFileTest {

constexpr const char* FILE_NAME = "cinemas/test.txt";

class CinemaFileTest : public testing::Test {
protected:
    const qelCinemaDescription& Parse(const std::string& text) {
        m_package = std::make_unique<MountedPackage>(MountedPackage::FileList{{FILE_NAME, text + "\n"}});
        EXPECT_TRUE(m_player.ParseCinema(FILE_NAME));
        m_package.reset();
        return m_player.Description();
    }

    PrintingErrors m_messages;
    std::unique_ptr<MountedPackage> m_package;
    qelCinemaPlayerLocal m_player;
};

struct CinemaCase {
    const char* name;
    const char* text;
    std::function<void(const qelCinemaDescription&)> check;
};

void PrintTo(const CinemaCase& c, std::ostream* out) { *out << c.name; }

const CinemaCase CASES[] = {
    {"defaults", "bTargetCentered = 0",
     [](const qelCinemaDescription& d) {
         EXPECT_EQ(d.letterboxRatio, 1.0f);
         EXPECT_EQ(d.type, -1);
         EXPECT_EQ(d.overrideSound, -1);
         EXPECT_EQ(d.overrideMusic, -1);
         EXPECT_EQ(d.drawDistance, 0.0f);
         EXPECT_FALSE(d.bSkippable);
         EXPECT_TRUE(d.desiredLevel.IsEmpty());
         EXPECT_EQ(d.paths.Length() + d.fades.Length() + d.events.Length() + d.fovKeys.Length(), 0u);
     }},
    {"every scalar key",
     "bTargetCentered = 1 bPlayerCentered = 1 bSendPlayerBack = 1 beginTime = 1.5 endTime = 9 "
     "drawDistance = 2048 letterboxRatio = 2.35 overrideSound = 4 overrideMusic = 5 type = 80 "
     "overrideFogColor = { 0.5 0.25 1 } desiredLevel = \"levels/demo.map\" skipToLevel = \"levels/b.map\" "
     "skipToCinematic = \"_title\" nextCinematic = \"cinemas/next.txt\"",
     [](const qelCinemaDescription& d) {
         EXPECT_TRUE(d.bTargetCentered && d.bPlayerCentered && d.bSendPlayerBack);
         EXPECT_EQ(d.beginTime, 1.5f);
         EXPECT_EQ(d.endTime, 9.0f);
         EXPECT_EQ(d.drawDistance, 2048.0f);
         EXPECT_FLOAT_EQ(d.letterboxRatio, 2.35f);
         EXPECT_EQ(d.overrideSound, 4);
         EXPECT_EQ(d.overrideMusic, 5);
         EXPECT_EQ(d.type, 80);
         EXPECT_EQ(d.overrideFogColor.y, 0.25f);
         EXPECT_STREQ(d.desiredLevel.c_str(), "levels/demo.map");
         EXPECT_STREQ(d.skipToLevel.c_str(), "levels/b.map");
         EXPECT_STREQ(d.skipToCinematic.c_str(), "_title");
         EXPECT_STREQ(d.nextCinematic.c_str(), "cinemas/next.txt");
     }},
    {"the last scalar wins and a second data block appends",
     "type = 3 data = { fades = { { 0 0 0 1 } -2 } } type = 80\n"
     "data = { fades = { { 1 0.5 0.25 0 } 2 } events = { { 0 12 } 1.5 { 1 7 } 3 } fov = { { 60 } 0 { 40 } 4 } }",
     [](const qelCinemaDescription& d) {
         EXPECT_EQ(d.type, 80);
         ASSERT_EQ(d.fades.Length(), 2u);
         EXPECT_EQ(d.fades[0].time, -2.0f);
         EXPECT_EQ(d.fades[0].a, 1.0f);
         EXPECT_EQ(d.fades[1].g, 0.5f);
         EXPECT_EQ(d.fades[1].time, 2.0f);
         ASSERT_EQ(d.events.Length(), 2u);
         EXPECT_EQ(d.events[0].kind, 0);
         EXPECT_EQ(d.events[0].tid, 12);
         EXPECT_EQ(d.events[0].time, 1.5f);
         EXPECT_FALSE(d.events[0].fired);
         EXPECT_EQ(d.events[1].tid, 7);
         ASSERT_EQ(d.fovKeys.Length(), 2u);
         EXPECT_EQ(d.fovKeys[1].fov, 40.0f);
         EXPECT_EQ(d.fovKeys[1].time, 4.0f);
     }},
    {"bSkippable 2 is true", "bSkippable = 2", [](const qelCinemaDescription& d) { EXPECT_TRUE(d.bSkippable); }},
    {"pathPoints 1 holds, 0 and 2 play",
     "data = { paths = {\n"
     " { pathPoints : 1 = { { 1 2 3 } 0 { 4 5 6 } 2 } }\n"
     " junk { pathPoints : 0 = { { 0 0 0 } 0 { 8 0 0 } 2 } targetPoints : 1 = { { 0 9 0 } 0 } }\n"
     " { pathPoints : 2 = { { 0 0 0 } 0 { 0 8 0 } 1 } }\n"
     "} }",
     [](const qelCinemaDescription& d) {
         ASSERT_EQ(d.paths.Length(), 3u);
         EXPECT_TRUE(d.paths[0].holdCamera);
         EXPECT_FALSE(d.paths[1].holdCamera);
         EXPECT_FALSE(d.paths[2].holdCamera);
         EXPECT_TRUE(d.paths[1].holdTarget);
         ASSERT_EQ(d.paths[0].cameraPoints.Length(), 2u);
         EXPECT_EQ(d.paths[0].cameraPoints[1].position.z, 6.0f);
         EXPECT_EQ(d.paths[0].cameraPoints[1].time, 2.0f);
         EXPECT_EQ(d.paths[0].targetPoints.Length(), 0u) << "only pathPoints: no target points";
         EXPECT_EQ(d.paths[1].targetPoints.Length(), 1u);
         EXPECT_GT(d.paths[1].cameraPoints[1].distance, 7.9f) << "set up after reading";
     }},
    {"unknown keys are skipped with their =", "colour = 5 type = 7 data = { colour = 4 fov = { { 55 } 1 } }",
     [](const qelCinemaDescription& d) {
         EXPECT_EQ(d.type, 7);
         ASSERT_EQ(d.fovKeys.Length(), 1u);
         EXPECT_EQ(d.fovKeys[0].fov, 55.0f);
     }},
    {"preprocessed", "#define KIND 80\ntype = KIND // a comment\n/* bSkippable = 1 */",
     [](const qelCinemaDescription& d) {
         EXPECT_EQ(d.type, 80);
         EXPECT_FALSE(d.bSkippable);
     }},
};

class CinemaTextTest : public CinemaFileTest, public testing::WithParamInterface<CinemaCase> {};

TEST_P(CinemaTextTest, Parses) { GetParam().check(Parse(GetParam().text)); }

INSTANTIATE_TEST_SUITE_P(Table, CinemaTextTest, testing::ValuesIn(CASES));

TEST_F(CinemaFileTest, ParsingStartsFromTheDefaultsAndAMissingFileChangesNothing) {
    Parse("type = 5 data = { fades = { { 0 0 0 1 } 0 } }");
    m_package = std::make_unique<MountedPackage>(MountedPackage::FileList{});
    EXPECT_FALSE(m_player.ParseCinema("cinemas/missing.txt"));
    EXPECT_EQ(m_player.Description().type, 5);
    m_package.reset();
    const qelCinemaDescription& d = Parse("bSkippable = 1");
    EXPECT_EQ(d.type, -1);
    EXPECT_EQ(d.fades.Length(), 0u);
}

#ifdef QEL_GAME_PACKAGE
// The demo level's cinema as the build packs it.
TEST_F(CinemaFileTest, TheDemoCinemaIsAShortSkippableOneForTheDemoLevel) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    ASSERT_TRUE(m_player.ParseCinema("cinemas/demo.txt"));
    g_pPakFile->Shutdown();
    const qelCinemaDescription& d = m_player.Description();
    EXPECT_TRUE(d.bSkippable);
    EXPECT_STREQ(d.desiredLevel.c_str(), "levels/demo.map");
    ASSERT_EQ(d.paths.Length(), 2u);
    EXPECT_GE(d.paths[0].cameraPoints.Length(), 2u);
    EXPECT_GE(d.paths[1].cameraPoints.Length(), 2u);
    ASSERT_GE(d.fades.Length(), 2u);
    EXPECT_EQ(d.fades[0].a, 1.0f) << "in from black";
    EXPECT_EQ(d.fades[d.fades.Length() - 1].a, 1.0f) << "out to black";
    ASSERT_EQ(d.events.Length(), 1u);
    EXPECT_EQ(d.events[0].kind, 0);
    EXPECT_EQ(d.events[0].tid, 12) << "the crate";
}

// The end credits as the build packs them: the credits kind, which a skip
// takes back to the title, and skippable as the opening one is.
TEST_F(CinemaFileTest, TheEndCreditsAreASkippableCreditsCinema) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    ASSERT_TRUE(m_player.ParseCinema("cinemas/End Credits.txt"));
    g_pPakFile->Shutdown();
    const qelCinemaDescription& d = m_player.Description();
    EXPECT_EQ(d.type, 130);
    EXPECT_TRUE(d.bSkippable);
    EXPECT_STREQ(d.desiredLevel.c_str(), "levels/demo.map");
}
#endif

struct FatalCase {
    const char* text;
    const char* message;
};

TEST_F(CinemaFileTest, SyntaxErrorsAreFatal) {
    const FatalCase cases[] = {
        {"foo = { bar }", "cinemas/test\\.txt : Invalid token: \\}"},
        {"type 5", "Invalid token: 5"},
        {"type = x", "x is not a number"},
        {"beginTime = x", "x is not a float"},
        {"desiredLevel = levels", "Expected a string, but found: levels"},
        {"overrideFogColor = 1 2 3", "Expected \\{, but found: 1"},
        {"data = { paths = 5 }", "Expected \\{, but found: 5"},
        {"data = { paths = { { pathPoints = { } } } }", "Expected a colon, but found: ="},
        {"data = { paths = { { pathPoints : x = { } } } }", "x is not a number"},
        {"data = { events = { { 0 } 1 } }", "\\} is not a number"},
        // The end of the file inside a block or a list.
        {"data = { paths = { { pathPoints : 0 = { { 0 0 0 } 0 ", "Expected \\}, but found: .*\n\\(line = 2"},
        {"data = { paths = { ", "Expected \\}, but found"},
        {"data = { fades = { } ", "Expected \\}, but found"},
        {"data = { fov = { { 60 } 0 ", "Expected \\}, but found"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DEATH(Parse(c.text), c.message);
    }
}

}  // namespace cinemaFileTest