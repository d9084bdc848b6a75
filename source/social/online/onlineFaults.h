#pragma once
// Failures on demand, so that every failure path of the game's online code
// can be driven: a comma-separated list, "auth=5,offline,throw:LobbyJoin=2".
//
//   auth=R           sign-in fails with reason R
//   authlost         sign-in succeeds, then the sign-in is lost
//   offline          sign-in succeeds in the offline mode
//   create=R         lobby creation answers result R
//   join=R           lobby joins answer result R
//   list=io          lobby lists fail with the I/O flag
//   retrieve=R       statistics requests fail with reason R
//   store=R          statistics stores fail with reason R
//   throw:OP=T       the operation OP throws an Error of type T
//   null:ACCESSOR    the accessor (User, Friends, ...) returns null

#include <map>
#include <optional>
#include <set>
#include <string>

#include "social/online/qelOnline.h"

namespace qelOnline {

struct Faults {
    std::optional<int32> auth;
    bool authLost = false;
    bool offline = false;
    std::optional<int32> create;
    std::optional<int32> join;
    bool listIo = false;
    std::optional<int32> retrieve;
    std::optional<int32> store;
    std::map<std::string, errorType_t> throws;
    std::set<std::string> nulls;

    // The type the operation throws, or -1 when it does not.
    int32 ThrowFor(const char* operation) const;
    bool IsNull(const char* accessor) const { return nulls.count(accessor) != 0; }
};

// False with the reason when the text names an unknown fault or a bad value;
// the faults are then left as they were.
bool ParseFaults(const std::string& text, Faults& faults, std::string& error);

}  // namespace qelOnline
