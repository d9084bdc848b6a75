#pragma once
// The end credits' actor: the credits cinema constructs and spawns one.
// Until the credits roll it only counts its spawns.

#include "game/actor.h"

class qelCreditsObject : public qelActor {
    QEL_DECLARE_CLASS(qelCreditsObject)
public:
    void Spawn() override;

    static int32 s_spawnCount;
};
