// Occlusion and timer queries against a real context, with quads drawn by
// the fixed-function pipeline of the compatibility context.

#include <gtest/gtest.h>

#include "framework/refCount.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiQueriesGL.h"
#include "rhi/opengl/rhiStateGL.h"
#include "rhi/rhi.h"
#include "support/glContext.h"

namespace queriesGLTest {

using RectFn = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);

// Shared by the whole program, so a test sets it to 0 before installing CountBeginQuery.
int s_beginCalls = 0;
void CountBeginQuery(GLenum, GLuint) { s_beginCalls++; }
// Answers the availability question with 0 and leaves the value alone for any other name, so a
// caller sees a result that never arrives.
void ResultNeverAvailable(GLuint, GLenum name, GLuint* value) {
    if (name == GL_QUERY_RESULT_AVAILABLE) *value = 0;
}

class QueriesGLTest : public GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        m_rect = reinterpret_cast<RectFn>(SDL_GL_GetProcAddress("glRectf"));
        ASSERT_NE(m_rect, nullptr);
        ASSERT_TRUE(g_rhiContextGL.HasCapability());
    }

    // A size x size square covering the viewport's corner: size x size samples.
    void DrawSquare(int size) {
        // The rectangle spans all of clip space and the viewport cuts it down, so size 64 gives 64
        // x 64 = 4096 samples.
        g_rhiStateGL.SetViewport(0, 0, size, size);
        m_rect(-1.0f, -1.0f, 1.0f, 1.0f);
        g_rhiStateGL.SetViewport2();
    }

    template <typename Query>
    static bool WaitForResult(Query& query) {
        // The number of tries is bounded, so a result that never arrives fails the test instead of
        // hanging it.
        for (int i = 0; i < 1000; i++) {
            qglFinish();
            if (!query.IsPending()) return true;
        }
        return false;
    }

    RectFn m_rect = nullptr;
};

TEST_F(QueriesGLTest, OcclusionQueryCountsSamples) {
    const int32 before = g_rhiStateGL.m_occlusionQueries.Count();
    qelRefCountPtr<qelRHIOcclusionQuery> query(g_rhiStateGL.CreateOcclusionQuery());
    EXPECT_EQ(g_rhiStateGL.m_occlusionQueries.Count(), before + 1);
    EXPECT_TRUE(query->IsSupported());
    // Never issued: occluded, and nothing pending.
    EXPECT_FALSE(query->IsPending());
    // GetResult answers true for occluded; its argument is the sample threshold.
    EXPECT_TRUE(query->GetResult(0));

    query->Begin();
    DrawSquare(64);
    EXPECT_TRUE(query->End());
    ASSERT_TRUE(WaitForResult(*query));
    EXPECT_FALSE(query->GetResult(0));
    EXPECT_EQ(query->m_lastSampleCount, 4096);
    // The fraction is taken of the whole window, not of the small viewport the square was drawn
    // through.
    EXPECT_FLOAT_EQ(query->m_fVisibleFraction,
                    4096.0f * (1.0f / static_cast<float>(TestGLWindow::WIDTH * TestGLWindow::HEIGHT)));
    // The threshold itself still counts as occluded: 4096 samples are visible at threshold 0 but
    // not at 4096.
    EXPECT_TRUE(query->GetResult(4096));

    // After Reset the 4096 samples no longer count and the query answers like one never issued.
    query->Reset();
    EXPECT_TRUE(query->GetResult(0));
    query.Release();
    EXPECT_EQ(g_rhiStateGL.m_occlusionQueries.Count(), before);
}

TEST_F(QueriesGLTest, OcclusionThresholdAtZeroAndOneSample) {
    qelRefCountPtr<qelRHIOcclusionQuery> query(g_rhiStateGL.CreateOcclusionQuery());
    query->Begin();
    query->End();
    ASSERT_TRUE(WaitForResult(*query));
    EXPECT_TRUE(query->GetResult(0));
    EXPECT_EQ(query->m_lastSampleCount, 0);
    EXPECT_EQ(query->m_fVisibleFraction, 0.0f);

    // The same query is used again; a single sample is the smallest count above threshold 0.
    query->Begin();
    DrawSquare(1);
    query->End();
    ASSERT_TRUE(WaitForResult(*query));
    EXPECT_FALSE(query->GetResult(0));
    EXPECT_EQ(query->m_lastSampleCount, 1);
}

