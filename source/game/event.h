#pragma once
// Level action events: numbered, parameterised commands that animation
// frames, particles and scripts fire at a moment. Until the events
// themselves are built, RunAction keeps a record of every event it is
// asked to run (outside the level editor), in order, for whoever reads it.

#include "framework/array.h"
#include "math/vector.h"

class qelGameObject;

struct actionEventRecord_t {
    qelGameObject* instigator;
    qelGameObject* target;
    int32 type;
    float args[8];
    qelVec3 position;
};

class qelActionEvent {
public:
    static constexpr int32 EV_RADIALDAMAGE = 2;

    // Nothing while the level editor is the game's loop.
    static void RunAction(qelGameObject* instigator, qelGameObject* target, int32 type, const float* args,
                          const qelVec3& position);

    static qelArray<actionEventRecord_t>& Recorded();
};
