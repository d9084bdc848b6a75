#include "framework/delegate.h"

#include "system/system.h"

namespace {
int32 s_firingDepth = 0;
}

void qelDelegateMap::Add(const chain_t& delegate) {
    if (!delegate.IsValid()) return;
    auto* node = m_chains.Find(delegate->name.c_str());
    if (node) {
        node->value->Append(delegate);
        return;
    }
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

bool qelDelegateMap::EnterFiring(const char* name) {
    if (s_firingDepth >= MAX_FIRING_DEPTH) {
        g_pSystem->Warning("qelDelegateMap: \"%s\" not fired: events nested %i deep\n", name, s_firingDepth);
        return false;
    }
    s_firingDepth++;
    return true;
}

void qelDelegateMap::LeaveFiring() { s_firingDepth--; }
