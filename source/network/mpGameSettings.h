#pragma once
// The settings of one multiplayer match. The network session keeps the
// current record: the host writes it when it starts a match, a client when
// the host's NewGame message arrives, and the game modes read copies.

#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"

struct qelMPGameSettings {
    uint8 gameMode = 1;  // 1-5, an index into the game-mode table
    int32 fragLimit = 0;
    int32 pointLimit = 0;
    float timeLimit = 0.0f;  // seconds
    uint8 nextMap = 1;       // a match's end starts the next one on a random map
    qelStr mapName;

    // A full copy of the network session's current record.
    static qelMPGameSettings GetCurrent();
    // The record becomes the current one; the given record's map name goes.
    static void Apply(qelMPGameSettings& settings);
};

// A message queued for the connected nodes: its type and its bytes.
struct qelNetCommand {
    uint8 type = 0;
    qelArray<uint8> data{64};
};

enum netCommandType_t : uint8 {
    NETCMD_NEWGAME = 1,
    NETCMD_AUTOSWITCHWEAPON = 30,
    NETCMD_SELECTWEAPON = 31,
    NETCMD_PLAYEROUTOFPLAY = 32,
    NETCMD_PLAYERINPLAY = 33,
};

namespace qelNetProtocol::Send {
// Game mode, map name (with its NUL), frag limit, point limit, time limit.
qelNetCommand NewGame(const qelMPGameSettings& settings);
// A player's auto-switch setting: player number, flag (1 or 0).
qelNetCommand AutoSwitchWeapon(uint8 playerNumber, bool autoSwitch);
// A player's weapon change: player number, weapon number (int32).
qelNetCommand SelectWeapon(uint8 playerNumber, int32 weapon);
// A client asks the host to take its player out of play, or into play.
qelNetCommand PlayerOutOfPlay(uint8 playerNumber);
qelNetCommand PlayerInPlay(uint8 playerNumber);
}  // namespace qelNetProtocol::Send
