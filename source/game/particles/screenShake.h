#pragma once
// Screen shakes as the level actions start them. Until the effects are
// built, each shake asked for is kept as a record, in order, while a test
// records them.

#include "framework/array.h"
#include "math/vector.h"

struct screenShakeRecord_t {
    qelVec3 position;
    qelVec3 shake;
    float radius;
    bool flag;
};

class qelScreenShakeEmitter {
public:
    static void SpawnShake(const qelVec3& position, const qelVec3& shake, float radius, bool flag);
    static qelArray<screenShakeRecord_t>& Recorded();
    static void SetRecording(bool on);
};
