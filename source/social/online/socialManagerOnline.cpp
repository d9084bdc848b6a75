/*
 * Starts, pumps and stops the online service, and puts the service's lobby objects in the game's
 * globals while it runs. Init creates the service, makes the sign-in listener, swaps the globals,
 * readies the subsystems and asks for sign-in; the answer comes later, when Update lets the
 * service process its data. Shutdown releases the listeners before it ends the service.
 * m_initialised decides whether user names come from the service or from the base class.
 */
#include "social/online/socialManagerOnline.h"

#include <cstdio>
#include <cstdlib>

#include "social/online/socialOnlineHeapObject.h"
#include "social/online/socialLobbiesOnline.h"
#include "social/online/socialLobbyManagerOnline.h"
#include "social/online/socialOnlineUser.h"
#include "social/online/socialOnlineUtils.h"
#include "social/socialAchievements.h"
#include "social/socialLobby.h"
#include "social/socialLobbyMgr.h"

namespace {

constexpr int32 PLATFORM_ONLINE_SERVICE = 2;

const char* AuthFailureText(qelOnline::authFailure_t reason) {
    switch (reason) {
        case qelOnline::AUTH_FAILURE_UNDEFINED:
            return "Undefined error.";
        case qelOnline::AUTH_FAILURE_NOT_INSTALLED:
            return "Online service is not installed properly or fails to start.";
        case qelOnline::AUTH_FAILURE_NOT_SIGNED_IN:
            return "Online service is not signed in properly.";
        case qelOnline::AUTH_FAILURE_NO_BACKEND:
            return "Unable to communicate with backend services.";
        case qelOnline::AUTH_FAILURE_INVALID_CREDENTIALS:
            return "Username, password or session token is invalid.";
    }
    // Outside the switch, so a code that is none of the listed values still gets a text.
    return "Unknown error.";
}

qelOnline::IService* Service() { return qelOnline::Factory::GetInstance(); }

// A variable that is set but empty counts as not given.
bool SettingGiven(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

// Sign-in is only reported: what needs the service fails later on its own.
class qelOnlineAuthListener final : public qelOnline::AuthListener, public qelOnlineHeapObject {
public:
    void OnAuthSuccess() override {
        qelOnlineGuarded([] {
            qelOnline::IService* service = Service();
            if (!service) return;
            qelOnline::IUser* user = service->User();
            if (user) {
                qelOnline::IFriends* friends = service->Friends();
                if (!user->IsOnline()) {
                    qelOnlineLogPrint("Online service: Successfully signed in, but in the offline mode\n");
                } else if (friends) {
                    qelOnlineLogPrint("Online service: Successfully signed in as '%s'\n", friends->GetPersonaName());
                }
            }
            // The answer reaches the achievements' listeners.
            qelOnline::IStats* stats = service->Stats();
            // Kept apart from the logging above, so the request also goes out in offline mode or
            // without a friends service, as long as the user counts as signed in.
            if (stats && user && user->IsSignedIn()) stats->StatsRequest(user->GetUserID());
        });
    }
    void OnAuthFailure(qelOnline::authFailure_t reason) override {
        qelOnlineLogPrint("Online service: Failed to authorize with Online service client: %s\n",
                          AuthFailureText(reason));
    }
    void OnAuthLost() override { qelOnlineLogPrint("Warning: Online service authorization lost\n"); }
};

bool qelSocialManagerOnline::Init() {
    // The names of an earlier service may be another user's.
    qelOnlineUser::ForgetUsers();
    m_offlineReason.clear();
    // No credentials is the ordinary offline start, not a fault of the
    // service: it is said once, plainly, and no service is started.
    if (!SettingGiven("QEL_ONLINE_CLIENT_ID") || !SettingGiven("QEL_ONLINE_CLIENT_SECRET")) {
        qelOnlineLogPrint("%s", NOT_SIGNED_IN_LINE);
        // Drops an instance left by an earlier start, which Service() would otherwise go on
        // answering.
        qelOnline::Factory::ResetInstance();
        return false;
    }
    // The order matters: the listener exists before SignIn, so it can hear the answer, and the
    // lobby globals are swapped before ReinitSubsystems, which works through them. m_initialised
    // comes last, so a start that breaks off does not set it.
    const bool started = qelOnlineGuardedWithReason([this] {
        // Null credentials: the service reads them from its settings.
        qelOnline::Factory::CreateInstance()->Init(nullptr, nullptr, true);
        m_pAuthListener = new qelOnlineAuthListener;
        // The lobby and the lobby search are the service's while it runs.
        g_pSocialLobby = &g_socialLobbyOnline;
        g_pSocialLobbyMgr = &g_socialLobbyMgrOnline;
        ReinitSubsystems();
        // The result is not used: SignIn has a guard of its own, so a missing or failing user
        // service does not fail the start.
        SignIn();
        m_initialised = true;
    }, &m_offlineReason);
    if (!started) {
        // A service left half started would fail every later call (and log
        // it, every frame).
        ShutdownSubsystems();
        SocialLobby_UseBases();
        qelOnlineRelease(m_pAuthListener);
        qelOnline::Factory::ResetInstance();
    }
    return started;
}

void qelSocialManagerOnline::Shutdown() {
    // The listeners go while the service still exists; its own Shutdown and the reset follow.
    ShutdownSubsystems();
    SocialLobby_UseBases();
    qelOnlineRelease(m_pAuthListener);
    m_initialised = false;
    qelOnlineGuarded([] {
        if (qelOnline::IService* service = Service()) service->Shutdown();
    });
    // Outside the guard, so the instance is dropped even when the service's Shutdown fails.
    qelOnline::Factory::ResetInstance();
}

// Has to be called regularly, since sign-in answers, lobby lists and name changes arrive through
// ProcessData. Without a service it does nothing.
void qelSocialManagerOnline::Update() {
    qelOnlineGuarded([] {
        if (qelOnline::IService* service = Service()) service->ProcessData();
    });
}

const char* qelSocialManagerOnline::GetUserName(int32 localPlayer) {
    if (!m_initialised) return qelSocialManager::GetUserName(localPlayer);
    // Stays empty when the friends service is missing or the call fails; player 1 is then named
    // "<1>".
    const char* persona = "";
    qelOnlineGuarded([&persona] {
        qelOnline::IFriends* friends = Service() ? Service()->Friends() : nullptr;
        if (friends) persona = friends->GetPersonaName();
    });
    if (localPlayer <= 0) return persona;
    // With the persona "Ann", player 0 gets "Ann" and player 1 gets "Ann<1>". The numbered form is
    // cut at 127 bytes and lasts until the next numbered call.
    static char numbered[128];
    std::snprintf(numbered, sizeof(numbered), "%s<%d>", persona, localPlayer);
    return numbered;
}

// Nothing calls it: the service takes the credentials from the settings.
qelPlatformCredentials qelSocialManagerOnline::SetPlatformCredentials() {
    static qelPlatformCredentials s_credentials;
    s_credentials.platform = PLATFORM_ONLINE_SERVICE;
    s_credentials.clientId = std::getenv("QEL_ONLINE_CLIENT_ID");
    s_credentials.clientSecret = std::getenv("QEL_ONLINE_CLIENT_SECRET");
    return s_credentials;
}

// Runs before SignIn, so the achievements are ready when a successful sign-in requests the stats.
void qelSocialManagerOnline::ReinitSubsystems() {
    g_pAchievements->Init();
    qelOnlineUser::InitUser();
    g_pSocialLobbyMgr->Init();
    g_pSocialLobby->Init();
}

// The reverse order of ReinitSubsystems. It also runs after a start that broke off halfway, so
// these parts must accept a shutdown without a completed Init.
void qelSocialManagerOnline::ShutdownSubsystems() {
    g_pSocialLobby->Shutdown();
    g_pSocialLobbyMgr->Shutdown();
    qelOnlineUser::ReleaseUser();
    g_pAchievements->Shutdown();
}

// True means the request was sent, not that the user is signed in; the outcome goes to the sign-in
// listener.
bool qelSocialManagerOnline::SignIn() {
    bool asked = false;
    qelOnlineGuarded([&asked] {
        qelOnline::IUser* user = Service() ? Service()->User() : nullptr;
        if (!user) return;
        user->SignIn(false);
        asked = true;
    });
    return asked;
}

static qelSocialManagerOnline s_socialManager;
qelSocialManager* g_pSocialManager = &s_socialManager;
