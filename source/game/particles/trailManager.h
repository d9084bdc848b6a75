#pragma once
// The trail manager as the particles and the game's stop see it. Trails come
// later: until then no trail is started and there are no definitions to free.

#include "framework/kstring.h"

class qelParticle;
class qelTrail;

class qelTrailManager {
public:
    virtual ~qelTrailManager() = default;

    // Starts the named trail on the particle; null when none is made.
    virtual qelTrail* SpawnTrail(const qelStr& name, qelParticle* owner) { return nullptr; }
    // The trail definitions loaded on first use.
    virtual void FreeTrailDefinitions() {}
};

namespace qelGame {
extern qelTrailManager* cTrailManager;
}
