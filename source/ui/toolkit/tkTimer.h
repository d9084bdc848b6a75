#pragma once
// Timers on objects, run by qelTkProcessTimeouts with the clock's value.
//
// A timer added at time t with interval n is due at t + n. A callback that
// runs at clock value c and returns m is due again at c + m; returning 0 ends
// it (the timer stays with its object, inactive, until removed). Due timers
// run in due order, ties in the order they were added; a timer added or
// rescheduled while timers run waits for the next processing call, so after
// a stall a short timer runs once per call rather than catching up.

#include <cstdarg>
#include <cstddef>

#include "core/types.h"
#include "ui/toolkit/tkEvent.h"

class qelTkObject;
class qelTkTimer;

// The event's object is the timer's object, then the bound arguments. The
// result is the next interval in milliseconds, 0 to end the timer.
using qelTkTimerFn = uint32 (*)(qelTkTimer& timer, const qelTkEvent& event);

class qelTkTimer {
public:
    static void* operator new(std::size_t size, const char* file, int line) noexcept;
    static void operator delete(void* block, const char* file, int line);
    static void operator delete(void* block);

    qelTkObject& GetOwner() const { return *m_pOwner; }
    uint32 GetInterval() const { return m_interval; }
    // Scheduled: neither ended nor removed.
    bool IsActive() const { return m_heapIndex >= 0; }
    uint32 GetDue() const { return m_due; }

    // A block freed with the timer (a poll keeps its state there).
    void SetOwnedData(void* block) { m_pOwnedData = block; }
    void* GetOwnedData() const { return m_pOwnedData; }

private:
    friend class qelTkTimers;
    friend class qelTkTimerQueue;

    ~qelTkTimer();

    qelTkObject* m_pOwner = nullptr;
    qelTkTimerFn m_fn = nullptr;
    qelTkArgs m_bound;
    uint32 m_interval = 0;
    uint32 m_due = 0;
    uint64 m_order = 0;        // ties between equal due times
    int32 m_heapIndex = -1;    // place in the queue, -1 when not scheduled
    bool m_bInBatch = false;   // taken by the processing call that runs
    bool m_bRemoved = false;   // to be freed when that call ends
    qelTkTimer* m_pNext = nullptr;       // the owner's list
    qelTkTimer* m_pNextInBatch = nullptr;
    void* m_pOwnedData = nullptr;
};

// The timers of one object.
class qelTkTimers {
public:
    explicit qelTkTimers(qelTkObject& owner) : m_owner(owner) {}
    qelTkTimers(const qelTkTimers&) = delete;
    qelTkTimers& operator=(const qelTkTimers&) = delete;

    // Due at the clock's value plus the interval. Null when out of memory or
    // the format is bad.
    qelTkTimer* Add(uint32 intervalMs, qelTkTimerFn fn, const char* format = nullptr, ...);
    // False when the timer is not one of this object's (already removed, or
    // another's): a stale handle is harmless.
    bool Remove(qelTkTimer* timer);
    bool Contains(const qelTkTimer* timer) const;
    int32 Count() const;
    void RemoveAll();

private:
    qelTkObject& m_owner;
    qelTkTimer* m_pFirst = nullptr;
};

// Whether any timer is scheduled.
bool qelTkTimersExist();
// Runs every timer due at the clock value.
void qelTkProcessTimeouts(uint32 now);
