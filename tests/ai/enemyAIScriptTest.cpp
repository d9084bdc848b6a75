// Scripts and the enemy AI: the twelve rows of "qEnemyAIComponent" called on
// an enemy's component, a record a script makes ("qAITargetInfo") holding
// no target, the enumerations, and turns a script asks for with values no
// turn can use.

#include <cmath>

#include "ai/enemyAITestSupport.h"

using namespace aitest;
using namespace AngelScript;

namespace enemyAIScriptTest {

// Runs script functions against a live enemy and compares what they leave behind with the enemy's
// C++ state. The fixture compiles the script, stores one enemy in its global handle, and each test
// then calls a function by declaration. Results come back through script globals, read by name
// after the call. Globals checked for a set value start at a different one, such as 99 for the
// flags, so a call that writes nothing fails. The script refreshes the targets before it copies
// their distances, so those copies show the refreshed records.
constexpr const char* MAIN = R"(
qActor @kept;
float sightDist = -1;
float pathDist = -1;
uint common = 99;
bool hasOverride = true;
float avoid = -9;
bool ownerMatches = false;
int madeType = -1;
float madeDist = -1;
bool madeNoTarget = false;
int enums = 0;
void main(void) { }
void useAll(qEnemyAIComponent @ai) {
    ai.Toggle(true);
    ownerMatches = ai.Owner() is kept;
    ai.GetTargetInfo(false, true);
    ai.Turn(0.2617994, 2.0);
    ai.GetMovementInfo();
    ai.SetNoUpdateTarget(false, false);
    common = ai.CommonFlags();
    ai.SpawnFlags() = ai.SpawnFlags() | EAIGF_ENTERCROUCH;
    hasOverride = ai.HasOverrideTarget();
    avoid = ai.GetAvoidanceAngle(kept.Origin(), 4.0);
    pathDist = ai.PathTarget().m_fDist;
    sightDist = ai.SightTarget().m_fDist;
}
void run(void) { useAll(kept.EnemyAIComponent()); }
void made(void) {
    qAITargetInfo info;
    madeType = info.m_eType;
    madeDist = info.m_fDist;
    info.SetTarget(kept);
    info.Reset();
    madeNoTarget = info.Target() is null;
    enums = EAITT_COVER + EAIGF_STUN_LOCKED + EAIGF_ENTERCROUCH;
}
void copySight(void) { qAITargetInfo copy = kept.EnemyAIComponent().SightTarget(); copy.Reset(); }
void holdSame(void) { qEnemyAIComponent @ai = kept.EnemyAIComponent(); ai.SightTarget().SetTarget(ai.SightTarget().Target()); }
void turnHuge(void) { kept.EnemyAIComponent().Turn(1e30, 1e30); }
)";

class EnemyAIScriptTest : public EnemyAITest {
protected:
    // The script must be built before its global can be found, and the enemy must be in that
    // global before a test calls anything, because every function but made's record checks goes
    // through it.
    void SetUp() override {
        StartWith({{"scripts/main.txt", MAIN}, {AI_ANIMS, modestest::AnimFile({1, 2010})}});
        m_enemy = MakeEnemy({{"groundBehavior", "1"}, {"commonFlags", "4097"}}, true);
        *Global<qelActor*>("kept") = m_enemy;
    }
    // T must match the variable's script type, since the address is cast unchecked: uint32 for a
    // uint, and qelActor* for a handle, whose address is that of the pointer itself. Writing
    // through the result changes what the script sees.
    template <typename T>
    static T* Global(const char* name) {
        asIScriptModule* module = g_scriptManagerLocal.m_pModule;
        const int index = module->GetGlobalVarIndexByName(name);
        EXPECT_GE(index, 0) << name;
        return static_cast<T*>(module->GetAddressOfGlobalVar(static_cast<asUINT>(index)));
    }
    // Each call gets its own context, released before returning. Results survive because the
    // globals belong to the module, not the context.
    static int Call(const char* declaration) {
        asIScriptContext* context = g_scriptManagerLocal.m_pEngine->CreateContext();
        context->Prepare(g_scriptManagerLocal.m_pModule->GetFunctionByDecl(declaration));
        const int result = context->Execute();
        context->Release();
        return result;
    }
    qelActor* m_enemy = nullptr;
};

