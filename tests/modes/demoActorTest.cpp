// The demo counter from the game's own data: its definition, "scripts/main.txt"
// and the script class it includes, spawned through the actor factory,
// triggered, saved and loaded.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/actors/actorFactory.h"
#include "modes/modesTestSupport.h"

using namespace modestest;

namespace demoActorTest {

// Takes one scripted actor through its whole life. The script and definition files are read from
// disk into a mounted package, the script manager builds them, the factory spawns the actor, and
// triggers and ticks move it between its two modes. The order counts: the package is in place
// before Init, and the definitions are loaded before Spawn. A save and load must then bring back
// the count of three.
constexpr int32 DEMO_COUNTER_TYPE = 1005;

// A missing file is a non-fatal failure that names it; the text is then empty and still goes into
// the package.
std::string DataFile(const std::string& name) {
    std::ifstream in(std::string(QEL_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ModesTest, TheDemoCounterKeepsItsTriggerCountThroughASave) {
    m_pPackage = std::make_unique<MountedPackage>(MountedPackage::FileList{
        {"scripts/main.txt", DataFile("scripts/main.txt")},
        {"scripts/demoCounter.txt", DataFile("scripts/demoCounter.txt")},
        {"scripts/netEcho.txt", DataFile("scripts/netEcho.txt")},
        {"scripts/networkGameRemover.txt", DataFile("scripts/networkGameRemover.txt")},
        {"scripts/weapons.txt", DataFile("scripts/weapons.txt")},
        {"defs/actors/props.txt", DataFile("defs/actors/props.txt")},
    });
    m_system.Forget();
    g_pScriptManager->Init();
    // A compiler message reads "section (row, column) : text".
    EXPECT_EQ(m_system.All().find(") : "), std::string::npos) << m_system.All();
    EXPECT_TRUE(m_system.Warnings().empty());
    g_pActorFactory->LoadDefinitions();
    qelActor* actor = g_pActorFactory->Spawn(DEMO_COUNTER_TYPE, qelVec3(), 0.0f, 0.0f, 0.0f, true, -1);
    ASSERT_NE(actor, nullptr);
    ASSERT_NE(Script(actor)->ScriptObject(), nullptr);
    actor->Tick();
    EXPECT_EQ(Modes(actor)->Mode(), 0) << "the first tick enters the idle mode";
    for (int32 i = 0; i < 3; i++) actor->Trigger(actor);
    EXPECT_EQ(Modes(actor)->Mode(), 1) << "alerted";
    // At 60 ticks to the second, 61 ticks run just past the alert.
    Ticks(actor, 61);
    EXPECT_EQ(Modes(actor)->Mode(), 0) << "idle again after one second of alert";

    SaveAndLoad();
    // The load is followed by a fresh lookup; the pointer from before it is not used again.
    qelActor* restored = ListedActor(0);
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(Script(restored), nullptr);
    const int32 count = CallInt(Script(restored), "int TriggerCount(void)");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Modes(restored)->TableName(), "demoCounter");
    EXPECT_EQ(Modes(restored)->ModeCount(), 2);
    std::filesystem::create_directories("test-output");
    std::ofstream("test-output/demo_actor_count.txt") << count << "\n";
}

}  // namespace demoActorTest
