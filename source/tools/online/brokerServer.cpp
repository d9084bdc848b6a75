#include "brokerServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "social/online/onlineSocket.h"
#include "social/online/onlineWire.h"

namespace {

constexpr auto IDLE_LIMIT = std::chrono::seconds(10);
constexpr auto LOCK_WAIT = std::chrono::seconds(2);
constexpr auto LOCK_RETRY = std::chrono::milliseconds(10);
// How long a look for a live broker at the path waits on a full queue.
constexpr int32 LIVE_PROBE_MS = 500;
constexpr int32 POLL_MS = 100;
// A connection that has not signed in by then holds a descriptor for
// nothing: a client says hello (or asks for the status and goes) at once.
constexpr auto HELLO_LIMIT = std::chrono::seconds(5);
// While the process or the system has no descriptor left, the listening
// socket stays readable and every accept fails at once: it is left alone
// for this long instead of being polled again and again.
constexpr auto ACCEPT_PAUSE = std::chrono::milliseconds(250);
constexpr size_t READ_CHUNK = 65536;
// A client that lets this much of its answers pile up unread is dropped.
constexpr size_t MAX_PENDING_OUTPUT = 8u << 20;
constexpr size_t STATUS_CHUNK = 60000;

volatile sig_atomic_t s_stop = 0;

void OnStopSignal(int) { s_stop = 1; }

void CatchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

std::string ClientName(int32 number, qelOnline::Identity user, const std::string& name) {
    std::string text = "client " + std::to_string(number);
    if (user != 0) text += " (user " + std::to_string(user) + " '" + name + "')";
    return text;
}

}  // namespace

qelBrokerServer::~qelBrokerServer() {
    for (Client& client : m_clients) Forget(client);
    if (m_listenFd >= 0) {
        close(m_listenFd);
        // Only our own socket: a broker started after us may have replaced it.
        struct stat info = {};
        if (stat(m_path.c_str(), &info) == 0 && info.st_ino == m_socketInode) unlink(m_path.c_str());
    }
    if (m_lockFd >= 0) close(m_lockFd);
}

qelBrokerServer::startResult_t qelBrokerServer::Start(std::string& error) {
    m_started = std::chrono::steady_clock::now();
    const char* faults = std::getenv("QEL_ONLINE_FAULTS");
    m_faultsText = faults ? faults : "";
    qelOnline::Faults parsed;
    if (!qelOnline::ParseFaults(m_faultsText, parsed, error)) {
        error = "QEL_ONLINE_FAULTS: " + error;
        return START_FAILED;
    }
    m_model.SetFaults(parsed);
    if (!qelOnline::BrokerSocketPath(m_path, error)) return START_FAILED;
    if (!TakeLock(error)) return error.empty() ? START_ANOTHER_RUNS : START_FAILED;
    if (!RemoveStaleSocket(error)) return error.empty() ? START_ANOTHER_RUNS : START_FAILED;
    if (!Listen(error)) return START_FAILED;
    CatchStopSignals();
    return START_LISTENING;
}

// One broker a socket: the lock beside it is held for the broker's life. A
// broker that is ending still holds it for a moment, so a new one waits a
// little, unless a live broker answers on the socket meanwhile.
bool qelBrokerServer::TakeLock(std::string& error) {
    const std::string lockPath = m_path + ".lock";
    m_lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        error = "cannot open " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + LOCK_WAIT;
    while (flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (BrokerAnswers()) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(LOCK_RETRY);
    }
    return true;
}

