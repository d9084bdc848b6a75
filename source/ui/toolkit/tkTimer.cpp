/*
 * Keeps the timers of all objects in one shared heap and runs those that are due. A timer can be
 * in two places: its owner's linked list, until it is removed, and the heap, only while it is
 * scheduled. Process moves due timers from the heap to a batch list, calls them and pushes back
 * those that return an interval. Remove frees a timer at once unless it is in that batch, where
 * Process frees it later; a callback can therefore remove its own timer.
 */
#include "ui/toolkit/tkTimer.h"

#include "core/assert.h"
#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkCore.h"
#include "ui/toolkit/tkObject.h"

// The scheduled timers as a binary heap ordered by due time, then by the
// order they were added. Due times compare by their difference, so the
// order holds across the wrap of the 32-bit clock.
class qelTkTimerQueue {
public:
    static bool Empty() { return s_count == 0; }
    static qelTkTimer* Top() { return s_pHeap[0]; }

    static bool Push(qelTkTimer* timer) {
        // On failure the timer is unchanged, its m_heapIndex still -1, so it counts as not
        // scheduled.
        if (s_count == s_capacity && !Grow()) return false;
        timer->m_heapIndex = s_count;
        s_pHeap[s_count++] = timer;
        SiftUp(timer->m_heapIndex);
        return true;
    }

    static void Erase(qelTkTimer* timer) {
        const int32 index = timer->m_heapIndex;
        if (index < 0) return;
        timer->m_heapIndex = -1;
        qelTkTimer* moved = s_pHeap[--s_count];
        if (index < s_count) {
            Place(moved, index);
            // The last timer fills the gap and may come from another branch, so it can belong
            // above or below this place. SiftDown starts from m_heapIndex because SiftUp may have
            // moved it.
            SiftUp(index);
            SiftDown(moved->m_heapIndex);
        }
    }

    // An empty queue gives its block back, so that no toolkit memory stays
    // behind once every timer is gone.
    static void ReleaseIfEmpty() {
        if (s_count > 0 || !s_pHeap) return;
        QEL_TK_FREE(s_pHeap);
        s_pHeap = nullptr;
        s_capacity = 0;
    }

    static void Process(uint32 now);

    static bool Before(const qelTkTimer* a, const qelTkTimer* b) {
        // The unsigned difference is read as signed: 0xFFFFFFF0 - 0x10 gives -32, so the timer due
        // before the wrap comes first. This holds for due times less than 2^31 ms apart.
        const int32 difference = static_cast<int32>(a->m_due - b->m_due);
        return difference != 0 ? difference < 0 : a->m_order < b->m_order;
    }

private:
    static bool Grow() {
        const int32 capacity = s_capacity ? s_capacity * 2 : 64;
        // The result goes to a local first, so a failed call leaves s_pHeap and the timers in it
        // in place.
        void* heap = QEL_TK_REALLOC(s_pHeap, static_cast<std::size_t>(capacity) * sizeof(qelTkTimer*));
        if (!heap) return false;
        s_pHeap = static_cast<qelTkTimer**>(heap);
        s_capacity = capacity;
        return true;
    }

    static void Place(qelTkTimer* timer, int32 index) {
        s_pHeap[index] = timer;
        timer->m_heapIndex = index;
    }

    static void SiftUp(int32 index) {
        qelTkTimer* timer = s_pHeap[index];
        while (index > 0) {
            const int32 parent = (index - 1) / 2;
            if (!Before(timer, s_pHeap[parent])) break;
            Place(s_pHeap[parent], index);
            index = parent;
        }
        Place(timer, index);
    }

    static void SiftDown(int32 index) {
        qelTkTimer* timer = s_pHeap[index];
        for (;;) {
            int32 child = index * 2 + 1;
            if (child >= s_count) break;
            if (child + 1 < s_count && Before(s_pHeap[child + 1], s_pHeap[child])) child++;
            if (!Before(s_pHeap[child], timer)) break;
            Place(s_pHeap[child], index);
            index = child;
        }
        Place(timer, index);
    }

    static constinit inline qelTkTimer** s_pHeap = nullptr;
    static constinit inline int32 s_count = 0;
    static constinit inline int32 s_capacity = 0;
};

namespace {

// Raised only in Add: a rescheduled timer keeps its number, so ties still go by when the timers
// were added.
constinit uint64 s_lastOrder = 0;
constinit bool s_bProcessing = false;

bool IsDue(const qelTkTimer& timer, uint32 now) { return static_cast<int32>(timer.GetDue() - now) <= 0; }

}  // namespace

// Being noexcept, a null result makes the new expression yield null without running the
// constructor, which the null test in Add relies on.
void* qelTkTimer::operator new(std::size_t size, const char* file, int line) noexcept {
    return qelTkMalloc(size, file, line);
}

