/*
 * Wraps GL query objects for two uses: counting the samples that pass during a draw, and timing
 * GPU work. A caller brackets GL commands with Begin and End, can poll IsPending, and then reads
 * GetResult; reading a result that is not ready can stall the CPU until the GPU delivers it.
 * Without context support no query object is made and the calls give fixed answers instead. The
 * global random table for occlusion re-tests is also defined here.
 */
#include "rhi/opengl/rhiQueriesGL.h"

#include <cstdlib>

#include "core/assert.h"

#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiStateGL.h"

qelOcclusionRandomTable g_occlusionRandom;

namespace {

bool OcclusionSupported() { return g_rhiContextGL.HasCapability(); }

bool ResultAvailable(uint32 query) {
    GLuint available = 0;
    qglGetQueryObjectuiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    return available == 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Occlusion queries

qelRHIOcclusionQueryGL::qelRHIOcclusionQueryGL(qelRefResourceList& list) : qelRHIOcclusionQuery(list) {
    if (OcclusionSupported()) {
        qglGenQueries(1, &m_query);
        m_bCreated = true;
    }
}

qelRHIOcclusionQueryGL::~qelRHIOcclusionQueryGL() {
    if (OcclusionSupported() && m_bCreated) {
        qglDeleteQueries(1, &m_query);
        m_query = 0;
        m_bCreated = false;
    }
}

bool qelRHIOcclusionQueryGL::IsSupported() { return OcclusionSupported(); }

// m_bNeverIssued screens out queries that were never begun: GL has no result for them, and asking
// for one is an error.
bool qelRHIOcclusionQueryGL::IsPending() {
    return OcclusionSupported() && m_bCreated && !m_bNeverIssued && !ResultAvailable(m_query);
}

void qelRHIOcclusionQueryGL::Begin() {
    if (!OcclusionSupported() || !m_bCreated) return;
    // A query whose result is still outstanding is not restarted.
    m_bPending = IsPending();
    if (!m_bPending) qglBeginQuery(GL_SAMPLES_PASSED, m_query);
}

bool qelRHIOcclusionQueryGL::End() {
    if (!OcclusionSupported() || !m_bCreated) return false;
    // Uses the flag stored by Begin instead of asking again. The old result may have arrived in
    // between, and ending a query that was not begun is a GL error.
    if (!m_bPending) qglEndQuery(GL_SAMPLES_PASSED);
    m_bNeverIssued = false;
    return !m_bPending;
}

bool qelRHIOcclusionQueryGL::GetResult(int32 threshold) {
    if (!OcclusionSupported() || !m_bCreated) return false;
    // The skip works once: this call answers "not occluded" without touching the query, and the
    // next call reads normally.
    if (m_bSkipNextResult) {
        m_bSkipNextResult = false;
        return false;
    }
    // The previous answer stands until the new one is in.
    if (m_lastSampleCount >= 0 && IsPending()) return false;
    // With nothing issued there is nothing to read, and the volume counts as occluded.
    if (m_bNeverIssued) return true;

    GLint samples = -1;
    // While m_lastSampleCount is negative the pending check above does not apply, so this read may
    // wait for the GPU.
    qglGetQueryObjectiv(m_query, GL_QUERY_RESULT, &samples);
    m_lastSampleCount = samples;
    // The threshold itself still counts as occluded: with a threshold of 10, 10 samples are
    // occluded and 11 are visible.
    m_bLastOccluded = samples <= threshold;
    int32 width = 0;
    int32 height = 0;
    qelRHIStateGL::GetWindowSize(width, height);
    // Widened before multiplying so that large sizes cannot overflow. In a 1920 x 1080 window,
    // 20736 samples out of 2073600 pixels give a fraction of 0.01.
    const int64 pixels = static_cast<int64>(width) * height;
    m_fVisibleFraction = samples != 0 && pixels > 0 ? static_cast<float>(samples) * (1.0f / static_cast<float>(pixels))
                                                    : 0.0f;
    return m_bLastOccluded;
}

qelRHIOcclusionQuery* qelRHIStateGL::CreateOcclusionQuery() { return new qelRHIOcclusionQueryGL(m_occlusionQueries); }

// ---------------------------------------------------------------------------
// Timer queries

// Reading a result needs the 64-bit query read, which is not among the entry
// points whose absence turns queries off; without it the timers stay off.
bool qelRHITimerQueryGL::IsEnabled() {
    return g_rhiContextGL.SupportsTimerQueries() && qglGetQueryObjectui64v != nullptr;
}

qelRHITimerQueryGL::qelRHITimerQueryGL(qelRefResourceList& list) : qelRHITimerQuery(list) {
    if (IsEnabled()) {
        qglGenQueries(1, &m_query);
        m_bNotEnded = true;
        m_bCreated = true;
    }
}

qelRHITimerQueryGL::~qelRHITimerQueryGL() {
    if (m_bCreated) {
        qglDeleteQueries(1, &m_query);
        m_query = 0;
        m_bCreated = false;
    }
}

void qelRHITimerQueryGL::Begin() {
    if (IsEnabled() && m_bCreated) qglBeginQuery(GL_TIME_ELAPSED, m_query);
}

void qelRHITimerQueryGL::End() {
    if (!IsEnabled() || !m_bCreated) return;
    qglEndQuery(GL_TIME_ELAPSED);
    m_bNotEnded = false;
}

uint64 qelRHITimerQueryGL::GetResult() {
    // 0 also stands for "no measurement", so callers cannot tell it from a real time of zero.
    if (!IsEnabled() || !m_bCreated || m_bNotEnded) return 0;
    GLuint64 nanoseconds = 0;
    qglGetQueryObjectui64v(m_query, GL_QUERY_RESULT, &nanoseconds);
    return nanoseconds;
}

bool qelRHITimerQueryGL::IsPending() {
    if (!IsEnabled() || !m_bCreated || m_bNotEnded) return false;
    return !ResultAvailable(m_query);
}

qelRHITimerQuery* qelRHIStateGL::CreateTimerQuery() { return new qelRHITimerQueryGL(m_timerQueries); }

// ---------------------------------------------------------------------------
// Occlusion re-test random table

qelOcclusionRandomTable::qelOcclusionRandomTable() {
    // The remainder is at most 32767, so the largest value is 32767/32768 and 1.0 is not reached.
    for (float& value : m_values) value = static_cast<float>(std::rand() % 32768) / 32768.0f;
    m_values[0] = 0.0f;
    m_values[1024] = 0.0f;
    m_values[2048] = 0.0f;
    m_position = 0;
}

void qelOcclusionRandomTable::SetEntry(int32 index, float value) {
    qelAssert(index >= 0 && index < SIZE);
    m_values[index] = value;
}

void qelOcclusionRandomTable::SetPosition(int32 position) {
    qelAssert(position >= 0 && position < SIZE);
    m_position = position;
}

float qelOcclusionRandomTable::Next() {
    // Wrapping happens on the next read, not after the last one: reading entry 3071 leaves the
    // position at 3072, and the following call starts again at entry 0.
    if (m_position >= SIZE) m_position = 0;
    return m_values[m_position++];
}
