// The renderer's eight uniform blocks: their layouts by the interface's
// offset rule, creation at start-up, partial and refused writes, and shaders
// reading the written values in both uniform-block modes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/assertDumps.h"
#include "renderer/rendererGL.h"

using namespace gltest;
using namespace rendertest;

namespace uniformBlocksTest {

// Holds the renderer's uniform blocks to a hand-written table of names, offsets and sizes, then
// shows that bytes written into them arrive. The layout tests need no drawing: they run a block's
// member list through the back end's own offset rule and compare the result with BLOCKS. The
// remaining tests use the GL fixture in both block modes, write through the global block pointers,
// and read back either the raw bytes or a drawn pixel. BLOCKS, g_uniformBlockDescs and the state's
// block list share one index, so their orders must match.
struct MemberAt {
    const char* name;
    uint32 offset;
};

// One expected block. The size is the padded one, not the end of the last member: FxParams has its
// last member at 4 and still takes 16 bytes.
struct BlockCase {
    const char* name;
    uint32 size;
    std::vector<MemberAt> members;
};

// Offsets and sizes as the renderer and the shaders agree on them.
const BlockCase BLOCKS[] = {
    {"RenderView",
     944,
     {{"uProjectionMatrix", 0},          {"uModelViewMatrix", 64},      {"uInverseProjectionMatrix", 128},
      {"uPrevProjection", 192},          {"uInverseModelViewMatrix", 256}, {"uPrevModelView", 320},
      {"uRotationMatrix", 384},          {"uInverseRotationMatrix", 448}, {"uTransposedRotationMatrix", 512},
      {"uClipMatrix", 576},              {"uInverseClipMatrix", 640},   {"uPrevClipMatrix", 704},
      {"uNormalMatrix", 768},            {"uViewOrigin", 832},          {"uViewWidth", 844},
      {"uViewHeight", 848},              {"uZNear", 852},               {"uZFar", 856},
      {"uInvFocalCoords", 864},          {"uFrustumCorners", 880}}},
    {"WorldParams", 32, {{"uTime", 0}, {"uFogNear", 4}, {"uFogFar", 8}, {"uFogColor", 16}}},
    {"GlobalLightParams", 48, {{"uLightDirection", 0}, {"uLightDirectionColor", 16}, {"uLightAmbience", 32}}},
    {"MaterialParams", 48, {{"uDiffuseColor", 0}, {"uEnvironmentColor", 16}, {"uReflectivePower", 32}}},
    {"FxParams", 16, {{"uGreenBlood", 0}, {"uSoftness", 4}}},
    {"ColorPickerParams", 16, {{"uScreenX", 0}, {"uScreenY", 4}, {"uHue", 8}}},
    {"ObjectParams", 8320, {{"uWorldTransform", 0}, {"uPrevTransform", 64}, {"uSkinMatrices", 128}}},
    {"StaticParams", 64, {{"uStaticWorldTransform", 0}}},
};

// The parameter is a block index used on both BLOCKS and g_uniformBlockDescs without a check, so
// raising NUM_UNIFORM_BLOCKS needs a new row in BLOCKS at the same position.
class UniformBlockLayouts : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Blocks, UniformBlockLayouts, testing::Range(0, NUM_UNIFORM_BLOCKS));

TEST_P(UniformBlockLayouts, MembersLandAtTheirOffsetsAndEndAtTheSize) {
    const BlockCase& expected = BLOCKS[GetParam()];
    const qelUniformBlockDesc& desc = g_uniformBlockDescs[GetParam()];
    EXPECT_STREQ(desc.name, expected.name);
    EXPECT_EQ(desc.size, expected.size);

    qelArray<qelRHIUniformMember> members;
    desc.getMembers(members);
    std::vector<std::string> names;
    std::vector<uint32> offsets;
    uint32 end = 0;
    // The walk applies the same offset rule the back end offers, so a member inserted, reordered
    // or retyped in a descriptor shifts the offsets seen here.
    qelRHIUniformBufferGL::ForEachMember(members, [&](const qelRHIUniformMember& member, uint32 offset) {
        names.push_back(member.name);
        offsets.push_back(offset);
        // Overwritten on each visit, so after the walk it holds where the last member ends.
        end = offset + qelRHIUniformBufferGL::MemberSize(member);
    });
    // Stops the test on a mismatch, because the loop below indexes the expected members by the
    // same counter.
    ASSERT_EQ(names.size(), expected.members.size());
    for (size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(names[i], expected.members[i].name);
        EXPECT_EQ(offsets[i], expected.members[i].offset) << names[i];
    }
    // Rounds the end up to a multiple of 16. In MaterialParams the last float sits at 32 and ends
    // at 36: (36 + 15) / 16 is 3, times 16 gives 48.
    EXPECT_EQ((end + 15) / 16 * 16, expected.size);
}

// Each channel from a different block: the view width (RenderView 844), the
// fog colour's green (WorldParams 20), the previous transform's last element
// (ObjectParams 124) and the reflective power (MaterialParams 32).
constexpr const char* BLOCK_COLOR_SHADER = R"(#ifdef SHADER_VERTEX
#include "uniformBlocks.inc"
var_in vec3 attrib0;
var_out vec4 vColor;
void main() {
    vColor = vec4(uViewWidth / 255.0, uFogColor.y, uPrevTransform[3][3], uReflectivePower);
    gl_Position = vec4(attrib0, 1.0);
}
#endif
#ifdef SHADER_PIXEL
var_in vec4 vColor;
var_out vec4 fragColor;
void main() { fragColor = vColor; }
#endif
)";

