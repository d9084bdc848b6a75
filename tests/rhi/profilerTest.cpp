// Profiler items: CPU items over the performance counter, GPU items over the
// rendering interface's timer queries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/profiler.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiStateGL.h"
#include "rhi/rhi.h"
#include "support/glContext.h"
#include "support/recordingOverlay.h"
#include "system/timer.h"

namespace profilerTest {

class SteppedTimer : public qelTimer {
public:
    uint64 GetPerformanceCounter() override { return counter; }
    uint64 GetPerformanceFrequency() override { return 1000000; }
    uint64 counter = 0;
};

class ProfileItemTest : public testing::Test {
protected:
    ProfileItemTest() : m_pSaved(g_pTimer) { g_pTimer = &m_timer; }
    ~ProfileItemTest() override { g_pTimer = m_pSaved; }

    void Measure(qelProfileItem& item, uint64 from, uint64 to) {
        m_timer.counter = from;
        item.Begin();
        m_timer.counter = to;
        item.End();
    }

    SteppedTimer m_timer;
    qelTimer* m_pSaved;
};

qelProfileGPUItem s_gpuItem("rhitest GPU item");

void ResultNeverAvailable(GLuint, GLenum name, GLuint* value) {
    if (name == GL_QUERY_RESULT_AVAILABLE) *value = 0;
}

TEST_F(ProfileItemTest, CPUItemAddsUpUntilRead) {
    qelProfileItemList list;
    qelProfileItem item("work", list);
    Measure(item, 1000, 3000);
    Measure(item, 5000, 6000);
    EXPECT_DOUBLE_EQ(item.GetMilliseconds(), 3.0);
    EXPECT_DOUBLE_EQ(item.GetMilliseconds(), 0.0);
}

TEST_F(ProfileItemTest, ItemsAppendToTheirListAndDrawOneLineEach) {
    qelProfileItemList list;
    qelProfileItem first("first", list);
    qelProfileItem second("second", list);
    qelProfileItem third("third", list);
    EXPECT_EQ(list.m_pFirst, &first);
    EXPECT_EQ(list.m_pLast, &third);
    EXPECT_EQ(first.Next(), &second);
    EXPECT_EQ(third.Next(), nullptr);

    Measure(second, 0, 500);
    // Kept rather than drawn: drawing would need a renderer this program's
    // plain cases do not bring up.
    RecordingOverlay overlay;
    qelProfile_DrawItems(list);
    EXPECT_EQ(overlay.rows,
              (std::vector<std::string>{"first=0.000000ms", "second=0.500000ms", "third=0.000000ms", ""}));
    // Drawing read the items.
    EXPECT_DOUBLE_EQ(second.GetMilliseconds(), 0.0);
}

class ProfileGPUItemTest : public GLContextTest {};

TEST_F(ProfileGPUItemTest, ShowsTheLastCollectedResult) {
    ASSERT_TRUE(g_rhiContextGL.SupportsTimerQueries());
    bool listed = false;
    for (qelProfileItem* item = g_profileGPUItems.m_pFirst; item; item = item->Next()) listed |= item == &s_gpuItem;
    EXPECT_TRUE(listed);

    s_gpuItem.Begin();
    g_rhiStateGL.Clear(RBB_COLOR);
    s_gpuItem.End();
    EXPECT_EQ(s_gpuItem.GetMilliseconds(), 0.0);

    // The next frame collects the result once the GPU has it.
    qglFinish();
    s_gpuItem.Begin();
    s_gpuItem.End();
    const uint64 nanoseconds = s_gpuItem.LastNanoseconds();
    EXPECT_GT(nanoseconds, 0u);
    EXPECT_DOUBLE_EQ(s_gpuItem.GetMilliseconds(), static_cast<double>(nanoseconds) / 1000000.0);

    // While the GPU is behind, frames go unmeasured and the last result stays.
    qglFinish();
    auto savedAvailable = qglGetQueryObjectuiv;
    qglGetQueryObjectuiv = ResultNeverAvailable;
    s_gpuItem.Begin();
    s_gpuItem.End();
    qglGetQueryObjectuiv = savedAvailable;
    EXPECT_EQ(s_gpuItem.LastNanoseconds(), nanoseconds);
}

}  // namespace profilerTest
