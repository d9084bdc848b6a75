#pragma once
// Client-side prediction: a network client keeps the commands it has sent
// but the host has not yet run, and once the host's newest state has been
// applied it replays them on its own puppet, so the picture shows where the
// puppet will be. Before the next frame the puppet's movement state goes
// back, so the next state from the host starts from clean ground. Nothing
// of it runs while clients move their own puppets.

#include "core/types.h"
#include "math/vector.h"

class qelActor;
struct qelPlayerInput;

// At most this many commands wait (two seconds of ticks): a host that never
// acknowledges would otherwise grow the list and the replay without end.
constexpr int32 PREDICTION_MAX_PENDING = 120;

// Statics first: the state is built with the program.
void PlayerPrediction_Init();
// Forgets the player and the commands; run when a loop switch begins.
void PlayerPrediction_Clear();
// Binds local slot 0's player again once the new loop has started.
void PlayerPrediction_Reset();
// Keeps local slot 0's newest command; unacknowledged is how many of the
// sent commands the host has not yet run (0 empties the list).
void PlayerPrediction_AddCommand(const qelPlayerInput& command, int32 unacknowledged);
// Replays the pending commands on the own puppet, after the deltas of a tick.
void PlayerPrediction_Predict();
// Puts the own puppet's movement state back, at the start of a frame.
void PlayerPrediction_Restore();
// True while the actor's command is one already simulated once: its sounds
// and effects stay silent.
bool PlayerPrediction_IsReplaying(const qelActor* actor);
bool PlayerPrediction_IsPredicting();
bool PlayerPrediction_ClientMovesItself();

// What tests and the network statistics read.
int32 PlayerPrediction_PendingCount();
const qelPlayerInput& PlayerPrediction_PendingCommand(int32 index);
bool PlayerPrediction_PendingReplayed(int32 index);
uint32 PlayerPrediction_PredictedTick();
const qelVec3& PlayerPrediction_OldPosition();
const qelVec3& PlayerPrediction_PredictedPosition();
