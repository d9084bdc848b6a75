// The game's definitions: the game info, the hubs with their maps, the
// definition managers of Init and the ammo types of Start, and the lookups of
// maps by name and id.
//
// The files come from mods as well as from our package, so a number that the
// game cannot hold is a warning naming it, never a crash or a huge list.

#include <iterator>

#include "core/cvar.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "math/vector.h"
#include "game/sorvanGame.h"
#include "system/system.h"

qelHashList<ammoInfo_t> g_ammoInfoList;

qelCvar g_extendeddrawdistance("g_extendeddrawdistance", "1",
                               "Extend the world draw distance by amount defined by the world's map definition",
                               CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);

namespace {

constexpr const char* GAME_INFO_FILE = "defs/gameInfo.txt";
constexpr const char* HUB_INFO_FILE = "defs/hubInfo.txt";
constexpr const char* MAP_INFO_FILE = "defs/mapInfo.txt";

// A file that is not there leaves its manager empty, without a message.
void ParseFile(const char* path, qelDefManager& manager) {
    if (!g_pPakFile->FileExists(path)) return;
    qelLexer* lexer = g_parser.Open(path);
    if (!lexer) return;
    manager.Parse(lexer);
    g_parser.Close();
}

// Absent keys keep the defaults the record was built with.
void ReadMap(const qelDict& dict, mapInfo_t& map) {
    dict.GetString("levelFile", map.levelFile);
    dict.GetString("levelName", map.levelName);
    dict.GetString("scriptFile", map.scriptFile);
    dict.GetString("startCinema", map.startCinema);
    dict.GetFloat("maxZDrawDistance", map.maxZDrawDistance, 0.0f);
    qelVec3 color;
    dict.GetVector("saturation_color", color);
    map.saturation_color[0] = color.x;
    map.saturation_color[1] = color.y;
    map.saturation_color[2] = color.z;
    dict.GetFloat("saturation_power", map.saturation_power, 0.0f);
    dict.GetBool("bNoCinematicDeaths", map.bNoCinematicDeaths, false);
    dict.GetBool("bBossLevel", map.bBossLevel, false);
    dict.GetBool("bEnableBloom", map.bEnableBloom, true);
    dict.GetInt("returnWarpID", map.returnWarpID, -1);
    dict.GetFloat("maxSoundDistance", map.maxSoundDistance, 0.0f);
}

void ReadAmmo(const qelDict& dict, ammoInfo_t& ammo) {
    dict.GetInt("max", ammo.max, 1);
    dict.GetFloat("offset", ammo.offset, 0.0f);
    dict.GetFloat("yoffset", ammo.yoffset, 0.0f);
    dict.GetFloat("icon_width", ammo.icon_width, 0.0f);
    dict.GetFloat("icon_height", ammo.icon_height, 0.0f);
    dict.GetString("icon", ammo.icon);
    dict.GetBool("bRecharge", ammo.bRecharge, false);
    dict.GetFloat("rechargeTime", ammo.rechargeTime, 0.0f);
}

bool HubNumberFits(int32 number) { return number >= 0 && number <= MAX_HUB_NUMBER; }

}  // namespace

void qelSorvanGame::InitGameInfo() {
    qelDefManager defs;
    ParseFile(GAME_INFO_FILE, defs);
    const qelDict* dict = defs.GetEntry("GameInfo");
    if (!dict) g_pSystem->Error("qelSorvanGame::InitGameInfo: GameInfo definition not found\n");
    dict->GetString("introCinematic", m_gameInfo.introCinematic);
    dict->GetString("newGameCinematic", m_gameInfo.newGameCinematic);
    dict->GetInt("missionObjectiveType", m_gameInfo.missionObjectiveType, -1);
    dict->GetInt("saveHubMap", m_gameInfo.saveHubMap, -1);
    dict->GetString("saveHubCinematic", m_gameInfo.saveHubCinematic);
    dict->GetInt("hubLevel", m_gameInfo.hubLevel, -1);
}

void qelSorvanGame::ParseDefinitionFiles() {
    ParseFile("defs/weaponInfo.txt", m_weaponDefs);
    ParseFile("defs/ammoInfo.txt", m_ammoDefs);
    ParseFile("defs/skinInfo.txt", m_skinDefs);
    ParseFile("defs/skinVoiceInfo.txt", m_skinVoiceDefs);
    ParseFile("defs/musicInfo.txt", m_musicDefs);
    ParseFile("defs/voiceInfo.txt", m_voiceDefs);
    ParseFile("defs/postureInfo.txt", m_postureDefs);
}

