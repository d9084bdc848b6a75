#include "game/particles/screenShake.h"

void qelScreenShakeEmitter::SpawnShake(const qelVec3& position, const qelVec3& shake, float radius, bool flag) {
    Recorded().Push({position, shake, radius, flag});
}

qelArray<screenShakeRecord_t>& qelScreenShakeEmitter::Recorded() {
    static qelArray<screenShakeRecord_t> records;
    return records;
}
