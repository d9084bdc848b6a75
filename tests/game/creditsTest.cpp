// The credits object over a package written by the test, and the radial
// damage spheres of "debugdamageradius".

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/pakFile.h"
#include "game/extras/creditsObject.h"
#include "game/events/event.h"
#include "game/gameTestSupport.h"
#include "game/events/radialDebugObject.h"
#include "renderer/debugDraw.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"
#include "zipWriter.h"

namespace creditsTest {

// Checks two separate features. For the credits, each test writes a small package, spawns a
// credits object from it and reads back its split lines or ticks it to follow the scroll. For the
// debug spheres, a console command switches them on, radial damage places them, and their colour,
// size, position and lifetime are compared with worked-out values. The package system, the base
// path, the toggle and the colour seed are global, so the fixtures set them up and put them back.
class CreditsTest : public GameObjectListTest {
protected:
    CreditsTest() : m_basePath(qf_basepath, m_dir.Path().c_str()), m_developer(developer, "1") {}
    // The body runs before the members are destroyed, so the package system shuts down while the
    // temporary folder and the base path still stand.
    ~CreditsTest() override { g_pPakFile->Shutdown(); }

    // Spawns a credits object over a package with that credits text (none
    // for null).
    qelCreditsObject* Spawn(const char* text) {
        ZipWriter zip;
        // Keeps the package from being empty when there is no credits text.
        zip.Add("default.cfg", "\n");
        if (text) zip.Add("localization/credits.txt", text);
        zip.WriteTo(m_dir.File("game.qpf"));
        g_pPakFile->Init();
        // The file system's start may take the system's base path.
        qf_basepath.Set(m_dir.Path().c_str());
        g_pPakFile->LoadZipFile(m_dir.File("game.qpf").c_str(), false);
        auto* credits = qelObject::ConstructObject<qelCreditsObject>();
        credits->Spawn();
        return credits;
    }
    static std::vector<std::string> Lines(const qelCreditsObject& credits) {
        std::vector<std::string> lines;
        for (const qelStr& line : credits.m_lines) lines.push_back(line.c_str());
        return lines;
    }

