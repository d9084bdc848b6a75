// Setter rows refuse numbers that are not finite: a write of NaN or an
// infinity through a position, angle, size or speed row ends the script with
// an exception naming the row and leaves the field as it was; a row that
// takes such a value as an argument refuses it before it runs. Map scripts
// show it as their warning and end only that call; on the shared context
// the exception ends the program with its report.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/particles/particle.h"
#include "game/player/puppet.h"
#include "modes/modesTestSupport.h"

using namespace AngelScript;

namespace scriptFiniteWriteTest {

// Made while the script runs: the compiler would refuse such constants.
constexpr const char* VALUES =
    "float inf() { float big = 1e30f; return big * big; }\n"
    "float nan() { return inf() - inf(); }\n";

struct SetterCase {
    const char* row;
    // Statements of a map script; `p` is the puppet, `part` a particle.
    const char* write;
    // The floats the write must leave alone; none for a row whose value is
    // an argument.
    std::function<std::vector<float>(qelPuppet&, qelParticle&)> field;
};

void PrintTo(const SetterCase& c, std::ostream* out) { *out << c.row << ": " << c.write; }

std::vector<float> Floats(const qelVec3& v) { return {v.x, v.y, v.z}; }

qelWorldComponent& World(qelPuppet& p) { return *static_cast<qelWorldComponent*>(p.m_pWorldComponent); }
qelMovementComponent& Body(qelPuppet& p) { return *reinterpret_cast<qelMovementComponent*>(p.m_pMovementComponent); }
qelRenderMeshComponent& Mesh(qelPuppet& p) {
    return *reinterpret_cast<qelRenderMeshComponent*>(p.m_pRenderMeshComponent);
}

std::vector<SetterCase> SetterCases() {
    using P = qelPuppet;
    using Q = qelParticle;
    return {
        {"Origin", "p.Origin() = qVec3(nan(), inf(), -inf());", [](P& p, Q&) { return Floats(p.vOrigin); }},
        {"Origin", "p.Origin().y = nan();", [](P& p, Q&) { return Floats(p.vOrigin); }},
        {"Origin", "p.Origin() *= inf();", [](P& p, Q&) { return Floats(p.vOrigin); }},
        {"Scale", "p.Scale() = qVec3(1, -inf(), 1);", [](P& p, Q&) { return Floats(p.vScale); }},
        {"Yaw", "p.Yaw() = nan();", [](P& p, Q&) { return std::vector<float>{p.yaw}; }},
        {"Pitch", "p.Pitch() += inf();", [](P& p, Q&) { return std::vector<float>{p.pitch}; }},
        {"Roll", "p.Roll() = -inf();", [](P& p, Q&) { return std::vector<float>{p.roll}; }},
        {"Radius", "p.WorldComponent().Radius() = nan();", [](P& p, Q&) { return std::vector<float>{World(p).radius}; }},
        {"WallRadius", "p.WorldComponent().WallRadius() = inf();",
         [](P& p, Q&) { return std::vector<float>{World(p).wallRadius}; }},
        {"TouchRadius", "p.WorldComponent().TouchRadius() *= inf();",
         [](P& p, Q&) { return std::vector<float>{World(p).touchRadius}; }},
        {"Height", "p.WorldComponent().Height() = nan();", [](P& p, Q&) { return std::vector<float>{World(p).height}; }},
        {"HeightOffset", "p.WorldComponent().HeightOffset() = -inf();",
         [](P& p, Q&) { return std::vector<float>{World(p).heightOffset}; }},
        {"DeadHeight", "p.WorldComponent().DeadHeight() = nan();",
         [](P& p, Q&) { return std::vector<float>{World(p).deadHeight}; }},
        {"FloorHeight", "p.WorldComponent().FloorHeight() = inf();",
         [](P& p, Q&) { return std::vector<float>{World(p).floorHeight}; }},
        {"Velocity", "p.MovementComponent().Velocity() = qVec3(0, 0, nan());",
         [](P& p, Q&) { return Floats(Body(p).velocity); }},
        {"Mass", "p.MovementComponent().Mass() = inf();", [](P& p, Q&) { return std::vector<float>{Body(p).mass}; }},
        {"Friction", "p.MovementComponent().Friction() = nan();",
         [](P& p, Q&) { return std::vector<float>{Body(p).friction}; }},
        {"AirFriction", "p.MovementComponent().AirFriction() = nan();",
         [](P& p, Q&) { return std::vector<float>{Body(p).airFriction}; }},
        {"WaterFriction", "p.MovementComponent().WaterFriction() = nan();",
         [](P& p, Q&) { return std::vector<float>{Body(p).waterFriction}; }},
        {"Gravity", "p.MovementComponent().Gravity() = -inf();",
         [](P& p, Q&) { return std::vector<float>{Body(p).gravity}; }},
        {"WaterGravity", "p.MovementComponent().WaterGravity() = inf();",
         [](P& p, Q&) { return std::vector<float>{Body(p).waterGravity}; }},
        {"HeadTrackPos", "p.RenderMeshComponent().HeadTrackPos().x = nan();",
         [](P& p, Q&) { return Floats(Mesh(p).HeadTrackPos()); }},
        {"Velocity", "part.Velocity() = qVec3(inf(), 0, 0);", [](P&, Q& q) { return Floats(q.m_velocity); }},
        {"Direction", "part.Direction().z = nan();", [](P&, Q& q) { return Floats(q.m_direction); }},
        {"Origin", "part.Origin() = qVec3(0, nan(), 0);", [](P&, Q& q) { return Floats(q.vOrigin); }},
        // A write the row never sees again before the script goes on with
        // another row in the same statement.
        {"Origin", "p.Origin().x = nan(); p.WorldComponent().LinkArea();", [](P& p, Q&) { return Floats(p.vOrigin); }},
        {"SetScale", "p.RenderMeshComponent().SetScale(0, qVec3(nan(), 1, 1));", nullptr},
        {"SetRotationOffset", "p.RenderMeshComponent().SetRotationOffset(0, inf(), 0, 0, 1);", nullptr},
        {"SetNearestPosition", "p.WorldComponent().SetNearestPosition(qVec3(nan(), 0, 0));", nullptr},
        {"ChangeSpeed", "p.AnimTrackComponent().ChangeSpeed(inf());", nullptr},
        {"Blend", "p.AnimTrackComponent().Blend(1, nan(), 0, 0);", nullptr},
        {"Set", "p.AnimTrackComponent().Set(1, -inf(), 0);", nullptr},
        {"Spawn", "ActorFactory.Spawn(1, qVec3(0, nan(), 0), 0, 0, 0);", nullptr},
    };
}

// The level script: one map script per case, each noting its number once
// the write went through.
std::string LevelScript(const std::vector<SetterCase>& cases) {
    std::string text = std::string(VALUES) + "qPuppet @p;\nqParticle @part;\n";
    for (size_t i = 0; i < cases.size(); i++) {
        text += "$script " + std::to_string(i + 1) + " { " + cases[i].write + " note(" + std::to_string(i + 1) +
                "); }\n";
    }
    // A finite write goes through.
    text += "$script 100 { p.Origin() = qVec3(4, 5, 6); p.WorldComponent().Radius() = 7; note(100); }\n";
    return text;
}

const std::string MAIN_SCRIPT = std::string(VALUES) +
    "qPuppet @kept;\n"
    "void main(void) { }\n"
    "void writeNaN(void) { kept.Origin().x = nan(); }\n"
    "void passNaN(void) { kept.WorldComponent().SetNearestPosition(qVec3(nan(), 0, 0)); }\n";

// A level script of more than one section.
constexpr const char* SECTIONS_SCRIPT =
    "#include \"levels/values.txt\"\n"
    "qPuppet @p;\n"
    "$script 1 {\n"
    "  p.Origin().y = nan();\n"
    "  note(1);\n"
    "}\n";

class FiniteWriteTest : public modestest::ModesTest {
protected:
    void SetUp() override {
        StartScripts(MAIN_SCRIPT, {{"levels/test.txt", LevelScript(SetterCases())},
                                   {"levels/values.txt", VALUES},
                                   {"levels/sections.txt", SECTIONS_SCRIPT}});
        RegisterNote();
        ASSERT_TRUE(g_pScriptManager->CompileLevelScript("levels/test.txt"));
        m_pPuppet = MakeActor<qelPuppet>({&qelWorldComponent::s_runtimeClass, &qelMovementComponent::s_runtimeClass,
                                          &qelRenderMeshComponent::s_runtimeClass,
                                          &qelAnimTrackComponent::s_runtimeClass});
        m_pPuppet->vOrigin = qelVec3(1.0f, 2.0f, 3.0f);
        m_pPuppet->vScale = qelVec3(1.0f, 1.0f, 1.0f);
        m_pPuppet->yaw = 0.5f;
        m_pParticle = new qelParticle;
        m_pParticle->vOrigin = qelVec3(8.0f, 9.0f, 10.0f);
        m_pParticle->m_velocity = qelVec3(1.0f, 0.0f, 0.0f);
        m_pParticle->m_direction = qelVec3(1.0f, 0.0f, 0.0f);
        SetGlobal(g_scriptManagerLocal.LevelModule(), "p", m_pPuppet);
        SetGlobal(g_scriptManagerLocal.LevelModule(), "part", m_pParticle);
        SetGlobal(g_scriptManagerLocal.m_pModule, "kept", m_pPuppet);
        m_system.Forget();
    }
    void TearDown() override {
        // Freed here: the list walk of the tear-down would ask for the
        // particle manager, which these tests do not start.
        delete m_pParticle;
        ModesTest::TearDown();
    }

