/*
 * Counts spawns in one static shared by all instances.
 */
#include "game/creditsObject.h"

QEL_DEFINE_CLASS(qelCreditsObject, qelActor);

int32 qelCreditsObject::s_spawnCount = 0;

void qelCreditsObject::Spawn() {
    qelActor::Spawn();
    s_spawnCount++;
}
