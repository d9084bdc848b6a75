// The animation writer qelanim as a program: keys between key poses, its
// refusals naming the line, and the figure the build packs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "animation/animFixtures.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/animation/animManager.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "support/writerTemporaries.h"

namespace animToolTest {

int RunTool(const TempDir& dir, const std::string& description, std::string* errors = nullptr) {
    const std::string input = dir.Write("figure.txt", description);
    const std::string command = std::string(QEL_ANIM_TOOL) + " " + input + " " + dir.File("out.anim") + " 2> " +
                                dir.File("errors.txt");
    const int status = std::system(command.c_str());
    if (errors) *errors = dir.Read("errors.txt");
    return status;
}

TEST(AnimTool, KeysAreInterpolatedBetweenKeyPoses) {
    TempDir dir;
    ASSERT_EQ(RunTool(dir,
                      "nodes 2\n"
                      "rest 1 0 0 5   # the child sits above the root\n"
                      "anim 7 5 10\n"
                      "loop 1\nblend 3 1 -1\n"
                      "move 0 0 0 0 0\nmove 4 0 4 0 0\n"
                      "turn 4 1 0 0 90\n"
                      "yaw 4 90\n"
                      "action 3 11 1 2 3 5 6\n"
                      "anim 7 1 30\n"),
              0);
    animBlock_s block;
    std::string error;
    ASSERT_TRUE(Parse(ReadBytes(dir.File("out.anim")), block, &error)) << error;
    ASSERT_EQ(block.anims.Length(), 2u);
    EXPECT_EQ(block.ids[1], 7) << "ids may repeat";
    const anim_s& anim = block.anims[0];
    EXPECT_EQ(anim.numFrames, 5u);
    EXPECT_EQ(anim.frameRate, 10.0f);
    EXPECT_EQ(anim.loopFrame, 1);
    EXPECT_EQ(anim.blendIn, 3.0f);
    EXPECT_EQ(anim.blendEndSlope, -1.0f);
    // Halfway between the keys of frames 0 and 4.
    EXPECT_FLOAT_EQ(anim.frames[0][2].translation.x, 2.0f);
    EXPECT_FLOAT_EQ(anim.frames[0][4].translation.x, 4.0f) << "node 0's root motion";
    EXPECT_EQ(anim.frames[1][3].translation.z, 5.0f) << "a node without move keys keeps its rest translation";
    // One key only: before it the rotation interpolates from nothing, so the
    // node holds the key's rotation in every frame.
    const float half = std::sqrt(0.5f);
    EXPECT_NEAR(anim.frames[1][0].rotation.z, half, 1e-6f);
    EXPECT_NEAR(anim.frames[1][0].rotation.w, half, 1e-6f);
    EXPECT_NEAR(anim.yaw[2], 1.5707964f, 1e-6f) << "yaw held from its only key";
    EXPECT_EQ(anim.frames[0][2].rotation.w, 1.0f);
    ASSERT_EQ(anim.actions.Length(), 1u);
    EXPECT_EQ(anim.actions[0].frame, 3);
    EXPECT_EQ(anim.actions[0].type, 11);
    EXPECT_EQ(anim.actions[0].vector.y, 2.0f);
    EXPECT_EQ(anim.actions[0].args[1], 6.0f);
}

TEST(AnimTool, RotationsAreSlerpedBetweenKeys) {
    TempDir dir;
    ASSERT_EQ(RunTool(dir, "nodes 1\nanim 0 3 15\nturn 0 0 0 0 0\nturn 2 0 0 0 90\nyaw 0 0\nyaw 2 90\n"), 0);
    animBlock_s block;
    ASSERT_TRUE(Parse(ReadBytes(dir.File("out.anim")), block));
    // Halfway: 45 degrees about z.
    const float angle = 3.14159265f / 8.0f;
    EXPECT_NEAR(block.anims[0].frames[0][1].rotation.z, std::sin(angle), 1e-6f);
    EXPECT_NEAR(block.anims[0].frames[0][1].rotation.w, std::cos(angle), 1e-6f);
    EXPECT_NEAR(block.anims[0].yaw[1], 3.14159265f / 4.0f, 1e-6f);
}

struct ToolFailure {
    const char* text;
    const char* message;
};

TEST(AnimTool, ABadDescriptionFailsWithItsFileAndLineAndWritesNothing) {
    const ToolFailure cases[] = {
        {"nodes 2\nanim 5 2 10\nanim 4 2 10\n", "figure.txt: line 3: animation id 4 comes after id 5"},
        {"anim 0 2 10\n", "line 1: \"nodes <count>\" must come before"},
        {"nodes 2\nanim 0 2 10\nmove 2 0 1 1 1\n", "line 3: a frame from 0 to 1 expected"},
        {"nodes 2\nanim 0 2 10\nturn 0 2 1 1 1\n", "line 3: a node from 0 to 1 expected"},
        {"nodes 2\nanim 0 0 10\n", "line 2: anim needs"},
        {"nodes 2\nanim 0 2 10\naction 0 11 0 0 0 1 2 3 4 5 6 7 8 9\n", "line 3: an action takes at most 8"},
        {"nodes 2\nwobble 1\n", "line 2: unknown keyword \"wobble\""},
        {"nodes 2\n", "no animation"},
        // What the game would refuse or store otherwise.
        {"nodes 32767\nanim 0 65535 10\n", "line 2: the animations expand to more than 4194304 keys"},
        {"nodes 128\nanim 0 32768 10\nanim 1 1 10\n", "line 3: the animations expand to more than 4194304 keys"},
        {"nodes 2\nanim 0 2 10\nblend 2 0.5 0.5\n", "line 3: blend needs three whole numbers"},
        {"nodes 2\nanim 0 2 10\nblend 40000 0 0\n", "line 3: blend needs three whole numbers"},
        {"nodes 2\nanim 0 40000 10\nloop 39999\n", "line 3: a loop frame above 32767"},
    };
    for (const ToolFailure& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        std::string errors;
        EXPECT_NE(RunTool(dir, c.text, &errors), 0);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.anim")));
        EXPECT_EQ(WriterTemporaries(dir.Path()), "");
    }
}

#ifdef QEL_GAME_PACKAGE
// The figure the build packs: its animations for the mesh's 20 nodes.
class FigureTest : public testing::Test {
protected:
    void SetUp() override {
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    }
    void TearDown() override {
        qelAnimManager::Shutdown();
        g_pPakFile->Shutdown();
    }
    static std::vector<uint8_t> PackedFigureMesh() {
        void* data = nullptr;
        const int32 length = g_pPakFile->OpenFile("models/figure.skinnedmesh", &data, g_tagFile);
        if (length <= 0 || !data) return {};
        const std::vector<uint8_t> mesh(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
        QEL_FREE(data);
        return mesh;
    }
    static const anim_s* ById(const animBlock_s& block, int32 id) {
        for (uint32 i = 0; i < block.anims.Length(); i++) {
            if (block.ids[i] == id) return &block.anims[i];
        }
        return nullptr;
    }
    RecordingSystem m_messages;
};

TEST_F(FigureTest, AnimationsAndMeshAgreeOnTwentyNodes) {
    const std::vector<uint8_t> mesh = PackedFigureMesh();
    ASSERT_GT(mesh.size(), 35u);
    // Version, bounds (24 bytes), the head range (three bytes), the node count.
    EXPECT_EQ(U32At(mesh, 0), 3u);
    EXPECT_EQ(mesh[28], 3);
    EXPECT_EQ(mesh[29], 4);
    const uint32_t meshNodes = U32At(mesh, 31);
    EXPECT_EQ(meshNodes, 20u);

    animBlock_s* block = qelAnimManager::Load("anims/figure.anim");
    ASSERT_NE(block, nullptr);
    ASSERT_GE(block->anims.Length(), 5u);
    int32 withActions = 0, withRootMotion = 0;
    for (uint32 i = 0; i < block->anims.Length(); i++) {
        const anim_s& anim = block->anims[i];
        EXPECT_EQ(anim.numNodes, meshNodes) << "animation " << i;
        if (i > 0) {
            EXPECT_LE(block->ids[i - 1], block->ids[i]);
        }
        withActions += anim.actions.Length() > 0 ? 1 : 0;
        const qelVec3 start = anim.frames[0][0].translation;
        const qelVec3 end = anim.frames[0][anim.numFrames - 1].translation;
        withRootMotion += (end.x != start.x || end.y != start.y) ? 1 : 0;
    }
    EXPECT_GE(withActions, 1);
    EXPECT_GE(withRootMotion, 2);
    // Keys of data/anims/figure.anim.qelanim: the walk's stride (along -y, where
    // the figure faces in its own space) and the blow's weapon action.
    const anim_s* walk = ById(*block, 2010);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->frames[0][walk->numFrames - 1].translation.y, -64.0f);
    EXPECT_EQ(walk->frames[0][6].translation.z, 41.0f);
    const anim_s* blow = ById(*block, 4000);
    ASSERT_NE(blow, nullptr);
    const animAction_s* weaponAction = nullptr;
    for (const animAction_s& action : blow->actions) {
        if (action.type == 11) weaponAction = &action;
    }
    ASSERT_NE(weaponAction, nullptr);
    EXPECT_EQ(weaponAction->frame, 10);
    EXPECT_TRUE(m_messages.Warnings().empty());
}

// The pose's node matrices carry each node to its joint, so every box of the
// figure lies around its own node's origin: a box kept where the joint
// stands in the model would be carried there twice.
TEST_F(FigureTest, EveryNodeBoxLiesAroundItsNodesOrigin) {
    const std::vector<uint8_t> mesh = PackedFigureMesh();
    ASSERT_GT(mesh.size(), 35u);
    const uint32_t nodes = U32At(mesh, 31);
    ASSERT_EQ(nodes, 20u);
    // Each node's child list (a count and 16-bit indices), then the node
    // records of 35 bytes, each opening with its box's minimum and maximum.
    size_t at = 35;
    for (uint32_t n = 0; n < nodes; n++) at += 4 + 2 * size_t(U32At(mesh, at));
    ASSERT_LE(at + nodes * 35, mesh.size());
    for (uint32_t n = 0; n < nodes; n++, at += 35) {
        for (int axis = 0; axis < 3; axis++) {
            const float low = FloatAt(mesh, at + 4 * size_t(axis));
            const float high = FloatAt(mesh, at + 12 + 4 * size_t(axis));
            EXPECT_LT(low, 0.0f) << "node " << n << " axis " << axis;
            EXPECT_GT(high, 0.0f) << "node " << n << " axis " << axis;
            EXPECT_NEAR((low + high) / 2.0f, 0.0f, 0.5f) << "node " << n << " axis " << axis;
        }
    }
}

// Node records as the hit code reads them: every node in part 1; the head's
// (neck and head) of type 1, the arms' of type 2, the right arm's with the
// side bit; the body bleeds (impact kind 4), the weapon does not; each
// node's value is its bone number, its own index.
TEST_F(FigureTest, NodeRecordsCarryTypesSidesAndBleeding) {
    const std::vector<uint8_t> mesh = PackedFigureMesh();
    ASSERT_GT(mesh.size(), 35u);
    const uint32_t nodes = U32At(mesh, 31);
    ASSERT_EQ(nodes, 20u);
    size_t at = 35;
    for (uint32_t n = 0; n < nodes; n++) at += 4 + 2 * size_t(U32At(mesh, at));
    ASSERT_LE(at + nodes * 35, mesh.size());
    for (uint32_t n = 0; n < nodes; n++, at += 35) {
        // After the box: kind, flags, parent (bytes), value, part mask.
        const uint8_t kind = mesh[at + 24];
        const uint8_t flags = mesh[at + 25];
        const uint8_t type = n == 3 || n == 4 ? 1 : (n >= 5 && n <= 12 ? 2 : 0);
        const uint8_t side = n >= 9 && n <= 12 ? 0x4 : 0;
        EXPECT_EQ(flags, type | side) << "node " << n;
        EXPECT_EQ(kind, n == 19 ? 0 : 4) << "node " << n;
        EXPECT_EQ(U32At(mesh, at + 27), n) << "node " << n << " bone number";
        EXPECT_EQ(U32At(mesh, at + 31), 1u) << "node " << n << " part mask";
    }
}
#endif

}  // namespace animToolTest