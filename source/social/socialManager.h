#pragma once
// The online services: started by the program entry before anything else,
// pumped once per pass of the session loop (and between the steps of the
// game's start and while a movie plays) and released last at shutdown. The
// base answers as if no service were there; the online manager
// (social/online/socialManagerOnline.h) is the instance the game uses.

#include "core/types.h"

enum socialFlags_t : uint32 {
    // Cheats were used: achievements and statistics are not reported.
    SOCIALF_CHEATSUSED = 0x1,
};

// What a platform needs to start its service client.
struct qelPlatformCredentials {
    int32 platform = 0;  // 0 none, 2 the online service
    const char* clientId = nullptr;
    const char* clientSecret = nullptr;
};

class qelSocialManager {
public:
    virtual ~qelSocialManager() = default;

    // True when the service started; without it the game runs offline.
    virtual bool Init() { return false; }
    virtual void Shutdown() {}
    virtual void Update() {}
    virtual bool IsInitialised() const { return false; }
    // The name of a local player (0 the first; further players on one
    // machine follow it). Never null.
    virtual const char* GetUserName(int32 localPlayer);
    virtual qelPlatformCredentials SetPlatformCredentials() { return {}; }
    // Why a start that was asked for failed, for the player to read; empty
    // when the service runs or no start was asked for (no credentials).
    virtual const char* OfflineReason() const { return ""; }

    bool CheatsUsed() const { return (m_flags & SOCIALF_CHEATSUSED) != 0; }

    uint32 m_flags = 0;  // socialFlags_t
};

extern qelSocialManager* g_pSocialManager;
