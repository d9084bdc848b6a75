// "SpawnShake" from a script: shake, origin, radius and mode reach a new
// emitter in that order.

#include <gtest/gtest.h>

#include "game/screenShake/screenShake.h"
#include "scriptValueSupport.h"
#include "support/standInGame.h"

namespace scriptScreenShakeTest {

// Runs a script that spawns two shakes and reads the emitters back from the end of the game object
// list. Clean-up has an order: the game objects are removed first, then the emitter pool is
// emptied, and only then does the base fixture shut down.
class ScriptScreenShake : public ScriptTest {
protected:
    void SetUp() override { StartWith({{"scripts/main.txt", COUNTING_MAIN}}); }
    void TearDown() override {
        m_game->RemoveAllGameObjects();
        qelScreenShakeEmitter::EmptyPool();
        ScriptTest::TearDown();
    }
    ScopedGame<> m_game;
};

TEST_F(ScriptScreenShake, SpawnShakeStartsAnEmitterWithItsArgumentsInOrder) {
    const char* code =
        "void run() {\n"
        "  SpawnShake(qVec3(10, 20, 30), qVec3(7, 8, 9), 512.0f, false);\n"
        "  SpawnShake(qVec3(0, 0, 40), qVec3(4, 5, 6), 8.0f, true);\n"
        "}\n";
    // List() is the ring's head, so its prev is the last object, or the head itself when the list
    // is empty. In both cases the first new object becomes before->next.
    qelGameObjectNode* const before = qelGameObject::List().prev;
    ASSERT_EQ(RunScript(code).result, AngelScript::asEXECUTION_FINISHED) << m_system.All();
    ASSERT_NE(before->next, &qelGameObject::List());
    ASSERT_TRUE(before->next->owner->IsKindOf(qelScreenShakeEmitter::s_runtimeClass));
    auto* first = static_cast<qelScreenShakeEmitter*>(before->next->owner);
    // The amplitude is scaled on the way in: (10, 20, 30) becomes (1, 2, 3). Origin and radius
    // arrive unchanged.
    EXPECT_EQ(first->m_amplitude, qelVec3(1, 2, 3)) << "a tenth of the shake";
    EXPECT_EQ(first->vOrigin, qelVec3(7, 8, 9));
    EXPECT_EQ(first->m_radius, 512.0f);
    EXPECT_FALSE(first->m_bSine);
    // The second emitter must follow the first in the list; reaching the head here would mean that
    // only one was added.
    ASSERT_NE(first->m_node.next, &qelGameObject::List());
    auto* second = static_cast<qelScreenShakeEmitter*>(first->m_node.next->owner);
    EXPECT_EQ(second->m_amplitude, qelVec3(0, 0, 4));
    EXPECT_EQ(second->vOrigin, qelVec3(4, 5, 6));
    EXPECT_EQ(second->m_radius, 8.0f);
    EXPECT_TRUE(second->m_bSine);
}

}  // namespace scriptScreenShakeTest