    // Has to be declared before m_basePath, whose initialiser reads this folder's path.
    TempDir m_dir;
    ScopedCvar m_basePath;
    ScopedCvar m_developer;
};

struct SplitCase {
    const char* name;
    const char* text;
    std::vector<std::string> lines;
};

TEST_F(CreditsTest, TheTextIsSplitAtLineFeedsOnly) {
    // The text after the last line feed counts as a line only if there was a line feed before it:
    // "A\nB" gives two lines, "Only one line" gives none.
    const SplitCase cases[] = {
        {"plain", "A\nB\n\nC\n", {"A", "B", "", "C"}},
        {"windows line ends keep their carriage return", "A\r\nB\r\n", {"A\r", "B\r"}},
        {"a last line without a line feed", "A\nB", {"A", "B"}},
        {"no line feed at all", "Only one line", {}},
        {"no file", nullptr, {}},
    };
    for (const SplitCase& c : cases) {
        qelCreditsObject* credits = Spawn(c.text);
        EXPECT_EQ(Lines(*credits), c.lines) << c.name;
        EXPECT_EQ(credits->m_scroll, 0.0f);
        // The next round writes game.qpf anew and mounts it, so this round's object and package go
        // first.
        credits->Remove();
        g_pPakFile->Shutdown();
    }
}

// Line i stands at 14 i + 240 - scroll and shows once that is at most 240:
// after 56 i ticks of a quarter unit.
TEST_F(CreditsTest, LinesRiseAQuarterUnitATickFromTheBottomEdge) {
    qelCreditsObject* credits = Spawn("one\ntwo\nthree\nfour\n");
    EXPECT_EQ(credits->LineY(0), 240.0f);
    EXPECT_TRUE(credits->LineShown(0)) << "line 0 from the spawn";
    EXPECT_FALSE(credits->LineShown(1));
    std::vector<int32> firstShown(4, -1);
    firstShown[0] = 0;
    for (int32 tick = 1; tick <= 400; tick++) {
        credits->Tick();
        for (int32 line = 1; line < 4; line++) {
            if (firstShown[line] < 0 && credits->LineShown(line)) firstShown[line] = tick;
        }
    }
    EXPECT_EQ(firstShown, (std::vector<int32>{0, 56, 112, 168}));
    EXPECT_EQ(credits->m_scroll, 100.0f);
    // Line 0 leaves once its y is below -20: scroll past 260, tick 1041.
    for (int32 tick = 401; tick <= 1040; tick++) credits->Tick();
    // After 1040 ticks the scroll is exactly 260 and y exactly -20, which still counts as shown;
    // the next tick gives -20.25. Quarter steps add up without rounding, so the boundary is exact.
    EXPECT_TRUE(credits->LineShown(0));
    credits->Tick();
    EXPECT_FALSE(credits->LineShown(0));
    EXPECT_FALSE(credits->IsStale()) << "the credits never end by themselves";
}

class RadialDebugTest : public GameObjectListTest {
protected:
    // Saves the global seed and starts from the fixed one, since the expected colours hold only
    // for the first spheres after that start.
    RadialDebugTest() : m_seed(std::exchange(qelDebugColorSeed, DEBUG_COLOR_SEED_START)) {}
    ~RadialDebugTest() override {
        // The command flips the toggle, so it runs only while the spheres are on; otherwise it
        // would switch them on for later tests.
        if (qelRadialDebugObject::Shown()) Cmd_ExecuteString("debugdamageradius", 0);
        qelDebugColorSeed = m_seed;
    }
    uint32 m_seed;
};

// 104681 is 0x0198E9 and twice it 0x0331D2: the bytes give the colours.
TEST_F(RadialDebugTest, RadialDamageShowsASphereWhileTheToggleIsOn) {
    auto* target = new TestGameObject;
    auto* instigator = new TestGameObject;
    instigator->vOrigin = qelVec3(10, 20, 30);
    actionArgs_t args;
    args.v[0] = 512.0f;
    // Counted after both objects exist, so only a sphere could change the length.
    const int32 before = ListLength();
    qelActionEvent::Action_RadialDamage(target, instigator, qelVec3(0, 0, 0), args);
    EXPECT_EQ(ListLength(), before) << "off: no sphere";

    Cmd_ExecuteString("debugdamageradius", 0);
    ASSERT_TRUE(qelRadialDebugObject::Shown());
    qelActionEvent::Action_RadialDamage(target, instigator, qelVec3(0, 0, 0), args);
    qelActionEvent::Action_RadialDamage(target, instigator, qelVec3(0, 0, 0), args);
    std::vector<qelRadialDebugObject*> spheres;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (object->IsKindOf(qelRadialDebugObject::s_runtimeClass)) spheres.push_back(static_cast<qelRadialDebugObject*>(object));
    }
    ASSERT_EQ(spheres.size(), 2u);
    const qelColor4b first = spheres[0]->m_color;
    const qelColor4b second = spheres[1]->m_color;
    // Red is the lowest byte: 0xE9 is 233, 0x98 is 152 and 0x01 is 1. The second value gives 0xD2,
    // 0x31 and 0x03 in the same way.
    EXPECT_EQ(std::vector<int>({first.r, first.g, first.b, first.a}), std::vector<int>({233, 152, 1, 255}));
    EXPECT_EQ(std::vector<int>({second.r, second.g, second.b, second.a}), std::vector<int>({210, 49, 3, 255}));
    // 512 * 10.24 / 256 is 20.48.
    EXPECT_FLOAT_EQ(spheres[0]->m_radius, 512.0f * 10.24f / 256.0f);
    // The sphere stands at the instigator's origin, not at the zero vector passed in.
    EXPECT_EQ(spheres[0]->vOrigin.x, 10.0f);
    EXPECT_EQ(spheres[0]->vOrigin.z, 30.0f);

    // Off again: the shown spheres stay.
    Cmd_ExecuteString("debugdamageradius", 0);
    EXPECT_FALSE(spheres[0]->IsStale());
    EXPECT_EQ(qelRadialDebugObject::PlaceIfShown(qelVec3(0, 0, 0), 1.0f), nullptr);
}

TEST_F(RadialDebugTest, ASphereIsRemovedOnTheTickItsClockReachesTwoSeconds) {
    // Sixtieths of a second summed in single precision.
    float clock = 0.0f;
    // Counted with the same float steps and not taken as 2 * 60 = 120: after 120 additions the
    // rounded sum is still below 2, so one more is needed.
    int32 expected = 0;
    while (clock < 2.0f) {
        clock += 1.0f / 60.0f;
        expected++;
    }
    EXPECT_EQ(expected, 121);

    Cmd_ExecuteString("debugdamageradius", 0);
    qelRadialDebugObject* sphere = qelRadialDebugObject::PlaceIfShown(qelVec3(0, 0, 0), 64.0f);
    ASSERT_NE(sphere, nullptr);
    int32 ticks = 0;
    // The cap turns a sphere that never goes stale into a failed comparison instead of an endless
    // loop.
    while (!sphere->IsStale() && ticks < 1000) {
        sphere->Tick();
        ticks++;
    }
    EXPECT_EQ(ticks, 121);
}

}  // namespace creditsTest
