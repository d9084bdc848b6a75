/*
 * Keeps named chains of delegates and fires them. Each Invoke variant wraps its argument in a
 * lambda and passes it to Fire, which brackets the walk with EnterFiring and LeaveFiring. Those
 * two keep one stack of running events shared by all tables.
 */
#include "framework/delegate.h"

#include <cstring>

#include "system/system.h"

namespace {

// The events being fired, outermost first. The name is the caller's text,
// which outlives its firing.
struct firing_t {
    const qelDelegateMap* table;
    const char* name;
};

firing_t s_firing[qelDelegateMap::MAX_FIRING_DEPTH];
int32 s_firingDepth = 0;

bool IsFiring(const qelDelegateMap* table, const char* name) {
    for (int32 i = 0; i < s_firingDepth; i++) {
        // Compares the text, since the same event may be named through different pointers.
        if (s_firing[i].table == table && std::strcmp(s_firing[i].name, name) == 0) return true;
    }
    return false;
}

}  // namespace

void qelDelegateMap::Add(const chain_t& delegate) {
    if (!delegate.IsValid()) return;
    auto* node = m_chains.Find(delegate->name.c_str());
    if (node) {
        node->value->Append(delegate);
        return;
    }
    // The key points into the delegate's own name, so the head must stay in the map as long as its
    // entry does.
    m_chains.Add(delegate->name.c_str(), delegate);
}

void qelDelegateMap::Invoke(const char* name) {
    Fire(name, [](qelDelegateCallbackBase& delegate) { delegate.Invoke(); });
}

void qelDelegateMap::InvokePointer(const char* name, void* pointer) {
    Fire(name, [pointer](qelDelegateCallbackBase& delegate) { delegate.InvokePointer(pointer); });
}

void qelDelegateMap::InvokeFloat(const char* name, float value) {
    Fire(name, [value](qelDelegateCallbackBase& delegate) { delegate.InvokeFloat(value); });
}

int32 qelDelegateMap::FiringDepth() { return s_firingDepth; }

bool qelDelegateMap::EnterFiring(const char* name) const {
    if (IsFiring(this, name)) {
        g_pSystem->Warning("qelDelegateMap: \"%s\" not fired: it is already firing on this table\n", name);
        return false;
    }
    // Refusing here also keeps the write below inside s_firing.
    if (s_firingDepth >= MAX_FIRING_DEPTH) {
        g_pSystem->Warning("qelDelegateMap: \"%s\" not fired: events nested %i deep\n", name, s_firingDepth);
        return false;
    }
    s_firing[s_firingDepth++] = {this, name};
    return true;
}

// Pops the newest entry, so it must be called once for each EnterFiring that returned true,
// innermost first.
void qelDelegateMap::LeaveFiring() { s_firingDepth--; }
