#pragma once
// The game's definition records: the general game settings ("GameInfo" of
// "defs/gameInfo.txt"), the hubs of "defs/hubInfo.txt" with the maps of
// "defs/mapInfo.txt", and the ammunition types of "defs/ammoInfo.txt".

#include "core/types.h"
#include "framework/array.h"
#include "framework/hashList.h"
#include "framework/kstring.h"
#include "game/mapInfo.h"

struct gameInfo_t {
    qelStr introCinematic;
    qelStr newGameCinematic;
    int32 missionObjectiveType = -1;
    int32 saveHubMap = -1;  // map id of the save hub
    qelStr saveHubCinematic;
    int32 hubLevel = -1;
};

struct hubInfo_t {
    qelStr title = "no name";
    bool multiplayer = false;
    qelArray<mapInfo_t> maps{64};
    qelArray<int32> objectives{64};
    qelStr introCinema;
    int32 introWarpID = -1;
    int16 id = 0;
};

struct ammoInfo_t {
    int32 max = 1;
    // The amount a player starts with: the weapon definitions set it.
    int32 initialAmount = 0;
    float offset = 0.0f;
    float yoffset = 0.0f;
    float icon_width = 0.0f;
    float icon_height = 0.0f;
    qelStr icon;
    bool bRecharge = false;
    float rechargeTime = 0.0f;
};

// The ammo types by definition name, built once at the game's Start.
extern qelHashList<ammoInfo_t> g_ammoInfoList;

// The limits of hub and map numbers: the hub list is sized to the highest
// hub number + 1, and a map id keeps 16 bits (the current map id is signed).
constexpr int32 MAX_HUB_NUMBER = 1023;
constexpr int32 MAX_MAP_NUMBER = 32767;
