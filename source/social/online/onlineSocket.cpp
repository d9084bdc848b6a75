/*
 * Finds the broker's Unix socket, connects to it, starts the broker program when asked, and moves
 * length-prefixed messages over the connection. BrokerSocketPath chooses an address that
 * ConnectToBroker turns into a descriptor, which the caller owns and passes to SendAll and
 * ReceiveMessage. Each timed operation fixes one steady-clock deadline at its start, and its
 * retries and waits draw on what remains, so slow progress cannot stretch the limit. Failures come
 * back as return values with an error text, an outcome or errno, and no state is kept between
 * calls.
 */
#include "social/online/onlineSocket.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "social/online/onlineWire.h"

extern char** environ;

namespace qelOnline {

namespace {

const char* const BROKER_PROGRAM = "qelonline";
const char* const SECRET_SETTING = "QEL_ONLINE_CLIENT_SECRET=";
constexpr auto CONNECT_RETRY = std::chrono::milliseconds(10);

// An unset variable and an empty one both give "", so a setting such as QEL_ONLINE_SOCKET= counts
// as not given and the next choice applies.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Another user could otherwise listen in our place, or read what we send.
bool IsPrivateFolder(const std::string& folder, std::string& error) {
    // An existing folder is accepted here because the checks below judge it just like a new one.
    // The umask can only take bits away from 0700, so a folder made here is never wider than that.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat info = {};
    // lstat looks at the name itself, so a link to a folder fails S_ISDIR instead of being judged
    // by its target.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "refusing " + folder + ": not a folder";
        return false;
    }
    if (info.st_uid != getuid()) {
        error = "refusing " + folder + ": owned by another user";
        return false;
    }
    // 077 covers the group's and others' bits: 0750 leaves 050 and is refused, while 0700 leaves
    // 0.
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(info.st_mode & 07777));
        error = "refusing " + folder + ": its mode " + mode + " is wider than 0700";
        return false;
    }
    return true;
}

bool IsExecutable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

// Looks in the folder of the running executable first and then through PATH in order, returning
// the first executable match or "" when there is none.
std::string BrokerProgram() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length > 0) {
        // readlink writes no ending NUL, so the string is built from the returned length. Cutting
        // after the last slash turns /opt/game/play into /opt/game/ plus the broker's name.
        std::string beside(self, static_cast<size_t>(length));
        beside = beside.substr(0, beside.rfind('/') + 1) + BROKER_PROGRAM;
        if (IsExecutable(beside)) return beside;
    }
    const std::string path = Env("PATH");
    size_t start = 0;
    // The bound is <= so that a last empty entry is visited too. For "/usr/bin::/bin" the starts
    // are 0, 9 and 10, giving /usr/bin, the current folder and /bin; the next start, 15, is past
    // the size of 14 and ends the loop.
    while (start <= path.size()) {
        const size_t colon = std::min(path.find(':', start), path.size());
        const std::string folder = path.substr(start, colon - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + BROKER_PROGRAM;
        if (IsExecutable(candidate)) return candidate;
        start = colon + 1;
    }
    return "";
}

// Rounds down to whole milliseconds and never goes below 0, which matters because poll takes a
// negative timeout as no limit at all.
int32 MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int32>(left.count()) : 0;
}

// True means that poll reported something, which may be an error or a hang-up rather than the
// event asked for; the caller's next socket call tells which. A signal restarts the wait with only
// the time that is left.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    pollfd entry = {fd, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, MillisecondsLeft(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// After a connect in progress: true once it is made; false, errno set, when
// it failed or the deadline passed (EAGAIN).
bool ConnectFinished(int fd, std::chrono::steady_clock::time_point deadline) {
    if (!WaitFor(fd, POLLOUT, deadline)) {
        errno = EAGAIN;
        return false;
    }
    int failure = 0;
    socklen_t size = sizeof(failure);
    // A non-blocking connect that failed also makes the socket writable, so only SO_ERROR
    // separates success from failure. Its value goes into errno, where ConnectToBroker looks for
    // the reason.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) return false;
    errno = failure;
    return failure == 0;
}

