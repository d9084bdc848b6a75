#pragma once
// The particle manager as the game's start and the play loop see it. The
// particles and their trails come with the effects; until then there is
// nothing to load, remove or free.

class qelParticleManager {
public:
    virtual ~qelParticleManager() = default;

    virtual void Init() {}
    // Every live particle goes.
    virtual void RemoveAll() {}
    // The trail definitions loaded on first use.
    virtual void FreeTrailDefinitions() {}
};

extern qelParticleManager* g_pParticleManager;
