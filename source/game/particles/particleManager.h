#pragma once
// The particle manager: the registry of particle files loaded by name, the
// list mapping type identifiers to file names, and spawning. One instance,
// reached as qelGame::cParticleManager.
//
// Callers that spawn by table index (components, level events, the damage
// path) still go through the recorder below until they move to type
// identifiers: each such spawn is kept as a record while a test records.

#include "framework/array.h"
#include "framework/hashList.h"
#include "framework/kstring.h"
#include "game/particles/particleDefs.h"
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
    static constexpr const char* PARTICLE_FOLDER = "particles/";

    qelParticleManager() = default;
    virtual ~qelParticleManager() { m_files.Clear(); }
    qelParticleManager(const qelParticleManager&) = delete;
    qelParticleManager& operator=(const qelParticleManager&) = delete;

    // Loads every file under "particles/".
    virtual void Init();
    // Every live particle goes.
    virtual void RemoveAll() {}
    // The record of that file, read on first use; never null. A file that
    // cannot be opened is an empty record with typeID -1, loaded clear.
    prtFile_s* Load(const char* name);
    // Entry t is the name of the file whose typeID is t, empty when none.
    const qelArray<qelStr>& TypeNames() const { return m_typeNames; }
    bool IsTypeID(int32 typeID) const { return typeID >= 0 && static_cast<uint32>(typeID) < m_typeNames.Length(); }
    // Prints every entry of the type names.
    void ListParticles() const;

    static int32 NumParticleFiles();
    static void SetNumParticleFiles(int32 count);
    // Null: the recorder makes no particle.
    static qelParticle* SpawnParticles(int32 file, qelActor* owner, const qelVec3& velocity, const qelVec3& position,
                                       const qelQuat& rotation, qelRegion* region, qelGameObject* target,
                                       int32 impactIndex, uint32 flags, int32 netKind);
    static qelArray<particleSpawnRecord_t>& Recorded();
    static void SetRecording(bool on);

private:

    qelHashList<prtFile_s> m_files;
    qelArray<qelStr> m_typeNames{64};
};

namespace qelGame {
extern qelParticleManager* cParticleManager;
}
