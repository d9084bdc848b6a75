// A level made by the map tool, played: a puppet walks into the region
// tagged 5, the placed link fires the scripted target, and an actor playing
// an animation made by the animation tool hurts its neighbour with the
// explosion its frame action names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/components/eventLinkComponent.h"
#include "game/player/puppet.h"
#include "script/scriptManagerLocal.h"
#include "skinned/skinnedTestSupport.h"
#include "support/scopedCvar.h"
#include "core/parser.h"
#include "world/worldComponentSupport.h"

namespace eventLinkPlayTest {

constexpr const char* LEVEL_FILE = "levels/gate.map";

// A hall (regions 0 and 1) and beside it a gate (regions 2 and 3) tagged 5;
// the target (TID 12) runs the script class "Target"; the link fires when a
// puppet enters the gate.
constexpr const char* LEVEL = R"(
point a 0 0 0
point b 200 0 0
point c 200 200 0
point d 0 200 0
point e 400 0 0
point f 400 200 0
regionset hall {
}
regionset gate {
    "Tag ID" 5
}
rectangle hall a b c d
rectangle gate b e f c
actor 100 {
    origin 150 150 0
    tid 12
    component "qelScriptComponent" { scriptClass "Target" }
}
actor 100 {
    origin 150 50 0
    component "qelEventLinkComponent" {
        triggerFlags "-2147483647"
        sourceTID "5"
        targetTID "12"
        triggerType "7"
    }
}
)";

constexpr const char* SCRIPT = R"(
qStr g_log;
class Target : ScriptObject
{
    Target(qActor@ actor) {}
    void OnTrigger(qActor@ other, const int message) { g_log += "OnTrigger"; g_log += (other is null ? " alone" : " by someone"); }
}
void main(void) {}
)";

// Three nodes, ten frames at 15 per second; frame 2 explodes with size 100
// and damage 512 at the actor's origin.
constexpr const char* ANIMATION = "nodes 3\nanim 0 10 15\naction 2 17 0 0 0 100 512\n";

int RunTool(const char* tool, const TempDir& dir, const std::string& description, const std::string& output,
            const std::string& data = "") {
    dir.Write("input.txt", description);
    // The game's data folders hold the actor definitions the map tool checks types against.
    const std::string command = std::string(tool) + " " + dir.File("input.txt") + " " + output + " " + data + " > " +
                                dir.File("notes.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << dir.Read("notes.txt");
    return status;
}

class GateLevel : public skinnedtest::SkinnedTestOver<leveltest::LevelTest> {
protected:
    void SetUp() override {
        SkinnedTestOver::SetUp();
        std::filesystem::create_directories(m_baseDir.Path() / "levels");
        std::filesystem::create_directories(m_baseDir.Path() / "anims");
        ASSERT_EQ(RunTool(QEL_MAP_TOOL, m_tools, LEVEL, m_baseDir.File(LEVEL_FILE),
                          std::string(QEL_DATA_DIR) + " " + QEL_MADE_DATA_DIR),
                  0);
        ASSERT_EQ(RunTool(QEL_ANIM_TOOL, m_tools, ANIMATION, m_baseDir.File("anims/blast.anim")), 0);
        m_baseDir.Write("scripts/main.txt", SCRIPT);
        g_pScriptManager->Init();
        ASSERT_TRUE(leveltest::World().LoadMap(LEVEL_FILE)) << Messages();
    }
    void TearDown() override {
        m_game->RemoveAllGameObjects();
        g_pScriptManager->Shutdown();
        g_parser.ClearDefines();
        SkinnedTestOver::TearDown();
    }
    static std::string ScriptLog() {
        AngelScript::asIScriptModule* module = g_scriptManagerLocal.m_pModule;
        const int index = module->GetGlobalVarIndexByName("g_log");
        if (index < 0) return "(no g_log)";
        return static_cast<qelStr*>(module->GetAddressOfGlobalVar(static_cast<AngelScript::asUINT>(index)))->c_str();
    }

    TempDir m_tools;
    ScopedCvar m_developer{developer, "1"};
};

TEST_F(GateLevel, APuppetEnteringTheTaggedRegionTriggersTheScriptedTarget) {
    auto* puppet = qelObject::ConstructObject<qelPuppet>();
    puppet->vOrigin = qelVec3(50.0f, 150.0f, 0.0f);
    puppet->Spawn();
    auto* walker = static_cast<qelWorldComponent*>(puppet->AddComponent(&qelWorldComponent::s_runtimeClass));
    walker->SetRegionIndex(1, false);
    // The level's start: components spawn and bind once every actor exists.
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) actor->SpawnComponents();
    m_levelSystem.developerLines.clear();

    int32 gate = -1;
    for (uint32 i = 0; i < leveltest::World().m_regions.Length(); i++) {
        if (leveltest::World().m_regions[i].Tag() == 5 && gate < 0) gate = static_cast<int32>(i);
    }
    ASSERT_GE(gate, 0);
    walker->SetRegionIndex(gate, true);
    EXPECT_EQ(m_levelSystem.developerLines,
              (std::vector<std::string>{"Entered " + std::to_string(gate) + "\n", "Sent message 7 (data: 0) to 12\n"}));
    EXPECT_EQ(ScriptLog(), "OnTrigger by someone");
    qelActor* target = nullptr;
    actors.Reset();
    while (qelActor* actor = actors.GetNext()) {
        if (actor->TID == 12) target = actor;
    }
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->TriggerMessageID, 7);
    EXPECT_EQ(target->TriggerData, 0);
}

// The neighbour (radius 10) stands 7 units away: the explosion's half size
// is 4, its 2 points doubled to 4 fall linearly to 0 at 4 + 10: 2 remain.
TEST_F(GateLevel, AnAnimationFrameActionHurtsTheNeighbour) {
    const std::string mesh = WriteMesh(skinnedtest::ThreeNodes(), "models/three.skinnedmesh");
    qelActor* animated = MakeActor(mesh, "anims/blast.anim", false, qelVec3(50.0f, 100.0f, 0.0f));
    std::vector<qelActor*> owned;
    qelWorldComponent* neighbour = leveltest::AddCylinderActor(owned, qelVec3(57.0f, 100.0f, 0.0f), 10.0f, 50.0f,
                                                               &leveltest::World().m_regions[0]);
    worldtest::EventLog log;
    log.ListenForDamage(*neighbour->GetOwner());
    for (int32 tick = 0; tick < 10 && log.damage.empty(); tick++) GameTick();
    ASSERT_FALSE(log.damage.empty());
    EXPECT_FLOAT_EQ(log.damage[0].hits, 2.0f);
    EXPECT_EQ(log.damage[0].source, animated);
    EXPECT_EQ(log.damage[0].flags, static_cast<uint32>(DF_EXPLOSIVE));
}

}  // namespace eventLinkPlayTest