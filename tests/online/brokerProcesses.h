#pragma once
// The qelonline program run by the tests: a private socket in a temporary
// folder, credentials in the environment, the program's folder on PATH (so
// that a client in the test program finds it to start), and waits for what
// the programs print.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "online/onlineUsers.h"
#include "support/childProcess.h"
#include "support/scopedEnv.h"
#include "support/tempDir.h"

class BrokerTest : public testing::Test {
protected:
    BrokerTest();
    ~BrokerTest() override;

    // Starts "qelonline ARGS..." with its output in the named file of the folder.
    pid_t Start(const std::vector<std::string>& args, const std::string& output);
    // The output file's text once it holds the wanted text (or after the time limit).
    std::string WaitForOutput(const std::string& output, const std::string& wanted, int32 limitMs = 15000);
    // The exit status, or -1 when the program did not end within the limit.
    int WaitForExit(pid_t pid, int32 limitMs = 20000);
    // "qelonline status": its output, and its exit status in the argument.
    std::string Status(int& exitStatus);
    // Waits until a broker answers at the socket; false when none does.
    bool WaitForBroker(int32 limitMs = 10000);
    // Waits until no broker answers at the socket; false when one still does.
    bool WaitForNoBroker(int32 limitMs = 10000);
    // Broker programs serving this test's socket now, and their environments.
    int32 BrokersServing();
    std::vector<std::string> BrokerEnvironments();

    std::string SocketPath() const { return m_dir.File("broker.sock"); }
    const TempDir& Dir() const { return m_dir; }

private:
    TempDir m_dir;
    ScopedEnv m_socket;
    ScopedEnv m_clientId;
    ScopedEnv m_clientSecret;
    ScopedEnv m_faults;
    ScopedEnv m_path;
    std::vector<pid_t> m_children;
};

// A listening socket at the broker's path that never accepts: a broker
// whose clients hold all its descriptors looks so from outside. Its queue
// of waiting connections is filled, or left with room (then a connect is
// made at once and only the answer never comes).
class NeverAcceptingListener {
public:
    NeverAcceptingListener(const std::string& path, bool fillQueue);
    ~NeverAcceptingListener();
    bool Listening() const { return m_listening; }
    bool Full() const { return m_full; }
    // Wakes anyone still waiting to connect: nothing listens any more.
    void Close();

private:
    int m_listener = -1;
    std::vector<int> m_waiting;
    bool m_listening = false;
    bool m_full = false;
};

// The first number after "<word> " on a line of the text, or 0.
uint64 NumberAfter(const std::string& text, const std::string& word);
