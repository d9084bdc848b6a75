// The enemy AI's actor effects as the game's data defines them: the nuked
// body flares and burns out where it lies; a spawned corpse fades out over
// two seconds and goes.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game/actorTestSupport.h"
#include "text/textTestUtil.h"

namespace enemyEffectsTest {

std::string DataFile(const char* name) {
    std::ifstream in(std::string(QEL_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class EnemyEffectsTest : public GameObjectListTest {
protected:
    void SetUp() override {
        GameObjectListTest::SetUp();
        const std::string effects = DataFile("actorfx/enemies.qafx");
        ASSERT_FALSE(effects.empty());
        m_package = std::make_unique<MountedPackage>(MountedPackage::FileList{{"actorfx/enemies.qafx", effects}});
        g_pActorFxManager->LoadAll();
        m_actor = new qelActor;
    }
    void TearDown() override {
        g_pActorFxManager->Clear();
        m_package.reset();
        GameObjectListTest::TearDown();
    }
    void Run(int32 ticks) {
        for (int32 i = 0; i < ticks && !m_actor->IsStale(); i++) m_actor->fxState.Run(*m_actor);
    }

    std::unique_ptr<MountedPackage> m_package;
    qelActor* m_actor = nullptr;
};

// A fade of 30 is 120 ticks: half-way at 60, gone once it is over.
TEST_F(EnemyEffectsTest, ASpawnedCorpseFadesOutOverTwoSecondsAndGoes) {
    m_actor->RunFxEvent("_eventSpawnAIDeadFade");
    ASSERT_TRUE(m_actor->fxState.running);
    const float start = m_actor->fxState.opacity;
    Run(1 + 60);
    EXPECT_NEAR(m_actor->fxState.opacity, start / 2.0f, start * 0.02f);
    EXPECT_FALSE(m_actor->IsStale());
    Run(60);
    EXPECT_TRUE(m_actor->IsStale()) << "removed at the end of the fade";
}

// White-hot at once, swelling a little, then dark and faded, and left in
// place within the ten seconds after which the enemy's death think removes it.
TEST_F(EnemyEffectsTest, ANukedBodyFlaresThenBurnsOutWithoutGoing) {
    m_actor->RunFxEvent("_eventSpawnAINuked");
    Run(1);
    const qelActorFxState& fx = m_actor->fxState;
    EXPECT_EQ(fx.colorWeight, 1.0f);
    EXPECT_GT(fx.color.x, 200.0f) << "bright";
    Run(15);
    EXPECT_GT(fx.effectScale.x, 1.05f) << "swollen";
    Run(600 - 16);  // ten seconds in all
    EXPECT_FALSE(fx.running);
    EXPECT_EQ(fx.opacity, 0.0f);
    EXPECT_LT(fx.color.x, 64.0f) << "burnt out";
    EXPECT_FALSE(m_actor->IsStale());
}

}  // namespace enemyEffectsTest