// Only a socket nobody answers on is ours to remove: one left by a broker
// that did not end cleanly. A socket that answers is a running broker's; a
// file or folder at the path is someone's data.
bool qelBrokerServer::RemoveStaleSocket(std::string& error) {
    if (!qelOnline::SocketPathUsable(m_path, error)) return false;
    if (BrokerAnswers()) return false;
    if (unlink(m_path.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove the stale socket " + m_path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// A broker whose queue of waiting connections is full is alive too: its
// socket is not stale, and it must not keep this one waiting without limit.
bool qelBrokerServer::BrokerAnswers() const {
    qelOnline::connectOutcome_t outcome = qelOnline::CONNECT_FAILED;
    const int live = qelOnline::ConnectToBroker(m_path, LIVE_PROBE_MS, outcome);
    if (live >= 0) close(live);
    return live >= 0 || outcome == qelOnline::CONNECT_BUSY;
}

bool qelBrokerServer::Listen(std::string& error) {
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_path.c_str(), sizeof(address.sun_path) - 1);
    // Made with mode 0600 from the start: no moment in which others may connect.
    const mode_t previous = umask(0177);
    const bool bound =
        m_listenFd >= 0 && bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    umask(previous);
    struct stat info = {};
    if (!bound || chmod(m_path.c_str(), 0600) != 0 || listen(m_listenFd, 64) != 0 || stat(m_path.c_str(), &info) != 0) {
        error = "cannot listen at " + m_path + ": " + std::strerror(errno);
        return false;
    }
    m_socketInode = info.st_ino;
    return true;
}

int32 qelBrokerServer::UserClients() const {
    int32 count = 0;
    for (const Client& client : m_clients) count += client.user != 0 ? 1 : 0;
    return count;
}

bool qelBrokerServer::ShouldEnd() const {
    if (s_stop) return true;
    if (UserClients() > 0) return false;
    return m_userCame || std::chrono::steady_clock::now() - m_started >= IDLE_LIMIT;
}

void qelBrokerServer::Run() {
    while (!ShouldEnd()) {
        std::vector<pollfd> entries;
        // A negative descriptor is skipped by poll: the listener rests.
        const bool listening = std::chrono::steady_clock::now() >= m_acceptPausedUntil;
        entries.push_back({listening ? m_listenFd : -1, POLLIN, 0});
        for (const Client& client : m_clients) {
            entries.push_back({client.fd, static_cast<short>(POLLIN | (client.output.empty() ? 0 : POLLOUT)), 0});
        }
        if (poll(entries.data(), entries.size(), POLL_MS) < 0 && errno != EINTR) break;
        // New clients join the list after this pass, so the entries stay in step.
        const size_t served = m_clients.size();
        for (size_t i = 0; i < served; i++) {
            if (entries[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) Receive(m_clients[i]);
            if (!m_clients[i].dropped && !m_clients[i].output.empty()) Flush(m_clients[i]);
        }
        if (entries[0].revents & POLLIN) Accept();
        DropSilentClients();
        for (Client& client : m_clients) {
            if (client.dropped) Forget(client);
        }
        std::erase_if(m_clients, [](const Client& client) { return client.fd < 0; });
    }
}

void qelBrokerServer::Accept() {
    for (;;) {
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                m_acceptPausedUntil = std::chrono::steady_clock::now() + ACCEPT_PAUSE;
            }
            return;
        }
        Client client;
        client.fd = fd;
        client.number = m_nextClient++;
        client.accepted = std::chrono::steady_clock::now();
        m_clients.push_back(std::move(client));
    }
}

void qelBrokerServer::DropSilentClients() {
    const auto now = std::chrono::steady_clock::now();
    for (Client& client : m_clients) {
        if (client.user != 0 || client.dropped || now - client.accepted < HELLO_LIMIT) continue;
        Drop(client, "no hello within " + std::to_string(HELLO_LIMIT.count()) + " s");
    }
}

void qelBrokerServer::Receive(Client& client) {
    uint8 chunk[READ_CHUNK];
    for (;;) {
        const ssize_t got = recv(client.fd, chunk, sizeof(chunk), 0);
        if (got > 0) {
            client.input.insert(client.input.end(), chunk, chunk + got);
            HandleMessages(client);
            if (client.dropped) return;
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got < 0 && errno == EINTR) continue;
        // The client went: a message it began and did not finish is a fault.
        if (!client.input.empty()) {
            Drop(client, "truncated message (" + std::to_string(client.input.size()) + " bytes of it came)");
        } else {
            client.dropped = true;
        }
        return;
    }
}

void qelBrokerServer::HandleMessages(Client& client) {
    size_t at = 0;
    while (!client.dropped) {
        uint32 size = 0;
        const qelOnline::frameState_t state = qelOnline::FrameAt(client.input.data() + at, client.input.size() - at, size);
        if (state == qelOnline::FRAME_INCOMPLETE) break;
        if (state == qelOnline::FRAME_BAD) {
            Drop(client, size == 0 ? std::string("empty message")
                                   : "message of " + std::to_string(size) + " bytes (at most " +
                                         std::to_string(qelOnline::MAX_MESSAGE_SIZE) + ")");
            return;
        }
        HandleBody(client, client.input.data() + at + 4, size);
        at += 4 + size;
    }
    if (!client.dropped) client.input.erase(client.input.begin(), client.input.begin() + static_cast<ptrdiff_t>(at));
}

void qelBrokerServer::HandleBody(Client& client, const uint8* body, uint32 size) {
    const uint8 op = body[0];
    if (op == qelOnline::WIRE_HELLO) {
        HandleHello(client, body, size);
    } else if (op == qelOnline::WIRE_STATUS) {
        HandleStatus(client);
    } else if (op < qelOnline::OP_COUNT) {
        HandleCall(client, body, size);
    } else {
        Drop(client, "unknown operation " + std::to_string(op));
    }
}

void qelBrokerServer::HandleHello(Client& client, const uint8* body, uint32 size) {
    std::string protocol;
    std::string name;
    std::string error;
    if (client.user != 0) return Drop(client, "a second hello");
    if (!qelOnline::DecodeHello(body, size, protocol, name, error)) return Drop(client, error);
    if (protocol != qelOnline::WIRE_PROTOCOL) return Drop(client, "a hello of another protocol");
    qelOnline::Answer answer = m_model.AddUser(name);
    if (!answer.failed) {
        client.user = answer.id;
        client.name = name;
        answer.text = m_faultsText;
        m_userCame = true;
    }
    Answer(client, answer);
}

// The status answer comes in pieces a message each; its last piece ends with
// the client count.
void qelBrokerServer::HandleStatus(Client& client) {
    const std::string text = m_model.Status();
    size_t at = 0;
    do {
        qelOnline::Answer piece;
        piece.text = text.substr(at, STATUS_CHUNK);
        at += piece.text.size();
        piece.numbers[0] = at < text.size() ? 1 : 0;
        piece.numbers[1] = UserClients();
        Answer(client, piece);
    } while (at < text.size());
}

void qelBrokerServer::HandleCall(Client& client, const uint8* body, uint32 size) {
    qelOnline::Identity asUser = 0;
    qelOnline::Request request;
    std::string error;
    if (!qelOnline::DecodeCall(body, size, asUser, request, error)) return Drop(client, error);
    if (client.user == 0) return Drop(client, "a call before its hello");
    if (asUser != client.user) return Drop(client, "a call in the name of user " + std::to_string(asUser));
    Answer(client, m_model.Handle(client.user, request));
}

void qelBrokerServer::Answer(Client& client, const qelOnline::Answer& answer) {
    const std::vector<uint8> message = qelOnline::EncodeAnswer(answer);
    client.output.insert(client.output.end(), message.begin(), message.end());
    if (client.output.size() > MAX_PENDING_OUTPUT) Drop(client, "it does not read its answers");
}

void qelBrokerServer::Flush(Client& client) {
    while (!client.output.empty()) {
        const ssize_t sent = send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            client.output.erase(client.output.begin(), client.output.begin() + sent);
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        client.dropped = true;  // gone: the next read finds the end
        return;
    }
}

void qelBrokerServer::Drop(Client& client, const std::string& reason) {
    m_warnings++;
    std::fprintf(stderr, "qelonline: warning %d: dropped %s: %s\n", m_warnings,
                 ClientName(client.number, client.user, client.name).c_str(), reason.c_str());
    client.dropped = true;
}

void qelBrokerServer::Forget(Client& client) {
    if (client.fd < 0) return;
    close(client.fd);
    client.fd = -1;
    if (client.user != 0) m_model.RemoveUser(client.user);
    client.user = 0;
}
