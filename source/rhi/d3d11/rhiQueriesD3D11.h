#pragma once
// Direct3D 11 timer queries: a pair of timestamps whose difference, in the
// device's timestamp ticks, is the result. A pair stays in flight until its
// result has been read; meanwhile begin and end do nothing.

#include "rhi/d3d11/d3d11Ref.h"
#include "rhi/d3d11standin/d3d11Standin.h"
#include "rhi/rhiResources.h"

class qelRHITimerQueryD3D11 final : public qelRHITimerQuery {
public:
    explicit qelRHITimerQueryD3D11(qelRefResourceList& list);

    void Begin() override;
    void End() override;
    // The last result while the pair is pending; 0 before the first end.
    uint64 GetResult() override;
    // The query keeps its own pending flag; this answer is always false.
    bool IsPending() override { return false; }

    bool m_bNotYetEnded = true;
    bool m_bCreated = false;
    bool m_bPending = false;
    qelD3D11Ref<ID3D11Query> m_pQuery[2];  // begin, end
    uint64 m_lastResult = 0;
};
