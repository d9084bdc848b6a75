#pragma once
// The settings of one multiplayer match. The network session keeps the
// current record: the host writes it when it starts a match, a client when
// the host's NewGame message arrives, and the game modes read copies.

#include "core/types.h"
#include "framework/kstring.h"

struct qelMPGameSettings {
    // The network modes: the game-mode table's entries 1-5.
    static constexpr int32 FIRST_NETWORK_MODE = 1;
    static constexpr int32 LAST_NETWORK_MODE = 5;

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