void qelTkTimer::operator delete(void* block, const char*, int) { qelTkFree(block); }

void qelTkTimer::operator delete(void* block) { qelTkFree(block); }

qelTkTimer::~qelTkTimer() { QEL_TK_FREE(m_pOwnedData); }

qelTkTimer* qelTkTimers::Add(uint32 intervalMs, qelTkTimerFn fn, const char* format, ...) {
    if (m_owner.IsDying()) return nullptr;
    auto* timer = QEL_TK_NEW(qelTkTimer)();
    if (!timer) return nullptr;
    va_list values;
    va_start(values, format);
    const bool formatRead = timer->m_bound.PushFormat(format, values);
    va_end(values);
    if (!formatRead) {
        qelTkSetError("Bad argument format \"%s\" for a timer", format);
        delete timer;
        return nullptr;
    }
    timer->m_pOwner = &m_owner;
    timer->m_fn = fn;
    timer->m_interval = intervalMs;
    timer->m_due = qelTkGetTicks() + intervalMs;
    timer->m_order = ++s_lastOrder;
    // m_due and m_order must be set by now, since Push compares them. The owner's list gets the
    // timer only after this worked, so the failure path can delete it without unlinking.
    if (!qelTkTimerQueue::Push(timer)) {
        delete timer;
        return nullptr;
    }
    timer->m_pNext = m_pFirst;
    m_pFirst = timer;
    return timer;
}

bool qelTkTimers::Contains(const qelTkTimer* timer) const {
    for (const qelTkTimer* at = m_pFirst; at; at = at->m_pNext) {
        if (at == timer) return true;
    }
    return false;
}

// A timer taken by the processing call that runs is only flagged: that call
// frees it when it comes to it, without running it.
bool qelTkTimers::Remove(qelTkTimer* timer) {
    for (qelTkTimer** link = &m_pFirst; *link; link = &(*link)->m_pNext) {
        if (*link != timer) continue;
        *link = timer->m_pNext;
        timer->m_pNext = nullptr;
        qelTkTimerQueue::Erase(timer);
        qelTkTimerQueue::ReleaseIfEmpty();
        if (timer->m_bInBatch) {
            timer->m_bRemoved = true;
        } else {
            delete timer;
        }
        return true;
    }
    return false;
}

int32 qelTkTimers::Count() const {
    int32 count = 0;
    for (const qelTkTimer* at = m_pFirst; at; at = at->m_pNext) count++;
    return count;
}

void qelTkTimers::RemoveAll() {
    while (m_pFirst) Remove(m_pFirst);
}

bool qelTkTimersExist() { return !qelTkTimerQueue::Empty(); }

// The due timers are taken out first, in order, so that a timer added or
// rescheduled by a callback cannot run again in the same call.
void qelTkTimerQueue::Process(uint32 now) {
    // A callback that asks for processing again returns at once; the outer call goes on with its
    // batch.
    if (s_bProcessing) return;
    s_bProcessing = true;
    qelTkDelivery delivery;
    qelTkTimer* first = nullptr;
    qelTkTimer** tail = &first;
    while (!qelTkTimerQueue::Empty() && IsDue(*qelTkTimerQueue::Top(), now)) {
        qelTkTimer* timer = qelTkTimerQueue::Top();
        qelTkTimerQueue::Erase(timer);
        timer->m_bInBatch = true;
        *tail = timer;
        tail = &timer->m_pNextInBatch;
    }
    qelTkTimer* next = nullptr;
    for (qelTkTimer* timer = first; timer; timer = next) {
        // Read before the callback, as the link is cleared and the timer may be deleted below.
        next = timer->m_pNextInBatch;
        // m_bRemoved is tested first, so the owner pointer of a removed timer is not followed.
        if (!timer->m_bRemoved && !timer->m_pOwner->IsDying()) {
            qelTkEvent event("timeout", timer->m_pOwner, nullptr);
            const bool fits = event.Args().PushAll(timer->m_bound);
            qelAssert(fits);
            const uint32 interval = timer->m_fn(*timer, event);
            if (!timer->m_bRemoved && interval > 0) {
                timer->m_interval = interval;
                // Counted from now and not from the old due time: due at 100 and run at 350, a
                // result of 50 gives 400.
                timer->m_due = now + interval;
                // Without room in the heap the timer stays in its owner's list, inactive, with
                // interval 0.
                if (!qelTkTimerQueue::Push(timer)) timer->m_interval = 0;
            }
        }
        timer->m_bInBatch = false;
        timer->m_pNextInBatch = nullptr;
        if (timer->m_bRemoved) delete timer;
    }
    ReleaseIfEmpty();
    s_bProcessing = false;
}

void qelTkProcessTimeouts(uint32 now) { qelTkTimerQueue::Process(now); }
