#pragma once
// The broker's messages: a 32-bit little-endian body length, then the body.
// A body starts with its operation byte: a call (a model operation, below
// OP_COUNT), the hello that names the user, or the status request. The broker
// answers each with one answer body (the status with as many as it needs).
// Every read is checked against what the message holds, so that a cut or
// lying message is refused whole.

#include <string>
#include <vector>

#include "social/online/onlineCalls.h"

namespace qelOnline {

// Larger messages are refused unread: the largest real one is a 64 KiB packet
// and its call's fields.
constexpr uint32 MAX_MESSAGE_SIZE = 70000;
constexpr const char* WIRE_PROTOCOL = "qelonline 1";

enum wireOp_t : uint8 {
    WIRE_HELLO = 200,   // protocol text, persona name; answer: identity, faults text
    WIRE_STATUS = 201,  // answer: status text (numbers[0] 1 while more answers follow), clients in numbers[1]
};

std::vector<uint8> EncodeCall(Identity asUser, const Request& request);
std::vector<uint8> EncodeHello(const std::string& name);
std::vector<uint8> EncodeStatusRequest();
std::vector<uint8> EncodeAnswer(const Answer& answer);

// Bodies, without their length. False with the reason for a body that does
// not hold what its operation needs (or holds more).
bool DecodeCall(const uint8* body, size_t size, Identity& asUser, Request& request, std::string& error);
bool DecodeHello(const uint8* body, size_t size, std::string& protocol, std::string& name, std::string& error);
bool DecodeAnswer(const uint8* body, size_t size, Answer& answer, std::string& error);

enum frameState_t {
    FRAME_INCOMPLETE,  // more bytes must come
    FRAME_READY,       // bodySize bytes follow the length
    FRAME_BAD,         // the length is 0 or over MAX_MESSAGE_SIZE
};
frameState_t FrameAt(const uint8* bytes, size_t available, uint32& bodySize);

}  // namespace qelOnline
