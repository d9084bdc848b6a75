#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "social/online/onlineClient.h"
#include "social/online/onlineFaults.h"
#include "social/online/onlineSocket.h"
#include "social/online/onlineWire.h"

namespace qelOnline {

namespace {

constexpr auto BROKER_START_LIMIT = std::chrono::seconds(2);
// A broker this program started itself is given longer to come up: a start
// of the sanitizer build on two busy cores has taken over 2 s. One already
// there still answers within the 2 s or is given up on.
constexpr auto STARTED_BROKER_LIMIT = std::chrono::seconds(10);
constexpr auto CONNECT_RETRY = std::chrono::milliseconds(20);
// A broker that did not come up is started again after this long: the one
// started first may have found an ending broker still holding its lock.
constexpr auto START_AGAIN_AFTER = std::chrono::milliseconds(1000);
constexpr auto ANSWER_LIMIT = std::chrono::milliseconds(5000);

std::string SecondsOf(std::chrono::seconds limit) { return std::to_string(limit.count()); }

// One socket to the broker; calls from several threads take turns.
class BrokerLink final : public Link {
public:
    ~BrokerLink() override { Disconnect(); }

    // The whole sign-in, connect and hello, ends by one deadline: a broker
    // that took the connection but never answers (out of descriptors, say)
    // keeps the game's start waiting no longer than one that is not there.
    Answer Open(const std::string& personaName) override {
        std::string path;
        std::string error;
        if (!BrokerSocketPath(path, error)) return Failure(ERROR_RUNTIME, error);
        auto deadline = std::chrono::steady_clock::now() + BROKER_START_LIMIT;
        auto nextStart = std::chrono::steady_clock::now();
        bool started = false;
        while (std::chrono::steady_clock::now() < deadline) {
            Answer answer;
            switch (Hello(path, personaName, deadline, answer)) {
                case HELLO_ANSWERED:
                    return answer;
                // A broker listens there: starting another would not help.
                case HELLO_BUSY:
                    return Failure(ERROR_RUNTIME, "the online service broker at " + path + " takes no more clients");
                case HELLO_SILENT:
                    return Failure(ERROR_RUNTIME, "the online service broker at " + path +
                                                      " takes no more clients (it did not answer within " +
                                                      SecondsOf(started ? STARTED_BROKER_LIMIT : BROKER_START_LIMIT) + " s)");
                case HELLO_UNREADABLE:
                    return Failure(ERROR_RUNTIME, "the online service broker at " + path +
                                                      " sent an answer that cannot be read: " + m_cause);
                // Something is there that is not for us to replace with a
                // broker of our own.
                case HELLO_REFUSED:
                    return Failure(ERROR_RUNTIME, "cannot connect to the online service broker at " + path + ": " +
                                                      m_cause);
                // An ending broker: the next connect tells whether one listens.
                case HELLO_CLOSED:
                    break;
                case HELLO_NOBODY:
                    if (std::chrono::steady_clock::now() < nextStart) break;
                    // The broker would refuse the path too, where nobody reads it.
                    if (!SocketPathUsable(path, error)) {
                        return Failure(ERROR_RUNTIME, "cannot start the online service broker: " + error);
                    }
                    if (!StartBrokerProgram(error)) return Failure(ERROR_RUNTIME, error);
                    if (!started) deadline = std::max(deadline, std::chrono::steady_clock::now() + STARTED_BROKER_LIMIT);
                    started = true;
                    nextStart = std::chrono::steady_clock::now() + START_AGAIN_AFTER;
                    break;
            }
            std::this_thread::sleep_for(CONNECT_RETRY);
        }
        return Failure(ERROR_RUNTIME, "no online service broker answered at " + path + " within " +
                                          (started ? SecondsOf(STARTED_BROKER_LIMIT) + " s of its start"
                                                   : SecondsOf(BROKER_START_LIMIT) + " s"));
    }

