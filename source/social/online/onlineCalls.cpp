/*
 * Turns an operation code of the online service into its name as text.
 */
#include "social/online/onlineCalls.h"

namespace qelOnline {

namespace {

// Rows are found by position, so they must follow the order of op_t. A name left out shifts those
// after it and leaves a null pointer in the last row.
const char* const OPERATION_NAMES[OP_COUNT] = {
    "ProcessData",
    "SignIn",
    "IsSignedIn",
    "IsOnline",
    "GetUserPersonaName",
    "SetRichPresence",
    "ShowInvitationDialog",
    "LobbyCreate",
    "LobbyJoin",
    "LobbyLeave",
    "LobbySetData",
    "LobbyCopyData",
    "LobbySetMemberData",
    "LobbyCopyMemberData",
    "LobbyMemberCount",
    "LobbyMemberAt",
    "LobbyOwner",
    "LobbyMaxMembers",
    "ListFilterString",
    "ListFilterNearValue",
    "ListRequest",
    "ListLobbyAt",
    "LobbyDataRequest",
    "PeerSend",
    "PeerWaitingSize",
    "PeerRead",
    "AchievementGet",
    "AchievementSet",
    "AchievementClear",
    "StatsStore",
    "AchievementDisplayName",
    "StatsRequest",
};

}  // namespace

// OP_COUNT and anything above it yield "unknown" instead of an index past the table.
const char* OperationName(op_t op) { return op < OP_COUNT ? OPERATION_NAMES[op] : "unknown"; }

}  // namespace qelOnline
