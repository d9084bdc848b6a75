#pragma once
// The extras gallery as the game's start and stop see it: its entries are
// read at start, its progress written at shutdown. The entries come with
// the gallery; until then there is nothing to read or write.

#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"

class qelGallery {
public:
    virtual ~qelGallery() = default;

    virtual void Init() {}
    virtual void SaveProgress() {}
    // The entry of that actor type is enabled and counted. Until the entries
    // exist the types are only kept, in call order.
    virtual void MarkCollected(int32 actorType) { m_collected.Push(actorType); }
    // Every entry of that actor type is enabled and its fired count goes
    // up. Until the entries exist the types are only kept, in call order.
    virtual void CountFired(int32 actorType) { m_fired.Push(actorType); }
    // Opens the entry of that name. Until the entries exist the stand-in
    // keeps the last name it was given and counts the calls.
    virtual void EnableByName(const char* name) {
        m_lastEnabled = name ? name : "";
        m_enableCount++;
    }

    // A kill of the enemy whose model is at that resource path. Until the
    // entries exist the stand-in keeps the paths, in call order.
    virtual void AddKill(const qelStr& modelPath) { m_killed.Push(modelPath); }

    qelArray<int32> m_collected{16};
    qelArray<qelStr> m_killed{16};
    qelArray<int32> m_fired{16};
    qelStr m_lastEnabled;
    int32 m_enableCount = 0;
};

extern qelGallery* g_pGallery;