    bool Exchange(Identity user, const Request& request, Answer& answer) override {
        std::lock_guard lock(m_mutex);
        if (m_fd < 0) {
            answer = Failure(ERROR_RUNTIME, "the connection to the online service broker is gone");
            return false;
        }
        const std::vector<uint8> message = EncodeCall(user, request);
        std::string error;
        if (!Ask(message, answer, std::chrono::steady_clock::now() + ANSWER_LIMIT, error)) {
            DisconnectLocked();
            answer = Failure(ERROR_RUNTIME, error);
            return false;
        }
        return true;
    }

    void Close(Identity) override { Disconnect(); }
    int32 ThrowFor(const char* operation) override { return m_faults.ThrowFor(operation); }
    bool IsNull(const char* accessor) override { return m_faults.IsNull(accessor); }

private:
    enum helloResult_t {
        HELLO_ANSWERED,    // the broker's answer, a failure or the user made
        HELLO_NOBODY,      // nothing listens: a broker may be started
        HELLO_BUSY,        // a broker's queue stayed full until the deadline
        HELLO_SILENT,      // a broker took the connection but no answer came by the deadline
        HELLO_CLOSED,      // the connection ended before the answer: a broker ending
        HELLO_UNREADABLE,  // an answer came, but a malformed one (m_cause says how)
        HELLO_REFUSED,     // the connect failed otherwise than for want of a listener (m_cause)
    };

    helloResult_t Hello(const std::string& path, const std::string& personaName,
                        std::chrono::steady_clock::time_point deadline, Answer& answer) {
        std::lock_guard lock(m_mutex);
        connectOutcome_t outcome = CONNECT_FAILED;
        m_fd = ConnectToBroker(path, MillisecondsLeft(deadline), outcome);
        if (m_fd < 0) {
            m_cause = std::strerror(errno);
            if (outcome == CONNECT_FAILED) return HELLO_REFUSED;
            return outcome == CONNECT_BUSY ? HELLO_BUSY : HELLO_NOBODY;
        }
        std::string error;
        bool unreadable = false;
        if (!Ask(EncodeHello(personaName), answer, deadline, error, &unreadable)) {
            const bool closed = PeerClosed(m_fd);
            DisconnectLocked();
            m_cause = error;
            if (unreadable) return HELLO_UNREADABLE;
            return closed ? HELLO_CLOSED : HELLO_SILENT;
        }
        if (answer.failed) {
            DisconnectLocked();
            return HELLO_ANSWERED;
        }
        // The broker's faults come as the text it was started with, which it checked.
        if (!ParseFaults(answer.text, m_faults, error)) answer = Failure(ERROR_RUNTIME, error);
        return HELLO_ANSWERED;
    }

    // Whether the broker ended the connection (or it broke), rather than
    // leaving it open without a word.
    static bool PeerClosed(int fd) {
        uint8 byte = 0;
        const ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }

    // Rounded up: a wait of this long reaches the deadline.
    static int32 MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int32>(std::max<int64_t>(left.count(), 0));
    }

    // The message sent and its answer read, both by the deadline; an answer
    // that came but cannot be read sets `unreadable` (when given).
    bool Ask(const std::vector<uint8>& message, Answer& answer, std::chrono::steady_clock::time_point deadline,
             std::string& error, bool* unreadable = nullptr) {
        std::vector<uint8> body;
        if (!SendAll(m_fd, message.data(), message.size(), MillisecondsLeft(deadline))) {
            error = "the online service broker does not take messages";
            return false;
        }
        if (!ReceiveMessage(m_fd, body, MillisecondsLeft(deadline), error, unreadable)) return false;
        if (DecodeAnswer(body.data(), body.size(), answer, error)) return true;
        if (unreadable) *unreadable = true;
        return false;
    }

    void Disconnect() {
        std::lock_guard lock(m_mutex);
        DisconnectLocked();
    }
    void DisconnectLocked() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    std::mutex m_mutex;
    int m_fd = -1;
    // Why the last hello failed, in the system's or the wire's words.
    std::string m_cause;
    Faults m_faults;
};

}  // namespace

std::unique_ptr<IService> CreateBrokerClient(const char* personaName) {
    return std::make_unique<ServiceClient>(std::make_unique<BrokerLink>(), personaName ? personaName : "");
}

}  // namespace qelOnline
