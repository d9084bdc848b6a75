#pragma once
// The mixed mode: deathmatch in which every respawn hands the player one
// weapon drawn at random, with full ammunition, and switches to it.

#include "game/gameModes/gameModeNetwork.h"

class qelGameModeRNG : public qelGameModeDM {
    QEL_DECLARE_CLASS(qelGameModeRNG)
public:
    static constexpr int32 WEAPON_TABLE[] = {3, 4, 5, 7, 8, 9, 10, 11, 13, 14, 15, 16, 19, 25, 26, 27, 28, 29, 31};
    static constexpr int32 WEAPON_COUNT = sizeof(WEAPON_TABLE) / sizeof(WEAPON_TABLE[0]);
    // A random byte at or below the threshold gives the fallback weapon.
    static constexpr int32 FALLBACK_WEAPON = 21;
    static constexpr int32 FALLBACK_AMOUNT = 1;
    static constexpr uint8 FALLBACK_THRESHOLD = 10;
    static constexpr int32 SWITCH_DELAY = 10;

    void Init() override;
    // Every respawn of the player-state operations comes with a weapon.
    void RespawnAndBroadcast(int32 playerID) override { RespawnWithRandomWeapon(playerID); }
    void RespawnWithRandomWeapon(int32 playerID);
};
