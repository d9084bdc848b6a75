/*
 * Measures GPU time as the difference of two timestamp queries, one recorded at each end of the
 * timed span. Begin and End only record; GetResult polls without waiting, and it sets the pending
 * flag that makes both skip until a later poll succeeds.
 */
#include "rhi/d3d11/rhiQueriesD3D11.h"

#include "core/assert.h"
#include "rhi/d3d11/rhiContextD3D11.h"
#include "rhi/d3d11/rhiStateD3D11.h"

namespace {

// False while the data is not yet there.
bool ReadTimestamp(ID3D11Query* query, uint64& ticks) {
    // GetData returns S_FALSE, which is a success code, while the result is missing, so the test
    // is for S_OK exactly.
    return qelRHIContextD3D11::Context()->GetData(query, &ticks, sizeof(ticks), 0) == S_OK;
}

}  // namespace

qelRHITimerQueryD3D11::qelRHITimerQueryD3D11(qelRefResourceList& list) : qelRHITimerQuery(list) {
    const D3D11_QUERY_DESC desc = {D3D11_QUERY_TIMESTAMP, 0};
    for (qelD3D11Ref<ID3D11Query>& query : m_pQuery) {
        const HRESULT result = qelRHIContextD3D11::Device()->CreateQuery(&desc, query.Receive());
        if (FAILED(result)) D3D11_ReportError("CreateQuery", result, __FILE__, __LINE__);
    }
    m_bCreated = true;
}

// A timestamp query is recorded by its End.
void qelRHITimerQueryD3D11::Begin() {
    if (m_bPending) return;
    qelAssert(m_pQuery[0].RefType());
    if (!m_pQuery[0].RefType()) return;
    qelRHIContextD3D11::Context()->End(m_pQuery[0].RefType());
}

void qelRHITimerQueryD3D11::End() {
    if (m_bPending) return;
    qelAssert(m_pQuery[1].RefType());
    if (!m_pQuery[1].RefType()) return;
    qelRHIContextD3D11::Context()->End(m_pQuery[1].RefType());
    m_bNotYetEnded = false;
}

// An end not after its begin never completes: the pair stays pending.
uint64 qelRHITimerQueryD3D11::GetResult() {
    // Guards only the time before the first End, since the flag is not set again.
    if (m_bNotYetEnded) return 0;
    uint64 end = 0;
    uint64 begin = 0;
    const bool endReady = ReadTimestamp(m_pQuery[1].RefType(), end);
    const bool beginReady = ReadTimestamp(m_pQuery[0].RefType(), begin);
    // A begin of 1000 and an end of 1600 give 600 ticks. Until both are ready the previous result
    // is returned, 0 if there was none.
    if (endReady && beginReady && end > begin) {
        m_bPending = false;
        m_lastResult = end - begin;
        return m_lastResult;
    }
    m_bPending = true;
    return m_lastResult;
}

qelRHITimerQuery* qelRHIStateD3D11::CreateTimerQuery() { return new qelRHITimerQueryD3D11(m_timerQueries); }
