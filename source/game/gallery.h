#pragma once
// The extras gallery as the game's start and stop see it: its entries are
// read at start, its progress written at shutdown. The entries come with
// the gallery; until then there is nothing to read or write.

#include "core/types.h"
#include "framework/array.h"

class qelGallery {
public:
    virtual ~qelGallery() = default;

    virtual void Init() {}
    virtual void SaveProgress() {}
    // The entry of that actor type is enabled and counted. Until the entries
    // exist the types are only kept, in call order.
    virtual void MarkCollected(int32 actorType) { m_collected.Push(actorType); }

    qelArray<int32> m_collected{16};
};

extern qelGallery* g_pGallery;
