#pragma once
// The online service: started by the program entry before anything else,
// pumped once per pass of the session loop and released last at shutdown.

class qelSocialManager {
public:
    virtual ~qelSocialManager() = default;
    virtual void Init() = 0;
    virtual void Update() = 0;
    virtual void Shutdown() = 0;
};

extern qelSocialManager* g_pSocialManager;
