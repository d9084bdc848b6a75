/*
 * Times pieces of CPU and GPU work and prints them as overlay lines. Items chain themselves into a
 * list when constructed and are not unlinked, so each must outlive the walks over its list. A CPU
 * item sums counter ticks between reads; a GPU item collects an earlier measurement when a later
 * one begins.
 */
#include "core/profiler.h"

#include "core/statsOverlay.h"
#include "rhi/rhi.h"
#include "system/timer.h"

// Constant initialization makes the lists ready before a static item's constructor, in whatever
// file, appends to them.
constinit qelProfileItemList g_profileGPUItems;
constinit qelProfileItemList g_profileCPUItems;

qelProfileItem::qelProfileItem(const char* name, qelProfileItemList& list) : m_pName(name) {
    if (list.m_pLast) {
        list.m_pLast->m_pNext = this;
    } else {
        list.m_pFirst = this;
    }
    list.m_pLast = this;
}

void qelProfileItem::Begin() { m_start = g_pTimer->GetPerformanceCounter(); }

void qelProfileItem::End() { m_accumulated += g_pTimer->GetPerformanceCounter() - m_start; }

double qelProfileItem::GetMilliseconds() {
    const double frequency = static_cast<double>(g_pTimer->GetPerformanceFrequency());
    m_milliseconds = frequency > 0.0 ? static_cast<double>(m_accumulated) * 1000.0 / frequency : 0.0;
    // Reading empties the sum: 5000 ticks at 1000000 per second give 5 ms, and a second read
    // straight after gives 0.
    m_accumulated = 0;
    return m_milliseconds;
}

qelProfileGPUItem::qelProfileGPUItem(const char* name) : qelProfileItem(name, g_profileGPUItems) {}

void qelProfileGPUItem::Begin() {
    if (!m_query.IsValid()) {
        if (!qelRHI::cState) return;
        m_query = qelRHI::cState->CreateTimerQuery();
        if (!m_query.IsValid()) return;
        m_bPending = false;
        m_nanoseconds = 0;
    } else if (!m_query->IsPending()) {
        m_nanoseconds = m_query->GetResult();
        m_milliseconds = static_cast<double>(m_nanoseconds) / 1000000.0;
    }
    // A new measurement starts only once the previous one has been collected.
    m_bPending = m_query->IsPending();
    if (!m_bPending) m_query->Begin();
}

void qelProfileGPUItem::End() {
    // A Begin that found the query still pending started nothing, so nothing is ended here.
    if (m_query.IsValid() && !m_bPending) m_query->End();
}

void qelProfile_DrawItems(const qelProfileItemList& list) {
    for (qelProfileItem* item = list.m_pFirst; item; item = item->Next()) {
        g_pStatsOverlay->DrawLine(qelStatsLine{item->Name(), qelStr::Format("%fms", item->GetMilliseconds())});
    }
    g_pStatsOverlay->Skip();
}
