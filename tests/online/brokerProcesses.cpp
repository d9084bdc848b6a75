/*
 * Runs the tool as child processes against a socket in the test's own temporary folder and watches
 * them from outside, by their output, their exit, a trial connect or their entries in /proc. The
 * fixture sets up the environment first, and the programs started later are meant to read it.
 * Start lists each child, WaitForExit takes it off once it has ended, and the destructor stops
 * what is left. The waits check first and then sleep, so even a limit of 0 gets one look.
 */
#include "online/brokerProcesses.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "social/online/onlineSocket.h"

namespace {

constexpr auto POLL_PAUSE = std::chrono::milliseconds(20);

std::string ToolFolder() {
    const std::string tool = QEL_ONLINE_TOOL;
    return tool.substr(0, tool.rfind('/'));
}

std::string PathWithTool() {
    const char* path = std::getenv("PATH");
    return ToolFolder() + ":" + (path ? path : "/usr/bin:/bin");
}

// Reads to the end of the stream, since /proc gives no useful file size; a process that has gone
// meanwhile yields an empty string.
std::string ReadProcFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// m_dir is declared first in the class, so it exists before the socket path is taken from it.
BrokerTest::BrokerTest()
    : m_socket("QEL_ONLINE_SOCKET", m_dir.File("broker.sock")),
      m_clientId("QEL_ONLINE_CLIENT_ID", TEST_CLIENT_ID),
      m_clientSecret("QEL_ONLINE_CLIENT_SECRET", TEST_CLIENT_SECRET),
      m_faults("QEL_ONLINE_FAULTS", ""),
      m_path("PATH", PathWithTool()) {}

BrokerTest::~BrokerTest() {
    // Runs before the members are destroyed, so the children stop while their folder still exists.
    for (pid_t child : m_children) StopChild(child, 2000);
}

pid_t BrokerTest::Start(const std::vector<std::string>& args, const std::string& output) {
    ChildProgram program;
    program.args.push_back(QEL_ONLINE_TOOL);
    program.args.insert(program.args.end(), args.begin(), args.end());
    program.output = m_dir.File(output);
    const pid_t pid = StartChild(program);
    // A failed start is returned to the caller but not listed, so the destructor never hands its
    // pid to StopChild.
    if (pid > 0) m_children.push_back(pid);
    return pid;
}

std::string BrokerTest::WaitForOutput(const std::string& output, const std::string& wanted, int32 limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const std::string text = m_dir.Read(output);
        if (text.find(wanted) != std::string::npos || std::chrono::steady_clock::now() >= end) return text;
        std::this_thread::sleep_for(POLL_PAUSE);
    }
}

int BrokerTest::WaitForExit(pid_t pid, int32 limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int status = 0;
    while (!ChildEnded(pid, status)) {
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(POLL_PAUSE);
    }
    // The system may give an ended child's pid to another process, which the destructor would then
    // stop. After a timeout the pid stays listed.
    std::erase(m_children, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BrokerTest::Status(int& exitStatus) {
    const std::string command = std::string(QEL_ONLINE_TOOL) + " status";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char chunk[4096];
    for (size_t got; pipe && (got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;) text.append(chunk, got);
    const int status = pipe ? pclose(pipe) : -1;
    // A status of -1 has its low seven bits set, so WIFEXITED is false and a failed popen or
    // pclose gives -1 too.
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
}

bool BrokerTest::WaitForBroker(int32 limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const int fd = qelOnline::ConnectToBroker(SocketPath());
        if (fd >= 0) {
            close(fd);
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(POLL_PAUSE);
    }
}

bool BrokerTest::WaitForNoBroker(int32 limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const int fd = qelOnline::ConnectToBroker(SocketPath());
        if (fd < 0) return true;
        close(fd);
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(POLL_PAUSE);
    }
}

// Every process whose command line is "<tool> serve" and whose environment
// names this test's socket.
std::vector<std::string> BrokerTest::BrokerEnvironments() {
    // In /proc a NUL ends each argument, so comparing the whole text leaves out the tool run with
    // other arguments.
    const std::string command = std::string(QEL_ONLINE_TOOL) + '\0' + "serve" + '\0';
    const std::string socket = "QEL_ONLINE_SOCKET=" + SocketPath() + '\0';
    std::vector<std::string> environments;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        if (ReadProcFile(folder + "/cmdline") != command) continue;
        // The leading NUL lets the first variable match like the others, and the NULs around the
        // setting rule out longer names and longer paths.
        const std::string environment = '\0' + ReadProcFile(folder + "/environ");
        if (environment.find(std::string(1, '\0') + socket) != std::string::npos) environments.push_back(environment);
    }
    if (proc) closedir(proc);
    return environments;
}

int32 BrokerTest::BrokersServing() { return static_cast<int32>(BrokerEnvironments().size()); }

uint64 NumberAfter(const std::string& text, const std::string& word) {
    const std::string key = "\n" + word + " ";
    const size_t at = ("\n" + text).find(key);
    if (at == std::string::npos) return 0;
    // The newline put in front shifts offsets by one, so "at" is where the word starts in the text
    // itself: for "lobby" in "user 7\nlobby 42\n" it is 7, and 7 + 5 + 1 = 13 is the "4".
    return std::strtoull(text.c_str() + at + word.size() + 1, nullptr, 10);
}

NeverAcceptingListener::NeverAcceptingListener(const std::string& path, bool fillQueue) {
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    const int backlog = fillQueue ? 0 : 16;
    if (m_listener < 0 || bind(m_listener, at, sizeof(address)) != 0 || listen(m_listener, backlog) != 0) return;
    m_listening = true;
    for (int i = 0; fillQueue && i < 64; i++) {
        // Non-blocking, so that a connect to a full queue fails with EAGAIN instead of hanging the
        // test.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (connect(fd, at, sizeof(address)) != 0) {
            m_full = errno == EAGAIN;
            close(fd);
            return;
        }
        m_waiting.push_back(fd);
    }
}

NeverAcceptingListener::~NeverAcceptingListener() {
    Close();
    for (int fd : m_waiting) close(fd);
}

void NeverAcceptingListener::Close() {
    if (m_listener >= 0) close(m_listener);
    // Lets the destructor call Close again without closing a descriptor number that has since been
    // reused.
    m_listener = -1;
}