    static void SetGlobal(asIScriptModule* module, const char* name, void* object) {
        const int index = module->GetGlobalVarIndexByName(name);
        ASSERT_GE(index, 0) << name;
        *static_cast<void**>(module->GetAddressOfGlobalVar(static_cast<asUINT>(index))) = object;
    }

    bool Noted(int value) const {
        for (int note : Notes()) {
            if (note == value) return true;
        }
        return false;
    }

    qelPuppet* m_pPuppet = nullptr;
    qelParticle* m_pParticle = nullptr;
};

using FiniteWriteDeathTest = FiniteWriteTest;

// As the first failure of a start: the report gives the statement where the
// refused write stopped the script (the library has no exception place).
TEST_F(FiniteWriteTest, AStoppedWriteAsTheFirstFailureNamesWhereItStopped) {
    ASSERT_TRUE(g_pScriptManager->CompileLevelScript("levels/sections.txt"));
    SetGlobal(g_scriptManagerLocal.LevelModule(), "p", m_pPuppet);
    g_pScriptManager->InvokeMapScript(1, m_pPuppet);
    EXPECT_FALSE(Noted(1));
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{"Script exception has occured:\nException: Origin: the value is not a finite "
                                       "number; it was not set\nFunction: mapscript_1_root\nLine: 5\nColumn: 3\n"
                                       "Section: levels/sections.txt\n"});
}

