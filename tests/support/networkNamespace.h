#pragma once
// Runs a piece of a test in a child process inside a network namespace of
// its own, loopback up: a lookup that may ask a name server, or a server on
// a fixed port, then never reaches or disturbs anything outside the test.
// The child's answer is the text the body returns; "skip <reason>" when the
// machine cannot make a namespace or lacks a program the body needs.

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "support/neededTools.h"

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

// The namespace's user 0 is the user who made it, so that programs run
// there (an X server checks who owns its folders) see their files as theirs.
inline void MapOwnUser(uid_t ownUid, gid_t ownGid) {
    const std::string uid = "0 " + std::to_string(ownUid) + " 1";
    const std::string gid = "0 " + std::to_string(ownGid) + " 1";
    const auto write = [](const char* file, const std::string& text) {
        FILE* f = std::fopen(file, "w");
        if (!f) return;
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    write("/proc/self/setgroups", "deny");
    write("/proc/self/uid_map", uid);
    write("/proc/self/gid_map", gid);
}

inline std::string Run(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return std::string("skip pipe: ") + std::strerror(errno);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string answer;
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            answer = std::string("skip no network namespace: ") + std::strerror(errno);
        } else {
            MapOwnUser(uid, gid);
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

// Inside the namespace: loopback carries multicast and the whole group
// range routes to it, so a datagram to a group address (LAN discovery's
// query) reaches this namespace's sockets and nothing else. "" when done,
// else "skip " and why.
inline std::string RouteMulticastOnLoopback() {
    const int status = std::system("ip link set lo up multicast on && ip route add 224.0.0.0/4 dev lo");
    if (status != 0) {
        return "skip ip (iproute2) to route multicast on loopback (it exited with " + std::to_string(status) + ")";
    }
    return "";
}

inline bool Skipped(const std::string& answer) { return answer.rfind("skip ", 0) == 0; }
inline bool NamespaceRefused(const std::string& answer) { return answer.rfind("skip no network namespace", 0) == 0; }

}  // namespace netnamespace

// Ends the case when the child could not run its body: a skip when the
// kernel refused the namespace, a missing tool otherwise.
#define REQUIRE_NAMESPACE(answer)                                                               \
    do {                                                                                        \
        const std::string& namespaceAnswer_ = (answer);                                         \
        if (netnamespace::NamespaceRefused(namespaceAnswer_)) {                                 \
            GTEST_SKIP() << neededtools::NO_USER_NAMESPACES << " (" << namespaceAnswer_.substr(5) << ")"; \
        }                                                                                       \
        if (netnamespace::Skipped(namespaceAnswer_)) REQUIRE_OR_SKIP(namespaceAnswer_.substr(5)); \
    } while (0)
