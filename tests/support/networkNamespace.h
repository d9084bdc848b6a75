#pragma once
// Runs a piece of a test in a child process inside a network namespace of
// its own, loopback up: a lookup that may ask a name server, or a server on
// a fixed port, then never reaches or disturbs anything outside the test.
// The child's answer is the text the body returns; "skip <reason>" when the
// machine cannot make a namespace.

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace netnamespace {

inline void BringLoopbackUp() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(s, SIOCGIFFLAGS, &request) == 0) {
        request.ifr_flags |= IFF_UP;
        ioctl(s, SIOCSIFFLAGS, &request);
    }
    close(s);
}

inline std::string Run(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return std::string("skip pipe: ") + std::strerror(errno);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string answer;
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            answer = std::string("skip no network namespace: ") + std::strerror(errno);
        } else {
            BringLoopbackUp();
            answer = body();
        }
        (void)!write(fds[1], answer.data(), answer.size());
        _exit(0);
    }
    close(fds[1]);
    std::string answer;
    char chunk[512];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof(chunk))) > 0) answer.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return answer;
}

inline bool Skipped(const std::string& answer) { return answer.rfind("skip ", 0) == 0; }

}  // namespace netnamespace
