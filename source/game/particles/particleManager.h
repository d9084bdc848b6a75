#pragma once
// The particle manager: the registry of particle files loaded by name, the
// list mapping type identifiers to file names, and spawning. One instance,
// reached as qelGame::cParticleManager.

#include "framework/array.h"
#include "framework/hashList.h"
#include "framework/stack.h"
#include "framework/kstring.h"
#include "game/particles/particleDefs.h"
#include "math/quaternion.h"
#include "math/vector.h"

class qelActor;
class qelParticle;
class qelRegion;

class qelParticleManager {
public:
    static constexpr const char* PARTICLE_FOLDER = "particles/";

    qelParticleManager() = default;
    // The files stay: what is left at exit goes with the "static" tag's purge.
    virtual ~qelParticleManager() = default;
    qelParticleManager(const qelParticleManager&) = delete;
    qelParticleManager& operator=(const qelParticleManager&) = delete;

    // Loads every file under "particles/".
    virtual void Init();
    // Every live particle goes.
    virtual void RemoveAll();
    // The record of that file, read on first use; never null. A file that
    // cannot be opened is an empty record with typeID -1, loaded clear.
    prtFile_s* Load(const char* name);
    // Entry t is the name of the file whose typeID is t, empty when none.
    const qelArray<qelStr>& TypeNames() const { return m_typeNames; }
    bool IsTypeID(int32 typeID) const { return typeID >= 0 && static_cast<uint32>(typeID) < m_typeNames.Length(); }
    // Forgets every file and type name (a manager that is not the game's).
    void FreeFiles() {
        m_files.Clear();
        m_typeNames.Empty();
    }
    // Prints every entry of the type names.
    void ListParticles() const;

    // Network kinds of a spawn.
    enum netKind_t : int32 { NET_BY_DEFINITION = 0, NET_ALWAYS = 1, NET_NEVER = 2 };
    // Attach codes.
    static constexpr int32 ATTACH_NONE = -1;
    static constexpr int32 ATTACH_SKIP = -9;
    static constexpr int32 MAX_ALIVE_PER_DEFINITION = 200;
    // Bounds of one call and of the whole game: a file cannot make a spawn
    // allocate without end.
    static constexpr int64 MAX_INSTANCES_PER_CALL = 256;
    static constexpr int32 MAX_LIVE_PARTICLES = 8192;
    static constexpr float NEAR_DISTANCE_SQUARED = 41943.035f;
    static constexpr uint32 POOL_STEP = 128;

    // Spawns each definition of the file that passes its tests; the last
    // particle made, or null.
    qelParticle* SpawnParticles(const qelStr& name, qelActor* owner, const qelVec3& parentVelocity,
                                const qelVec3& position, const qelQuat& rotation, qelRegion* region,
                                qelParticle* parentParticle, int32 attachCode, uint16 flags, int32 netKind);
    // Null when the typeID names no file.
    qelParticle* SpawnParticleByIndex(int32 typeID, qelActor* owner, const qelVec3& parentVelocity,
                                      const qelVec3& position, const qelQuat& rotation, qelRegion* region,
                                      qelParticle* parentParticle, uint16 flags);
    // The script's spawns.
    qelParticle* Spawn(const qelStr& name, qelActor* actor, const qelQuat& rotation, const qelVec3& parentVelocity);
    qelParticle* Spawn(int32 typeID, qelActor* actor, const qelQuat& rotation, const qelVec3& parentVelocity);
    qelParticle* Spawn(int32 typeID, qelActor* actor, const qelVec3& position, const qelQuat& rotation,
                       const qelVec3& parentVelocity);
    // The host tells the clients of a network particle.
    bool SpawnNetParticle(qelParticle* particle, int32 typeID, int32 definitionIndex, qelActor* owner,
                          const qelVec3& velocity, const qelVec3& position, const qelQuat& rotation,
                          qelRegion* region, qelParticle* parentParticle, int32 attachCode, uint16 flags);
    // A client makes the particle the host told of.
    qelParticle* SpawnNetParticleClient(int32 typeID, int32 definitionIndex, qelActor* owner,
                                        const qelVec3& velocity, const qelVec3& position, const qelQuat& rotation,
                                        qelParticle* parentParticle, int32 attachCode, uint16 flags);

    // A particle from the pool, or a new one; in the game-object list.
    qelParticle* AllocParticle();
    // Into the live list: grouped by definition, farther ones first.
    void LinkParticle(qelParticle* particle);
    static qelStack<qelParticle*>& Pool();

    // The view position of a local player slot that is active, has a player
    // and a view.
    static bool LocalViewOrigin(int32 slot, qelVec3& origin);
    // Where a particle placed at `to` from `from` ends: cut short where the
    // world stops it.
    static qelVec3 TraceSpawnOffset(qelParticle& particle, const qelVec3& from, const qelVec3& to);

    // Save games: a restored particle waits in the pending list until every
    // object of the save is read; the relink puts them into the live list in
    // order and gives them back their trails.
    void AddPending(qelParticle* particle);
    void ForgetPending(qelParticle* particle);
    int32 PendingCount() const { return static_cast<int32>(m_pending.Length()); }
    void RelinkLoadedParticles();
    // Deletes every pooled particle (before a saved game is restored).
    void EmptyPool();

    static bool s_bShowStats;
    // The frames a sprite's definition lists; 0 without one.
    static int32 SpriteFrameCount(const qelStr& sprite);

private:
    bool PassesSpawnTests(const particleInfo_s& d, const qelVec3& position) const;
    static int64 WholeRandomCount(int64 n);
    bool RestartsInstance(const particleInfo_s& d, qelActor* owner) const;
    qelParticle* MakeParticle(prtFile_s* file, particleInfo_s& d, qelActor* owner, const qelVec3& parentVelocity,
                              const qelVec3& position, const qelQuat& rotation, qelRegion* region,
                              qelParticle* parentParticle, int32 attachCode, uint16 flags);

    qelHashList<prtFile_s> m_files;
    qelArray<qelStr> m_typeNames{64};
    qelArray<qelParticle*> m_pending{64};
};

namespace qelGame {
extern qelParticleManager* cParticleManager;
}