using UniformBlocksGL = RendererGLTest;
INSTANTIATE_TEST_SUITE_P(BothModes, UniformBlocksGL, testing::Bool(), ModeName);

// The descriptor's global pointer and the state's list must name the same object, not just equal
// blocks, or a write through the global would miss the block the state holds.
TEST_P(UniformBlocksGL, StartUpMakesTheEightBlocksInOrder) {
    ASSERT_EQ(State().m_uniformBlocks.Length(), static_cast<uint32>(NUM_UNIFORM_BLOCKS));
    for (int32 i = 0; i < NUM_UNIFORM_BLOCKS; i++) {
        const qelSharedPtr<qelRHIUniformBuffer>& block = *g_uniformBlockDescs[i].global;
        ASSERT_TRUE(block.IsValid());
        EXPECT_EQ(State().m_uniformBlocks[i].Get(), block.Get());
        EXPECT_STREQ(block->m_szStructName.c_str(), BLOCKS[i].name);
        EXPECT_EQ(block->m_dwSize, BLOCKS[i].size);
    }
    // Making the blocks must leave the default shader current.
    EXPECT_EQ(g_rhiShaderManagerGL.CurrentShader(), g_rhiShaderManagerGL.DefaultShader());
}

TEST_P(UniformBlocksGL, APartialWriteChangesOnlyItsBytes) {
    std::vector<uint8> before(944);
    // Multiplying by 7 makes neighbouring bytes differ and the pattern repeat only after 256
    // bytes, so a write that lands a little off shows up.
    for (size_t i = 0; i < before.size(); i++) before[i] = static_cast<uint8>(i * 7);
    g_renderViewBlock->Update(before.data(), 0, 0);
    const float width = 1234.5f;
    g_renderViewBlock->Update(&width, RVO_VIEW_WIDTH, 4);
    std::vector<uint8> expected = before;
    // The literal 844 is deliberate: it checks RVO_VIEW_WIDTH against the layout table as well as
    // the write itself.
    std::memcpy(expected.data() + 844, &width, 4);
    EXPECT_EQ(BlockBytes(g_renderViewBlock), expected);
}

TEST_P(UniformBlocksGL, AWritePastTheEndAssertsAndWritesNothing) {
    std::vector<uint8> zeros(64, 0);
    g_staticParamsBlock->Update(zeros.data(), 0, 0);
    const float values[2] = {5.0f, 6.0f};
    // Starts inside the 64-byte block but would end at 60 + 8 = 68. The whole write is refused;
    // the four bytes that would fit are not written either.
    g_staticParamsBlock->Update(values, 60, 8);
    g_staticParamsBlock->Update(values, 4, 0);  // 0 means the whole block
    EXPECT_EQ(BlockBytes(g_staticParamsBlock), zeros);
    // One entry for each refused write; the full write of zeros above must not assert.
    EXPECT_EQ(AssertConditionsIn(m_baseDir), (std::vector<std::string>{"inside", "inside"}));
}

TEST_P(UniformBlocksGL, AProgramReadsTheValuesWrittenIntoTheBlocks) {
    // Programs outlive the test and are rebuilt from the folder of the test
    // that changes the block mode: each mode's program has a name of its own.
    const std::string name = std::string("progs/blockColor") + (GetParam() ? "Buffers" : "Emulated");
    // The source has to be in the folder before FindShader looks the program up by name.
    m_baseDir.Write(name + ".shader", BLOCK_COLOR_SHADER);
    auto* shader = static_cast<qelRHIShaderGL*>(g_rhiShaderManagerGL.FindShader(name.c_str()));
    ASSERT_TRUE(shader->IsLinked()) << m_system.All();

    const float viewWidth = 51.0f;
    g_renderViewBlock->Update(&viewWidth, RVO_VIEW_WIDTH, 4);
    worldParams_t world{};
    world.fogColor[1] = 0.6f;
    g_worldParamsBlock->Update(&world, 0, 0);
    const float previousLast = 0.4f;
    // Element [3][3] is the sixteenth float of the matrix, 15 * 4 = 60 bytes into uPrevTransform,
    // which itself starts at 64.
    g_objectParamsBlock->Update(&previousLast, 64 + 60, 4);
    materialParams_t material{};
    material.reflectivePower = 1.0f;
    g_materialParamsBlock->Update(&material, 0, 0);

    shader->Bind();
    // The quad fills the viewport. Its red never shows, since this shader reads only the position
    // attribute.
    DrawClientQuad(Quad(-1, -1, 1, 1, RED));
    const std::vector<uint8> pixels = ReadViewport();
    const Pixel centre = At(pixels, W, W / 2, H / 2);
    // The written values as bytes: 51 / 255 comes back as 51, 0.6 * 255 is 153, 0.4 * 255 is 102
    // and 1.0 is 255. The tolerance of 1 below allows for rounding on the way.
    const int expected[4] = {51, 153, 102, 255};
    for (int c = 0; c < 4; c++) EXPECT_NEAR(centre[c], expected[c], 1) << c;
}

}  // namespace uniformBlocksTest
