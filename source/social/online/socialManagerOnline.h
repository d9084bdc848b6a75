#pragma once
// The online service in the game: started with the client credentials of
// the settings (QEL_ONLINE_CLIENT_ID, QEL_ONLINE_CLIENT_SECRET; the secret
// is passed on by the service and never read here), the achievements, user
// names and lobbies made ready, and the user signed in. Sign-in completes
// later, in a callback during Update. A failed start leaves no service
// behind: the game runs offline, as without credentials.

#include <string>

#include "social/socialManager.h"

class qelOnlineAuthListener;

class qelSocialManagerOnline final : public qelSocialManager {
public:
    // What a start without both credentials writes, once.
    static constexpr const char* NOT_SIGNED_IN_LINE =
        "Online service: not signed in (QEL_ONLINE_CLIENT_ID and QEL_ONLINE_CLIENT_SECRET are not both set); "
        "playing offline\n";

    // Without both credentials in the environment: that one line, and false.
    bool Init() override;
    void Shutdown() override;
    void Update() override;
    bool IsInitialised() const override { return m_initialised; }
    const char* GetUserName(int32 localPlayer) override;
    qelPlatformCredentials SetPlatformCredentials() override;
    const char* OfflineReason() const override { return m_offlineReason.c_str(); }

    void ReinitSubsystems();
    void ShutdownSubsystems();
    // Asks the service to sign the user in; false without its user service.
    bool SignIn();

private:
    bool m_initialised = false;
    qelOnlineAuthListener* m_pAuthListener = nullptr;
    std::string m_offlineReason;
};
