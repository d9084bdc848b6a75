#pragma once
// The player's pawn class. Its class record, its place among the actors,
// the player record it belongs to and the view it gives exist so far: the
// factory makes one for type 20000, and the object walk and saves tell
// puppets apart by it. Movement, input and weapons come with the player.

#include "game/actor.h"

class qelPlayer;
class qelRenderView;

class qelPuppet : public qelActor {
    QEL_DECLARE_CLASS(qelPuppet)
public:
    // Puts the eye into the view: until the puppet moves and has an eye
    // height, its origin and angles.
    virtual void SetupView(qelRenderView& view);

    qelPlayer* m_pPlayer = nullptr;
};
