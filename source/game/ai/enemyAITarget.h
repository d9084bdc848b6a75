#pragma once
// The closest-actor filters of the enemy's target search: something to
// throw, a leader to follow and cover to hide behind. Each searches a box
// and never answers the owner itself.

#include "game/actors/actorAreaNodeIterator.h"

class qelFindThrowable : public qelFindClosestActor {
public:
    bool Test(qelActor* actor) override;
    static qelActor* Find(const qelBBox& box, qelActor* owner);
};

class qelFindLeader : public qelFindClosestActor {
public:
    bool Test(qelActor* actor) override;
    static qelActor* Find(const qelBBox& box, qelActor* owner);
};

class qelFindCover : public qelFindClosestActor {
public:
    bool Test(qelActor* actor) override;
    static qelActor* Find(const qelBBox& box, qelActor* owner);
};
