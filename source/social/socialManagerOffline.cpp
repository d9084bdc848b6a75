#include "social/socialManager.h"

// No online service yet: every call does nothing.
class qelSocialManagerOffline final : public qelSocialManager {
public:
    void Init() override {}
    void Update() override {}
    void Shutdown() override {}
};

static qelSocialManagerOffline s_socialManager;
qelSocialManager* g_pSocialManager = &s_socialManager;