TEST_F(QueriesGLTest, SkipNextResultAnswersVisibleOnce) {
    qelRefCountPtr<qelRHIOcclusionQuery> query(g_rhiStateGL.CreateOcclusionQuery());
    // This query was never issued, so without the flag it would answer occluded. The first
    // GetResult clears the flag and the second shows the normal answer.
    query->m_bSkipNextResult = true;
    EXPECT_FALSE(query->GetResult(0));
    EXPECT_FALSE(query->m_bSkipNextResult);
    EXPECT_TRUE(query->GetResult(0));
}

TEST_F(QueriesGLTest, OutstandingResultIgnoresBeginEndAndKeepsTheCount) {
    qelRefCountPtr<qelRHIOcclusionQuery> query(g_rhiStateGL.CreateOcclusionQuery());
    query->Begin();
    DrawSquare(8);
    query->End();
    ASSERT_TRUE(WaitForResult(*query));
    EXPECT_FALSE(query->GetResult(0));

    // The entry points are global, so both are put back before the test ends. An ASSERT between
    // here and there could return early and leave the replacements in for later tests.
    auto savedAvailable = qglGetQueryObjectuiv;
    auto savedBegin = qglBeginQuery;
    qglGetQueryObjectuiv = ResultNeverAvailable;
    qglBeginQuery = CountBeginQuery;
    s_beginCalls = 0;
    EXPECT_TRUE(query->IsPending());
    query->Begin();
    EXPECT_FALSE(query->End());  // ends nothing: nothing was begun
    // The old count of 64 is far below this threshold and would mean occluded, so the false answer
    // shows that an outstanding result counts as visible without any comparison.
    const bool occluded = query->GetResult(1000000);
    qglGetQueryObjectuiv = savedAvailable;
    qglBeginQuery = savedBegin;

    EXPECT_EQ(s_beginCalls, 0);
    EXPECT_FALSE(occluded);
    EXPECT_EQ(query->m_lastSampleCount, 64);
}

TEST_F(QueriesGLTest, TimerQueryMeasuresGPUTime) {
    ASSERT_TRUE(g_rhiContextGL.SupportsTimerQueries());
    const int32 before = g_rhiStateGL.m_timerQueries.Count();
    qelRefCountPtr<qelRHITimerQuery> query(g_rhiStateGL.CreateTimerQuery());
    EXPECT_EQ(g_rhiStateGL.m_timerQueries.Count(), before + 1);
    // Never ended: nothing pending, no result.
    query->Begin();
    EXPECT_FALSE(query->IsPending());
    EXPECT_EQ(query->GetResult(), 0u);
    DrawSquare(256);
    query->End();
    ASSERT_TRUE(WaitForResult(*query));
    EXPECT_GT(query->GetResult(), 0u);
}

TEST(OcclusionRandomTable, ValuesInRangeWithFixedZeros) {
    qelOcclusionRandomTable table;
    EXPECT_EQ(table.Next(), 0.0f);
    const float second = table.Next();
    bool nonZero = second != 0.0f;
    // Two values were read above, so the loop ends exactly when SIZE values have been taken.
    for (int i = 2; i < qelOcclusionRandomTable::SIZE; i++) {
        const float value = table.Next();
        EXPECT_GE(value, 0.0f);
        EXPECT_LT(value, 1.0f);
        if (i == 1024 || i == 2048) {
            EXPECT_EQ(value, 0.0f) << i;
        }
        // Guards against a table of nothing but zeros, which would pass the range checks.
        nonZero = nonZero || value != 0.0f;
    }
    EXPECT_TRUE(nonZero);
    // The 3073rd read starts over.
    EXPECT_EQ(table.Next(), 0.0f);
    EXPECT_EQ(table.Next(), second);
}

}  // namespace queriesGLTest
