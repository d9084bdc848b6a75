#pragma once
// The online service: started by the program entry before anything else,
// pumped once per pass of the session loop and released last at shutdown.

#include "core/types.h"

enum socialFlags_t : uint32 {
    // Cheats were used: achievements and statistics are not reported.
    SOCIALF_CHEATSUSED = 0x1,
};

class qelSocialManager {
public:
    virtual ~qelSocialManager() = default;
    virtual void Init() = 0;
    virtual void Update() = 0;
    virtual void Shutdown() = 0;

    bool CheatsUsed() const { return (m_flags & SOCIALF_CHEATSUSED) != 0; }

    uint32 m_flags = 0;  // socialFlags_t
};

extern qelSocialManager* g_pSocialManager;
