// The enemy AI's developer view: the two commands only in the play loop,
// the page that wraps, the selection a release drops, and the drawing
// (recorded) of the selected enemy in play and of a selected enemy in the
// editor.

#include <string>
#include <vector>

#include "ai/enemyAITestSupport.h"
#include "game/ai/enemyAIDebug.h"
#include "game/player/player.h"
#include "game/player/puppet.h"

using namespace aitest;

namespace enemyAIDebugTest {

// One record serves all five kinds of call, and fields a kind does not use keep their defaults.
// The recorder fills it by position, so the order of the members must match its braced lists.
struct Draw {
    std::string kind;  // "line", "circle", "label", "text", "skip"
    std::string text;
    std::string value;
    float width = 0.0f;
    float radius = 0.0f;
    qelColor4b color{0, 0, 0, 0};
    qelVec3 a, b;
};

bool SameColor(const qelColor4b& c, uint8 r, uint8 g, uint8 b, uint8 a) {
    return c.r == r && c.g == g && c.b == b && c.a == a;
}

// Stands in for the real drawing interface and appends one record per call, so an index into draws
// is the order of drawing, which the tests count from the front or from the back.
class Recorder final : public qelAIDebugDraw {
public:
    void Line(const qelVec3& start, const qelVec3& end, float width, const qelColor4b& color) override {
        draws.push_back({"line", "", "", width, 0.0f, color, start, end});
    }
    void Circle(const qelVec3& center, float radius, const qelColor4b& color) override {
        // A circle has one point, so the centre fills both a and b; labels do the same with their
        // position.
        draws.push_back({"circle", "", "", 0.0f, radius, color, center, center});
    }
    void Label(const qelVec3& position, const char* text, const qelColor4b& color) override {
        draws.push_back({"label", text, "", 0.0f, 0.0f, color, position, position});
    }
    void Text(const char* title, const char* value) override { draws.push_back({"text", title, value}); }
    void Skip() override { draws.push_back({"skip"}); }
    std::vector<Draw> draws;
};

class EnemyAIDebugTest : public EnemyAITest {
protected:
    void SetUp() override {
        StartWithAnims({1});
        // The drawing interface is a global pointer. The old one is kept and put back in TearDown,
        // because m_recorder dies with the fixture.
        m_saved = g_pAIDebugDraw;
        g_pAIDebugDraw = &m_recorder;
    }
    void TearDown() override {
        // Selection and page outlive a test, so both are taken back here. The page moves through
        // its command, which acts only in the play loop: the game state must therefore be reset
        // after the loop, and a test that leaves another page has to end in GS_LEVEL, or the loop
        // would not finish.
        qelEnemyAIDebug::Select(nullptr);
        while (qelEnemyAIDebug::Page() != 0) qelEnemyAIDebug::Cmd_DebugAINextPage();
        g_pAIDebugDraw = m_saved;
        m_game->m_gameState = 0;
        EnemyAITest::TearDown();
    }
    // Returns the value of the page line, or "none" if the draw shows no such line. It clears the
    // recorder first and leaves the new records in it, so a test can also call it just to get one
    // fresh drawing of m_enemy.
    std::string PageShown() {
        m_recorder.draws.clear();
        AI(m_enemy)->DrawDebug(nullptr);
        for (const Draw& d : m_recorder.draws) {
            if (d.kind == "text" && d.text == "AI Page:") return d.value;
        }
        return "none";
    }
    Recorder m_recorder;
    qelAIDebugDraw* m_saved = nullptr;
    qelActor* m_enemy = nullptr;
};

TEST_F(EnemyAIDebugTest, TheCommandsActOnlyInThePlayLoopAndThePageWraps) {
    m_enemy = MakeEnemy({{"groundBehavior", "1"}}, true);
    qelEnemyAIDebug::Select(m_enemy);
    m_game->m_gameState = GAMESTATE_EDITOR;
    qelEnemyAIDebug::Cmd_DebugAINextPage();
    qelEnemyAIDebug::Cmd_DebugAI();
    EXPECT_EQ(qelEnemyAIDebug::Page(), 0);
    EXPECT_EQ(qelEnemyAIDebug::Selection(), m_enemy) << "outside the play loop nothing changes";

    m_game->m_gameState = GS_LEVEL;
    // Five reads and five steps: pages 0 to 3, then 0 again. The loop ends on page 1, and TearDown
    // steps on to 0.
    const char* shown[] = {"0/4", "1/4", "2/4", "3/4", "0/4"};
    for (const char* page : shown) {
        EXPECT_EQ(PageShown(), page);
        qelEnemyAIDebug::Cmd_DebugAINextPage();
    }

    // Aimed at nothing that is an enemy: the old selection goes, none comes.
    auto* puppet = new qelPuppet;
    puppet->AddComponent(&qelWorldComponent::s_runtimeClass);
    m_game->GetPlayer(0)->m_puppet = puppet;
    qelEnemyAIDebug::Cmd_DebugAI();
    EXPECT_EQ(qelEnemyAIDebug::Selection(), nullptr);
    // The player must not keep pointing at the puppet made for this test.
    m_game->GetPlayer(0)->m_puppet = nullptr;

    // The release of the selected owner's component drops the selection;
    // another's does not.
    qelActor* other = MakeEnemy({{"groundBehavior", "1"}}, true);
    qelEnemyAIDebug::Select(m_enemy);
    AI(other)->Release();
    EXPECT_EQ(qelEnemyAIDebug::Selection(), m_enemy);
    AI(m_enemy)->Release();
    EXPECT_EQ(qelEnemyAIDebug::Selection(), nullptr);
}

TEST_F(EnemyAIDebugTest, TheSelectedEnemyDrawsItsMarkerPageAndLines) {
    m_enemy = MakeEnemy({{"groundBehavior", "1"}}, true);
    qelEnemyAIComponent* ai = AI(m_enemy);
    m_game->m_gameState = GS_LEVEL;
    ai->DrawDebug(nullptr);
    EXPECT_TRUE(m_recorder.draws.empty()) << "not selected";
    qelEnemyAIDebug::Select(m_enemy);
    // Two steps from page 0 lead to page 2, which holds the rows read below.
    for (int32 i = 0; i < 2; i++) qelEnemyAIDebug::Cmd_DebugAINextPage();
    ai->m_eAction = EAIA_HOVER;
    // 9 is past the last behavior name, so the view has to show an empty value and not read beyond
    // its names.
    ai->m_eBehaviorTypes[EAIB_AIR] = 9;
    ai->m_fPathYaw = 0.0f;
    PageShown();
    const std::vector<Draw>& d = m_recorder.draws;
    ASSERT_GE(d.size(), 8u);
    EXPECT_EQ(d[0].kind, "line");
    EXPECT_EQ(d[0].width, 16.0f);
    EXPECT_TRUE(SameColor(d[0].color, 255, 0, 255, 255));
    EXPECT_FLOAT_EQ(d[0].b.z - d[0].a.z, 100.0f);
    std::vector<std::pair<std::string, std::string>> texts;
    for (const Draw& draw : d) {
        if (draw.kind == "text") texts.push_back({draw.text, draw.value});
    }
    // Returns "absent" for a title that was not drawn, which keeps it apart from the empty string
    // expected for a value without a name. Titles must match with their trailing blanks.
    const auto valueOf = [&texts](const std::string& title) {
        for (const auto& t : texts) {
            if (t.first == title) return t.second;
        }
        return std::string("absent");
    };
    EXPECT_EQ(valueOf("m_eAction          "), "") << "action 7 has no name";
    EXPECT_EQ(valueOf("m_eBehaviorTypes[EAIB_AIR]          "), "") << "nor any past the last";
    EXPECT_EQ(valueOf("m_eBehaviorTypes[EAIB_NORMAL]          "), "Attack");
    EXPECT_EQ(valueOf("m_eBehavior          "), "Normal");
    EXPECT_EQ(valueOf("m_fPathYaw          "), "0.000000");
    // The last five lines: sight, path, leash, investigate, next point; then the path yaw.
    const struct {
        float width;
        uint8 r, g, b;
    } lines[] = {{16, 0, 255, 0}, {16, 255, 255, 0}, {8, 0, 255, 255}, {8, 255, 0, 0}, {4, 0, 0, 255}, {4, 255, 255, 255}};
    ASSERT_GE(d.size(), 6u);
    // Counted from the end, so the number of rows the page draws before these six does not matter.
    for (int32 i = 0; i < 6; i++) {
        const Draw& line = d[d.size() - 6 + static_cast<size_t>(i)];
        EXPECT_EQ(line.kind, "line") << i;
        EXPECT_EQ(line.width, lines[i].width) << i;
        EXPECT_TRUE(SameColor(line.color, lines[i].r, lines[i].g, lines[i].b, 255)) << i;
    }
    const Draw& yawLine = d.back();
    // Yaw 0 gives the direction (0, -1), drawn 200 long, so y falls by 200.
    EXPECT_NEAR(yawLine.b.y - yawLine.a.y, -200.0f, 1e-3f) << "toward (sin y, -cos y)";
}

TEST_F(EnemyAIDebugTest, InTheEditorASelectedEnemyDrawsOnlyItsRadiiLabelsAndPathLine) {
    m_enemy = MakeEnemy({{"groundBehavior", "1"}, {"pathTID", "12"}, {"leashRadius", "300"},
                         {"attackCombatRadius", "60"}, {"attackWeaponRadius", "900"}});
    auto* marker = new qelActor;
    marker->TID = 12;
    marker->vOrigin = m_enemy->vOrigin + qelVec3(100.0f, 0.0f, 0.0f);
    m_game->m_gameState = GAMESTATE_EDITOR;
    // This selection does not count in the editor: it is AF_EDITORSELECTED on the actor that makes
    // the view draw.
    qelEnemyAIDebug::Select(m_enemy);
    AI(m_enemy)->DrawDebug(nullptr);
    EXPECT_TRUE(m_recorder.draws.empty()) << "not selected in the editor";
    m_enemy->Flags |= AF_EDITORSELECTED;
    AI(m_enemy)->DrawDebug(nullptr);
    const std::vector<Draw>& d = m_recorder.draws;
    // One line and one label for the path, then a label and a circle for each of six radii: label
    // i is at 2 + 2i with its circle right after it, up to index 13. A radius of 0 is drawn too.
    ASSERT_EQ(d.size(), 2u + 12u);
    EXPECT_EQ(d[0].kind, "line");
    EXPECT_EQ(d[0].b, marker->vOrigin);
    EXPECT_TRUE(SameColor(d[0].color, 0, 255, 0, 255));
    EXPECT_EQ(d[1].text, "Path");
    // Half of the 100 between enemy and marker.
    EXPECT_EQ(d[1].a, m_enemy->vOrigin + qelVec3(50.0f, 0.0f, 0.0f));
    EXPECT_TRUE(SameColor(d[1].color, 0, 255, 255, 255));
    const struct {
        const char* label;
        float radius;
        uint8 r, g, b;
    } radii[] = {{"Leash", 300, 128, 255, 128}, {"Combat", 60, 255, 0, 0},     {"Leap", 0, 255, 255, 0},
                 {"Dart", 0, 255, 0, 255},      {"Projectile", 0, 0, 255, 255}, {"Weapon", 900, 255, 255, 255}};
    for (int32 i = 0; i < 6; i++) {
        const Draw& label = d[2 + 2 * static_cast<size_t>(i)];
        const Draw& circle = d[3 + 2 * static_cast<size_t>(i)];
        EXPECT_EQ(label.text, radii[i].label);
        EXPECT_EQ(label.a, m_enemy->vOrigin + qelVec3(0.0f, 0.0f, radii[i].radius)) << radii[i].label;
        EXPECT_EQ(circle.radius, radii[i].radius) << radii[i].label;
        EXPECT_TRUE(SameColor(circle.color, radii[i].r, radii[i].g, radii[i].b, 255)) << radii[i].label;
        EXPECT_TRUE(SameColor(label.color, radii[i].r, radii[i].g, radii[i].b, 255)) << radii[i].label;
    }
}

}  // namespace enemyAIDebugTest