// Every hub number up to the highest one gets an entry; numbers without a
// definition stay untitled and mapless. A map number without a definition
// (or one no map id can hold) leaves an empty entry in its hub's list.
void qelSorvanGame::InitHubInfo() {
    qelIndexDefManager mapDefs;
    qelIndexDefManager hubDefs;
    ParseFile(MAP_INFO_FILE, mapDefs);
    ParseFile(HUB_INFO_FILE, hubDefs);
    if (mapDefs.EntryCount() == 0 || hubDefs.EntryCount() == 0) return;

    int32 highest = -1;
    for (int32 number : hubDefs.GetIndices()) {
        if (!HubNumberFits(number)) {
            Warning("qelSorvanGame::InitHubInfo: hub %i is outside 0 to %i and is passed over\n", number,
                    MAX_HUB_NUMBER);
            continue;
        }
        if (number > highest) highest = number;
    }
    for (int32 i = 0; i <= highest; i++) {
        hubInfo_t& hub = *m_hubInfoList.PushNew();
        hub = hubInfo_t();
        hub.id = static_cast<int16>(i);
        const qelDict* dict = hubDefs.GetEntry(i);
        if (!dict) continue;
        dict->GetString("title", hub.title);
        dict->GetString("introCinema", hub.introCinema);
        qelArray<int32> mapNumbers;
        dict->GetIntArray("level", mapNumbers);
        dict->GetIntArray("objective", hub.objectives);
        dict->GetInt("introWarpID", hub.introWarpID, -1);
        dict->GetBool("multiplayer", hub.multiplayer, false);
        for (int32 number : mapNumbers) {
            mapInfo_t& map = *hub.maps.PushNew();
            map = mapInfo_t();
            if (number < 0 || number > MAX_MAP_NUMBER) {
                Warning("qelSorvanGame::InitHubInfo: hub %i names map %i, outside 0 to %i\n", i, number,
                        MAX_MAP_NUMBER);
                continue;
            }
            const qelDict* mapDict = mapDefs.GetEntry(number);
            if (!mapDict) continue;
            ReadMap(*mapDict, map);
            map.id = static_cast<uint16>(number);
        }
    }
}

// One global list serves every player: the types are built once, from the
// one game object. A second build (a test's) starts the list afresh.
void qelSorvanGame::InitAmmoInfo() {
    qelAssert(this == &gameLocal);
    const qelArray<qelStr>& names = m_ammoDefs.GetNames();
    if (names.Length() == 0) return;
    g_ammoInfoList.Clear();
    for (qelPlayer& player : m_players) {
        player.m_ammo.Clear();
        for (uint32 i = 0; i < names.Length(); i++) player.m_ammo.PushNew();
    }
    for (uint32 i = 0; i < names.Length(); i++) {
        const qelDict* dict = m_ammoDefs.GetEntry(names[i].c_str());
        qelAssert(dict != nullptr);
        if (!dict) continue;
        ammoInfo_t* ammo = g_ammoInfoList.Add(names[i].c_str());
        ReadAmmo(*dict, *ammo);
        for (qelPlayer& player : m_players) player.m_ammo[i] = {0, 0.0f, ammo};
    }
}

mapInfo_t* qelSorvanGame::FindMapByName(const char* mapFile) {
    for (hubInfo_t& hub : m_hubInfoList) {
        for (mapInfo_t& map : hub.maps) {
            if (!qelStr::ICompare(map.levelFile.c_str(), mapFile)) return &map;
        }
    }
    return nullptr;
}

mapInfo_t* qelSorvanGame::FindMapByID(int32 mapID) {
    for (hubInfo_t& hub : m_hubInfoList) {
        for (mapInfo_t& map : hub.maps) {
            if (map.id == mapID) return &map;
        }
    }
    return nullptr;
}

float qelSorvanGame::GetExtendedDrawDistance() {
    if (!m_pCurrentHub || !g_extendeddrawdistance.GetBool()) return 0.0f;
    for (const mapInfo_t& map : m_pCurrentHub->maps) {
        if (map.id == m_currentMapID) return map.maxZDrawDistance;
    }
    return 0.0f;
}

float qelSorvanGame::GetExtendedDrawDistanceSq() {
    const float distance = GetExtendedDrawDistance();
    return distance * distance;
}
