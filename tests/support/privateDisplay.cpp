#include "support/privateDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "support/childProcess.h"

namespace {

constexpr const char* SCREEN = "1280x720x24";
// Xvfb reads the keyboard description at start: on a loaded machine with the
// sanitizer's test programs beside it that takes seconds.
constexpr int START_TIMEOUT_MS = 60000;
constexpr int STOP_GRACE_MS = 5000;

// The display number the server writes to the pipe once it accepts
// connections; "" when it ended or said nothing in time.
std::string ReadDisplayNumber(int fd) {
    std::string number;
    pollfd ready = {fd, POLLIN, 0};
    while (poll(&ready, 1, START_TIMEOUT_MS) == 1) {
        char c = 0;
        if (read(fd, &c, 1) != 1) return "";
        if (c == '\n') return number;
        number += c;
    }
    return "";
}

}  // namespace

bool PrivateDisplay::CanStart() { return !FindProgram("Xvfb").empty(); }

PrivateDisplay::PrivateDisplay(const std::string& logFile) {
    const std::string server = FindProgram("Xvfb");
    if (!server.empty()) Start(server, logFile);
}

PrivateDisplay::~PrivateDisplay() { Stop(); }

void PrivateDisplay::Start(const std::string& server, const std::string& logFile) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    // No access control: it listens on a local socket only.
    ChildProgram program;
    program.args = {server, "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", SCREEN, "-nolisten", "tcp",
                    "-ac"};
    program.output = logFile;
    program.keepFd = pipeFds[1];
    m_pid = StartChild(program);
    close(pipeFds[1]);
    const std::string number = m_pid ? ReadDisplayNumber(pipeFds[0]) : "";
    close(pipeFds[0]);
    if (number.empty()) {
        Stop();
        return;
    }
    m_name = ":" + number;
}

void PrivateDisplay::Stop() {
    if (m_pid) StopChild(m_pid, STOP_GRACE_MS);
    m_pid = 0;
    m_name.clear();
}
