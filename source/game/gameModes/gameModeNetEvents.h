#pragma once
// What the host's game-event messages ask of the current game mode on a
// machine that does not decide the game itself; the network reaches the
// modes through these. Each does nothing while there is no mode, or when the
// mode is not the kind the call is about.

#include "core/types.h"

namespace gameModeNet {

bool HasMode();
void BeginIntermission(float seconds);
void RoundReset();
// Last standing (multiplayer mode 4): the round has started.
void RoundStart();
// Last standing: whether the player takes part in the next round; player
// 0-15.
void SetInRound(int32 playerID, bool inRound);
// Frag tag: the tagged player, -1 for none.
void SetTagged(int32 playerID);
// The mode's respawn of the player at the start spot (-1: the mode picks).
void RespawnPlayer(int32 playerID, int32 startSpot);
void SetPlayerOutOfPlay(int32 playerID);
void SetPlayerInPlay(int32 playerID);
void ChangeTeam(int32 playerID, int32 team);
// A player entered the game: the announcer greets it at its next line.
void AnnouncePlayerJoined();

}  // namespace gameModeNet
