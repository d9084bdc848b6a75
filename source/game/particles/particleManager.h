#pragma once
// The particle manager as the actors see it: a table of loaded particle
// files reached by index, and spawning a file's particles at a place. Until
// the particle system is built, the table is only a count that can be set,
// and each spawn is kept as a record, in order, while a test records them.

#include "framework/array.h"
#include "math/quaternion.h"
#include "math/vector.h"

class qelActor;
class qelGameObject;
class qelParticle;
class qelRegion;

struct particleSpawnRecord_t {
    int32 file;  // index in the table of loaded files
    qelActor* owner;
    qelVec3 velocity;
    qelVec3 position;
    qelQuat rotation;
    qelRegion* region;
    qelGameObject* target;
    int32 impactIndex;
    uint32 flags;
    int32 netKind;
};

class qelParticleManager {
public:
    static int32 NumParticleFiles();
    static void SetNumParticleFiles(int32 count);

    // Null: no particle is made yet.
    static qelParticle* SpawnParticles(int32 file, qelActor* owner, const qelVec3& velocity, const qelVec3& position,
                                       const qelQuat& rotation, qelRegion* region, qelGameObject* target,
                                       int32 impactIndex, uint32 flags, int32 netKind);

    static qelArray<particleSpawnRecord_t>& Recorded();
    static void SetRecording(bool on);
};