TEST_F(EnemyAIScriptTest, AScriptCallsTheTwelveRowsOnTheFiguresComponent) {
    qelEnemyAIComponent* ai = AI(m_enemy);
    ai->m_targetInfo.cSight.m_fDist = 5.0f;  // refreshed by the script's GetTargetInfo
    // A non-zero start, so that the 0 read back can only come from the reset.
    ai->m_targetInfo.cPath.m_fDist = 33.0f;
    const float yaw = m_enemy->yaw;
    ASSERT_EQ(Call("void run()"), asEXECUTION_FINISHED) << m_system.All();
    EXPECT_TRUE(*Global<bool>("ownerMatches"));
    EXPECT_EQ(*Global<uint32>("common"), 4097u);
    EXPECT_FALSE(*Global<bool>("hasOverride"));
    EXPECT_EQ(*Global<float>("pathDist"), 0.0f) << "GetTargetInfo(false, true) resets the path record it does not keep";
    EXPECT_EQ(*Global<float>("sightDist"), ai->m_targetInfo.cSight.m_fDist);
    EXPECT_EQ(ai->m_targetInfo.cSight.m_eType, EAITT_LEASH) << "refreshed: nothing in sight";
    EXPECT_TRUE(ai->m_dwSpawnFlags & EAIGF_ENTERCROUCH) << "SpawnFlags is the component's own word";
    // The expected step is a quarter of the angle passed: 0.2617994 / 4 = 0.06544985.
    EXPECT_NEAR(m_enemy->yaw, yaw + 0.06544985f, 1e-6f);
    // The script steers toward the enemy's own origin, which gives no direction, so only a finite
    // answer is required.
    EXPECT_TRUE(std::isfinite(*Global<float>("avoid")));
}

TEST_F(EnemyAIScriptTest, AScriptsRecordHoldsNoTargetAndItsCopiesLeaveTheEnemysAlone) {
    ASSERT_EQ(Call("void made()"), asEXECUTION_FINISHED) << m_system.All();
    EXPECT_EQ(*Global<int>("madeType"), EAITT_LEASH);
    EXPECT_EQ(*Global<float>("madeDist"), 0.0f);
    EXPECT_TRUE(*Global<bool>("madeNoTarget"));
    // The sum is 73735.
    EXPECT_EQ(*Global<int>("enums"), 7 + 65536 + 8192);

    auto* seen = new qelActor;
    m_enemy->target = seen;
    // Counted after the assignment, so the enemy's own reference is included and both script calls
    // must leave the count balanced.
    const int32 held = seen->refCount;
    ASSERT_EQ(Call("void holdSame()"), asEXECUTION_FINISHED) << m_system.All();
    EXPECT_EQ(seen->refCount, held) << "the held target set again";
    ASSERT_EQ(Call("void copySight()"), asEXECUTION_FINISHED) << m_system.All();
    EXPECT_EQ(m_enemy->target.Get(), seen) << "a copy's Reset leaves the enemy's target";
    EXPECT_EQ(seen->refCount, held);
}

// A turn by a huge or non-finite amount leaves the yaw in [-pi, pi] (and
// finishes).
TEST_F(EnemyAIScriptTest, TurnsWithUnusableValuesKeepTheYawInRange) {
    m_enemy->yaw = 1.0f;
    // Each bad value is tried in both parameters, and the yaw must stay exactly as it was.
    for (float bad : {INFINITY, -INFINITY, NAN}) {
        AI(m_enemy)->Turn(0.2617994f, bad);
        AI(m_enemy)->Turn(bad, 0.5f);
        EXPECT_EQ(m_enemy->yaw, 1.0f) << bad;
    }
    // 1e30 is finite, so the yaw may change here and only its range is checked.
    ASSERT_EQ(Call("void turnHuge()"), asEXECUTION_FINISHED) << m_system.All();
    EXPECT_TRUE(std::isfinite(m_enemy->yaw));
    EXPECT_LE(std::fabs(m_enemy->yaw), 3.1415927f);
}

}  // namespace enemyAIScriptTest
