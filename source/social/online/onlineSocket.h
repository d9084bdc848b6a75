#pragma once
// Where the broker listens and how a client reaches it: the socket's path,
// connecting, starting the broker program, and whole-message reads and
// writes with a time limit.

#include <string>
#include <vector>

#include "core/types.h"

namespace qelOnline {

// QEL_ONLINE_SOCKET, else $XDG_RUNTIME_DIR/qelonline.sock, else
// ${TMPDIR:-/tmp}/qelonline-<uid>/broker.sock in a folder of mode 0700 made
// here. That folder is refused when another user owns it, when it is no
// folder (a link, say) or when its mode lets others in.
bool BrokerSocketPath(std::string& path, std::string& error);

// Whether a broker may take the path: true when nothing is there or a
// socket is (a live broker's or one left by a broker that ended badly);
// false, with a message naming the path, for anything else, which is never
// the broker's to replace.
bool SocketPathUsable(const std::string& path, std::string& error);

// How long ConnectToBroker(path) waits for a broker that takes no more
// connections for now.
constexpr int32 CONNECT_LIMIT_MS = 2000;

enum connectOutcome_t {
    CONNECT_MADE,
    CONNECT_NOBODY,  // nothing listens at the path (or nothing is there)
    CONNECT_BUSY,    // a broker listens, but its queue stayed full until the limit
    CONNECT_FAILED,  // anything else (errno says what)
};

// A connected stream socket, or -1: when nothing listens there, at once;
// when a broker listens but its queue of waiting connections stays full
// until the time limit, with the outcome CONNECT_BUSY. Nothing listens when
// nothing is at the path or a socket nobody listens on is; any other
// refusal (no permission, a socket of another kind) is CONNECT_FAILED.
int ConnectToBroker(const std::string& path, int32 timeoutMs, connectOutcome_t& outcome);
int ConnectToBroker(const std::string& path);

// Starts "qelonline serve" beside this program (else from PATH), detached:
// its own session, no standard input or output, nothing of ours left open.
bool StartBrokerProgram(std::string& error);

// Whole writes and whole messages, each within the time limit.
bool SendAll(int fd, const uint8* bytes, size_t size, int32 timeoutMs);
// A length outside what a message may have sets `unreadable` (when given):
// the peer answered, but not in this protocol.
bool ReceiveMessage(int fd, std::vector<uint8>& body, int32 timeoutMs, std::string& error, bool* unreadable = nullptr);

}  // namespace qelOnline
