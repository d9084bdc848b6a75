#pragma once
// The game's side of the online service, run against a user of an
// in-process hub installed as the service's instance: the working folder is a
// fresh one (the service log is written there), the console is recorded and
// the test credentials are in the settings. The manager is shut down, the log
// closed and the achievements emptied afterwards.

#include <gtest/gtest.h>

#include <string>

#include "online/onlineUsers.h"
#include "social/online/socialManagerOnline.h"
#include "social/online/socialOnlineUtils.h"
#include "social/socialAchievements.h"
#include "support/recordingSystem.h"
#include "support/scopedEnv.h"
#include "support/tempDir.h"

// Answers "Continue" to an assertion's question, as a player would.
class ContinuingSystem : public RecordingSystem {
public:
    int32 ShowMessageBox(const qelMessageBoxDesc&) override { return 1; }
};

class OnlineGame : public testing::Test {
public:
    OnlineGame() { qelOnlineLogClose(); }
    ~OnlineGame() override {
        g_pSocialManager->Shutdown();
        g_pSocialManager->m_flags = 0;
        g_pAchievements->RemoveAll();
        qelOnlineLogClose();
    }

    // A user of the hub becomes the service the manager starts.
    void Install(const char* name) { qelOnline::Factory::InstallInstance(hub.Connect(name)); }
    // Installs the user, starts the manager and delivers the sign-in.
    bool StartAs(const char* name) {
        Install(name);
        const bool started = g_pSocialManager->Init();
        g_pSocialManager->Update();
        return started;
    }
    std::string Log() const { return work.Dir().Read(ONLINE_LOG_NAME); }
    // The log lines written since the last call.
    std::string NewLog() {
        const std::string all = Log();
        const std::string fresh = all.substr(std::min(m_logSeen, all.size()));
        m_logSeen = all.size();
        return fresh;
    }

    ScopedEnv clientId{"QEL_ONLINE_CLIENT_ID", TEST_CLIENT_ID};
    ScopedEnv clientSecret{"QEL_ONLINE_CLIENT_SECRET", TEST_CLIENT_SECRET};
    ScopedWorkDir work;
    ContinuingSystem system;
    qelOnline::Hub hub;

private:
    size_t m_logSeen = 0;
};
