#pragma once
// The enemies a noise reaches: the world's actor tree walked depth first
// with an explicit stack of pending nodes. A node whose x and y bounds meet
// the box offers its linked actors; a child is reached while the box comes
// within SPLIT_MARGIN of its side of the split, since an object straddling
// a split is linked above it.

#include "math/bounds.h"

class qelActor;
class qelAreaNode;
class qelEnemyAIComponent;

class qelNoiseWalk {
public:
    static constexpr int32 ACTOR_NODES_COUNT = 1024;
    static constexpr float SPLIT_MARGIN = 128.0f;

    virtual ~qelNoiseWalk() = default;
    // A listening enemy in a reached node: not removed, neither hidden nor
    // dead, with an enemy AI component.
    virtual void Hear(qelActor& actor, qelEnemyAIComponent& ai) = 0;
    // Says that the walk stops short: more nodes were pending than the
    // stack holds.
    virtual void ReportOverflow();

    // The world's actor tree; false when the walk stopped short because more
    // nodes were pending than the stack holds (with a warning).
    bool Walk(const qelBBox& box);
    bool Walk(qelAreaNode* root, const qelBBox& box);

private:
    void OfferActors(qelAreaNode& node);
};
