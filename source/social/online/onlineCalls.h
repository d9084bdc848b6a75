#pragma once
// The calls a user makes of the service model, as records: the in-process
// hub hands them to the model directly, the broker client sends them over its
// socket. Every operation has one shape, so the socket code never needs to
// know what an operation means.

#include <string>
#include <vector>

#include "social/online/qelOnline.h"

namespace qelOnline {

enum op_t : uint8 {
    OP_POLL,  // the waiting callbacks
    OP_SIGN_IN,
    OP_IS_SIGNED_IN,
    OP_IS_ONLINE,
    OP_PERSONA_NAME,
    OP_SET_RICH_PRESENCE,
    OP_SHOW_INVITATION,
    OP_LOBBY_CREATE,
    OP_LOBBY_JOIN,
    OP_LOBBY_LEAVE,
    OP_LOBBY_SET_DATA,
    OP_LOBBY_GET_DATA,
    OP_LOBBY_SET_MEMBER_DATA,
    OP_LOBBY_GET_MEMBER_DATA,
    OP_LOBBY_MEMBER_COUNT,
    OP_LOBBY_MEMBER_AT,
    OP_LOBBY_OWNER,
    OP_LOBBY_MAX_MEMBERS,
    OP_LIST_FILTER_STRING,
    OP_LIST_FILTER_NEAR,
    OP_LIST_REQUEST,
    OP_LIST_LOBBY_AT,
    OP_LOBBY_DATA_REQUEST,
    OP_PEER_SEND,
    OP_PEER_WAITING,
    OP_PEER_READ,
    OP_ACHIEVEMENT_GET,
    OP_ACHIEVEMENT_SET,
    OP_ACHIEVEMENT_CLEAR,
    OP_STATS_STORE,
    OP_ACHIEVEMENT_DISPLAY_NAME,
    OP_STATS_REQUEST,
    OP_COUNT
};

// The public operation's name, the one errors carry and "throw:" faults name.
const char* OperationName(op_t op);

// Arguments: identities first, then numbers, texts and bytes, each in the
// order the public operation takes them.
struct Request {
    op_t op = OP_POLL;
    Identity ids[2] = {0, 0};
    int64 numbers[4] = {0, 0, 0, 0};
    std::string texts[2];
    std::vector<uint8> bytes;
};

// A callback waiting for its user. kind tells apart the callbacks of one
// listener type (success, failure, lost).
enum eventKind_t : uint8 {
    EVENT_SUCCESS = 0,
    EVENT_FAILURE = 1,
    EVENT_LOST = 2,
};

struct Event {
    listenerType_t type = LISTENER_LOBBY_LIST;
    eventKind_t kind = EVENT_SUCCESS;
    Identity first = 0;
    Identity second = 0;
    uint32 number = 0;
    std::string text;
};

struct Answer {
    bool failed = false;
    errorType_t errorType = ERROR_RUNTIME;
    std::string errorMessage;
    Identity id = 0;
    int64 numbers[2] = {0, 0};
    std::string text;
    std::vector<uint8> bytes;
    std::vector<Event> events;
};

inline Answer Failure(errorType_t type, std::string message) {
    Answer answer;
    answer.failed = true;
    answer.errorType = type;
    answer.errorMessage = std::move(message);
    return answer;
}

}  // namespace qelOnline
