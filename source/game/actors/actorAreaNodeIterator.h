#pragma once
// The closest accepted actor in a box, found by walking the world's actor
// area-node tree breadth first instead of every object. A filter is a
// functor object with one test.

#include "math/bounds.h"

class qelActor;

class qelFindClosestActor {
public:
    // The walk's queue is a fixed array: the tree has at most 1024 nodes.
    static constexpr int32 ACTOR_NODES_COUNT = 1024;
    // Objects straddling a split are linked above it; the walk looks this far past it.
    static constexpr float SPLIT_MARGIN = 128.0f;

    virtual ~qelFindClosestActor() = default;
    virtual bool Test(qelActor* actor) { return false; }

    // The accepted actor closest to the excluded actor's origin (to the
    // box's centre without one); the first met among equals; null for none.
    static qelActor* Search(qelFindClosestActor& filter, const qelBBox& box, qelActor* excluded);
};

// Living enemies that can be seen: the proximity particles' prey.
class qelFindPFMEnemy : public qelFindClosestActor {
public:
    bool Test(qelActor* actor) override;
    static qelFindPFMEnemy& Instance();
};