// Reads exactly size bytes, trying recv before each wait, so bytes that have already arrived are
// taken even when the deadline is past. On failure part of the block may already be consumed,
// which leaves the stream in the middle of a message.
bool ReceiveAll(int fd, uint8* bytes, size_t size, std::chrono::steady_clock::time_point deadline,
                std::string& error) {
    size_t done = 0;
    while (done < size) {
        // The descriptor itself is blocking once ConnectToBroker returns it, so MSG_DONTWAIT is
        // what leaves the waiting to WaitFor and its deadline.
        const ssize_t got = recv(fd, bytes + done, size - done, MSG_DONTWAIT);
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (got == 0) {
            error = "the broker closed the connection";
            return false;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            if (!WaitFor(fd, POLLIN, deadline)) {
                error = "the broker did not answer in time";
                return false;
            }
        } else {
            error = std::string("reading from the broker failed: ") + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

// Only the temporary folder branch makes and checks a folder; the other two take the environment's
// path as given. With nothing set, user 1000 gets /tmp/qelonline-1000/broker.sock.
bool BrokerSocketPath(std::string& path, std::string& error) {
    if (!Env("QEL_ONLINE_SOCKET").empty()) {
        path = Env("QEL_ONLINE_SOCKET");
    } else if (!Env("XDG_RUNTIME_DIR").empty()) {
        path = Env("XDG_RUNTIME_DIR") + "/qelonline.sock";
    } else {
        const std::string temp = Env("TMPDIR").empty() ? "/tmp" : Env("TMPDIR");
        const std::string folder = temp + "/qelonline-" + std::to_string(getuid());
        if (!IsPrivateFolder(folder, error)) return false;
        path = folder + "/broker.sock";
    }
    // The last byte of sun_path is kept for the ending NUL: with the 108 bytes Linux has, 107
    // characters pass and 108 are refused.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        error = "the socket path " + path + " is longer than " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
                " bytes";
        return false;
    }
    return true;
}

bool SocketPathUsable(const std::string& path, std::string& error) {
    struct stat info = {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return true;
        error = "cannot look at " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISSOCK(info.st_mode)) return true;
    const char* what = S_ISREG(info.st_mode)   ? "a file"
                       : S_ISDIR(info.st_mode) ? "a folder"
                       : S_ISLNK(info.st_mode) ? "a link"
                                               : "something";
    error = "refusing " + path + ": " + what + " is there, not a socket";
    return false;
}

// Retries one socket until the connect succeeds, fails for good or runs out of time. On -1 the
// descriptor is already closed, and errno and the outcome both describe the last failure.
int ConnectToBroker(const std::string& path, int32 timeoutMs, connectOutcome_t& outcome) {
    outcome = CONNECT_FAILED;
    // Non-blocking: a broker whose queue of waiting connections is full would
    // otherwise hold a blocking connect without any limit.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) break;
        // When ConnectFinished runs out of time it sets EAGAIN, so that case falls through to the
        // code below and is reported as CONNECT_BUSY.
        if (errno == EINPROGRESS && ConnectFinished(fd, deadline)) break;
        // A full queue is reported at once; the broker may take one off it soon.
        const int failure = errno;
        // errno was copied first because the calls that follow, close among them, may change it. A
        // refused or missing socket is not retried, so a caller learns at once that nobody
        // listens.
        const bool again = failure == EAGAIN || failure == EINTR;
        if (!again || MillisecondsLeft(deadline) == 0) {
            outcome = failure == EAGAIN                               ? CONNECT_BUSY
                      : failure == ECONNREFUSED || failure == ENOENT ? CONNECT_NOBODY
                                                                     : CONNECT_FAILED;
            close(fd);
            errno = failure;
            return -1;
        }
        // The pause is cut to the time left: with a limit of 25 ms the sleeps are about 10, 10 and
        // at most 5 ms.
        std::this_thread::sleep_for(std::min(CONNECT_RETRY, std::chrono::milliseconds(MillisecondsLeft(deadline))));
    }
    // The callers' reads and writes wait as they choose.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    outcome = CONNECT_MADE;
    return fd;
}

int ConnectToBroker(const std::string& path) {
    connectOutcome_t outcome = CONNECT_FAILED;
    return ConnectToBroker(path, CONNECT_LIMIT_MS, outcome);
}

// True means that the launch was handed over, not that the broker listens yet. Everything that
// allocates, such as the program path and the environment list, is prepared before the fork.
bool StartBrokerProgram(std::string& error) {
    std::string program = BrokerProgram();
    if (program.empty()) {
        error = "no broker runs and no qelonline program was found beside this one or on PATH";
        return false;
    }
    std::string serve = "serve";
    char* argv[] = {program.data(), serve.data(), nullptr};
    // The broker never needs the client secret: it does not inherit it.
    std::vector<char*> environment;
    for (char** line = environ; *line; line++) {
        // The compared text includes the equals sign, so a variable whose name merely begins the
        // same way is kept. The list borrows the strings of environ and does not copy them.
        if (std::strncmp(*line, SECRET_SETTING, std::strlen(SECRET_SETTING)) != 0) environment.push_back(*line);
    }
    environment.push_back(nullptr);
    // Twice forked: the broker belongs to no process of ours, which would
    // otherwise have to collect it when it ends. Only async-signal-safe calls
    // between the fork and the exec.
    const pid_t child = fork();
    if (child < 0) {
        error = std::string("cannot start the broker: ") + std::strerror(errno);
        return false;
    }
    if (child == 0) {
        setsid();
        const pid_t broker = fork();
        // The middle process leaves at once, which lets the waitpid below return quickly and hands
        // the broker to init or a subreaper. _exit skips exit handlers and buffered output
        // inherited from the parent.
        if (broker != 0) _exit(broker < 0 ? 1 : 0);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        // This must follow the dup2 calls, since it also closes the /dev/null descriptor they copy
        // from. Standard error, descriptor 2, stays as inherited.
        close_range(3, ~0u, 0);
        execve(argv[0], argv, environment.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// MSG_NOSIGNAL turns a vanished peer into an ordinary false instead of a SIGPIPE that could end
// the process. After false an unknown part may have been sent, so the same stream cannot carry
// another message.
bool SendAll(int fd, const uint8* bytes, size_t size, int32 timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    while (done < size) {
        const ssize_t sent = send(fd, bytes + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!WaitFor(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool ReceiveMessage(int fd, std::vector<uint8>& body, int32 timeoutMs, std::string& error, bool* unreadable) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8 header[4];
    if (!ReceiveAll(fd, header, sizeof(header), deadline, error)) return false;
    uint32 size = 0;
    // Only the four length bytes are here, so a good length gives FRAME_INCOMPLETE and only
    // FRAME_BAD matters. The check comes before the resize, so a peer's number cannot ask for more
    // than MAX_MESSAGE_SIZE bytes.
    if (FrameAt(header, sizeof(header), size) == FRAME_BAD) {
        error = "the broker sent a message of " + std::to_string(size) + " bytes";
        if (unreadable) *unreadable = true;
        return false;
    }
    body.resize(size);
    // The body shares the header's deadline. When this fails, body already has its full size but
    // not all of its content.
    return ReceiveAll(fd, body.data(), size, deadline, error);
}

}  // namespace qelOnline
