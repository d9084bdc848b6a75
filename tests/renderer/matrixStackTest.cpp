// The matrix stack: its three stacks, the relative product, the last entry
// that a pop keeps, growth, refused modes, and every top written through to
// the view block at its mode's offset.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/assertDumps.h"
#include "renderer/rendererGL.h"

using namespace gltest;
using namespace rendertest;

namespace matrixStackTest {

qelMatrix Translation(float x, float y, float z) {
    qelMatrix m;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

qelMatrix Scale(float s) {
    qelMatrix m;
    m.m[0] = m.m[5] = m.m[10] = s;
    return m;
}

constexpr uint32 SLOTS[3] = {0, 64, 768};

class MatrixStackGL : public RendererGLTest {
protected:
    static qelMatrixStackLocal& Stack() { return g_matrixStackLocal; }
    qelMatrix Slot(int32 mode) { return MatrixAt(BlockBytes(g_renderViewBlock), SLOTS[mode]); }
};
INSTANTIATE_TEST_SUITE_P(Emulated, MatrixStackGL, testing::Values(false), ModeName);

TEST_P(MatrixStackGL, InitLeavesOneIdentityPerModeInTheBlock) {
    const std::vector<uint8> garbage(944, 0x5a);
    g_renderViewBlock->Update(garbage.data(), 0, 0);
    Stack().Load(2, Scale(3.0f));
    Stack().PushIdentity(1);
    Stack().Init();
    for (int32 mode = 0; mode < 3; mode++) {
        EXPECT_EQ(Stack().m_stacks[mode].Count(), 1u);
        EXPECT_EQ(*Stack().Top(mode), qelMatrix());
        EXPECT_EQ(Slot(mode), qelMatrix()) << mode;
    }
    EXPECT_EQ(Stack().m_mode, 0);
}

TEST_P(MatrixStackGL, EveryChangeIsUploadedAtItsModesOffset) {
    Stack().Load(0, Scale(2.0f));
    Stack().LoadModelView(Translation(1, 2, 3));
    Stack().LoadRelativeMode(2, Scale(4.0f));
    EXPECT_EQ(Slot(0), Scale(2.0f));
    EXPECT_EQ(Slot(1), Translation(1, 2, 3));
    EXPECT_EQ(Slot(2), Scale(4.0f));
    EXPECT_EQ(Stack().m_mode, 2);

    // The side matrix reaches no slot; the current top is written again.
    Stack().Load(1, Translation(5, 0, 0));
    Stack().LoadSide(Scale(9.0f));
    EXPECT_EQ(Slot(1), Translation(5, 0, 0));
    EXPECT_EQ(Stack().m_side[1], Scale(9.0f));
    EXPECT_EQ(*Stack().Top(1), Translation(5, 0, 0));
}

TEST_P(MatrixStackGL, LoadRelativeComposesWithEveryEntryBelowTheTop) {
    // Stack [A (bottom), B, T]; M x B x A moves the origin by M, then
    // scales by B, then moves by A: (0, 3, 0) -> (0, 6, 0) -> (1, 6, 0).
    Stack().Load(1, Translation(1, 0, 0));
    Stack().Push();
    Stack().LoadCurrent(Scale(2.0f));
    Stack().Push();
    Stack().LoadRelative(Translation(0, 3, 0));
    qelMatrix expected = Scale(2.0f);
    expected.m[12] = 1.0f;
    expected.m[13] = 6.0f;
    EXPECT_EQ(*Stack().TopCurrent(), expected);
    EXPECT_EQ(Slot(1), expected);

    // With a single entry the matrix is loaded as it is.
    Stack().LoadRelativeMode(0, Translation(0, 3, 0));
    EXPECT_EQ(*Stack().Top(0), Translation(0, 3, 0));
}

TEST_P(MatrixStackGL, PopKeepsTheLastEntryAndUploadsTheUncoveredTop) {
    Stack().Load(1, Translation(7, 0, 0));
    Stack().PushIdentity(1);
    EXPECT_EQ(Slot(1), qelMatrix());
    Stack().Pop();
    EXPECT_EQ(Slot(1), Translation(7, 0, 0));

    // One entry left: neither the stack nor the block changes.
    const float marker[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    g_renderViewBlock->Update(marker, 64, sizeof(marker));
    Stack().SetMode(0);
    Stack().PopMode(1);
    EXPECT_EQ(Stack().m_mode, 1);
    EXPECT_EQ(Stack().m_stacks[1].Count(), 1u);
    EXPECT_EQ(*Stack().Top(1), Translation(7, 0, 0));
    EXPECT_EQ(Slot(1).m[0], 9.0f);
}

TEST_P(MatrixStackGL, StorageGrowsByWholeStepsOfIdentity) {
    Stack().Load(1, Translation(0, 0, 1));
    for (int i = 0; i < 128; i++) Stack().Push();
    qelStack<qelMatrix>& stack = Stack().m_stacks[1];
    EXPECT_EQ(stack.Count(), 129u);
    EXPECT_EQ(stack.Length(), 256u);
    EXPECT_EQ(stack[0], Translation(0, 0, 1));
    EXPECT_EQ(stack[128], Translation(0, 0, 1));
    EXPECT_EQ(stack[200], qelMatrix());
    EXPECT_EQ(stack[255], qelMatrix());
}

TEST_P(MatrixStackGL, AModeOutsideTheThreeStacksIsRefused) {
    Stack().Load(1, Translation(4, 0, 0));
    Stack().SetMode(3);
    EXPECT_EQ(Stack().m_mode, 1);
    EXPECT_EQ(*Stack().Top(-1), Translation(4, 0, 0));  // the model-view top
    Stack().PushIdentity(3);
    Stack().PopMode(7);
    Stack().Load(-2, Scale(5.0f));
    for (int32 mode = 0; mode < 3; mode++) EXPECT_EQ(Stack().m_stacks[mode].Count(), 1u);
    EXPECT_EQ(Stack().m_mode, 1);
    EXPECT_EQ(Slot(0), qelMatrix());
    EXPECT_EQ(AssertConditionsIn(m_baseDir), std::vector<std::string>(5, "valid"));
}

}  // namespace matrixStackTest
