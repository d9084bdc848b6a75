#pragma once
// GPU queries of the OpenGL back end. Occlusion queries count the samples that
// pass while a volume is drawn; timer queries measure GPU time. Both exist on
// every driver but only reach it when the context reports support.

#include "core/types.h"
#include "rhi/rhiResources.h"

class qelRHIOcclusionQueryGL final : public qelRHIOcclusionQuery {
public:
    explicit qelRHIOcclusionQueryGL(qelRefResourceList& list);
    ~qelRHIOcclusionQueryGL() override;

    void Begin() override;
    bool End() override;
    bool GetResult(int32 threshold) override;
    bool IsSupported() override;
    bool IsPending() override;
    void Reset() override { m_bNeverIssued = true; }

    bool m_bNeverIssued = true;
    // At the last Begin the previous result was still outstanding, so nothing
    // was started (and the matching End ends nothing).
    bool m_bPending = false;
};

class qelRHITimerQueryGL final : public qelRHITimerQuery {
public:
    explicit qelRHITimerQueryGL(qelRefResourceList& list);
    ~qelRHITimerQueryGL() override;

    void Begin() override;
    void End() override;
    uint64 GetResult() override;
    bool IsPending() override;

    bool m_bNotEnded = false;  // from construction until the first End
    bool m_bCreated = false;

private:
    static bool IsEnabled();
};

// Random values in [0, 1) from which the scene draws when it decides whether
// to test an occlusion volume again. Entries 0, 1024 and 2048 are 0.
class qelOcclusionRandomTable {
public:
    static constexpr int32 SIZE = 3072;

    qelOcclusionRandomTable();
    // The entry at the read position; the position then advances, wrapping to 0.
    float Next();

    // For tests, which need known draws: one entry, and the read position.
    void SetEntry(int32 index, float value);
    void SetPosition(int32 position);
    int32 Position() const { return m_position; }

private:
    float m_values[SIZE];
    int32 m_position = 0;
};

extern qelOcclusionRandomTable g_occlusionRandom;
