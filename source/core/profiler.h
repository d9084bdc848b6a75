#pragma once
// Profiler items: small named timers placed around a piece of work, measured
// every frame and shown as statistics lines. A CPU item reads the
// performance counter; a GPU item measures with a timer query of the
// rendering interface and reads each result only once the GPU has it.
// Items are static objects that append themselves to a list.

#include "core/types.h"
#include "framework/refCount.h"

class qelProfileItem;
class qelRHITimerQuery;

struct qelProfileItemList {
    qelProfileItem* m_pFirst = nullptr;
    qelProfileItem* m_pLast = nullptr;
};

class qelProfileItem {
public:
    qelProfileItem(const char* name, qelProfileItemList& list);
    virtual ~qelProfileItem() = default;

    qelProfileItem(const qelProfileItem&) = delete;
    qelProfileItem& operator=(const qelProfileItem&) = delete;

    virtual void Begin();
    virtual void End();
    // The time measured since the last read; several Begin/End pairs add up.
    virtual double GetMilliseconds();
    // Adds a span measured by the caller, in performance-counter ticks.
    void AddTicks(uint64 ticks) { m_accumulated += ticks; }

    const char* Name() const { return m_pName; }
    qelProfileItem* Next() const { return m_pNext; }

protected:
    qelProfileItem* m_pNext = nullptr;
    const char* m_pName;
    uint64 m_start = 0;
    uint64 m_accumulated = 0;
    double m_milliseconds = 0.0;
};

class qelProfileGPUItem : public qelProfileItem {
public:
    // Joins the global GPU item list.
    explicit qelProfileGPUItem(const char* name);

    void Begin() override;
    void End() override;
    // The last collected result; 0 until one arrives.
    double GetMilliseconds() override { return m_milliseconds; }

    uint64 LastNanoseconds() const { return m_nanoseconds; }

private:
    qelRefCountPtr<qelRHITimerQuery> m_query;
    bool m_bPending = false;
    uint64 m_nanoseconds = 0;
};

extern constinit qelProfileItemList g_profileGPUItems;
// The CPU time items of the game ("Game Loop Time" among them).
extern constinit qelProfileItemList g_profileCPUItems;

// One statistics line per item ("%fms"), then a blank line.
void qelProfile_DrawItems(const qelProfileItemList& list);