TEST_F(FiniteWriteTest, EachSetterRefusesValuesThatAreNotFinite) {
    const std::vector<SetterCase> cases = SetterCases();
    for (size_t i = 0; i < cases.size(); i++) {
        const SetterCase& c = cases[i];
        SCOPED_TRACE(testing::PrintToString(c));
        const std::vector<float> before = c.field ? c.field(*m_pPuppet, *m_pParticle) : std::vector<float>{};
        m_system.Forget();
        g_pScriptManager->InvokeMapScript(static_cast<int32>(i + 1), m_pPuppet);
        EXPECT_FALSE(Noted(static_cast<int>(i + 1))) << "the script went on after the write";
        const std::string expected = std::string(c.row) + ": the value is not a finite number";
        EXPECT_NE(m_system.All().find(expected), std::string::npos) << m_system.All();
        if (c.field) EXPECT_EQ(c.field(*m_pPuppet, *m_pParticle), before);
    }
}

TEST_F(FiniteWriteTest, FiniteWritesGoThrough) {
    g_pScriptManager->InvokeMapScript(100, m_pPuppet);
    EXPECT_TRUE(Noted(100));
    EXPECT_EQ(Floats(m_pPuppet->vOrigin), Floats(qelVec3(4.0f, 5.0f, 6.0f)));
    EXPECT_EQ(World(*m_pPuppet).radius, 7.0f);
    EXPECT_TRUE(m_system.Warnings().empty()) << m_system.All();
}

TEST_F(FiniteWriteDeathTest, OnTheSharedContextTheExceptionNamesTheRow) {
    EXPECT_EXIT(g_pScriptManager->CallDeclaration("void writeNaN(void)"), testing::ExitedWithCode(1),
                "Exception: Origin: the value is not a finite number");
    EXPECT_EXIT(g_pScriptManager->CallDeclaration("void passNaN(void)"), testing::ExitedWithCode(1),
                "SetNearestPosition: the value is not a finite number");
}

}  // namespace scriptFiniteWriteTest
