// The game block of a save game: the game object's own state, the game-mode
// object and every live game object, in 24 blocks.

#include <limits>

#include "core/assert.h"
#include "core/blockArchive.h"
#include "game/gameModes/gameMode.h"
#include "game/gameObject.h"
#include "game/saves/saveManager.h"
#include "game/sorvanGame.h"
#include "game/translation/translation.h"
#include "system/system.h"

namespace {

// Block numbers count the writes in Serialize from 0: the title is block 0, the hub id 1, the tick
// 2, and so on up to the mode object at 21. Adding, dropping or moving a write there shifts the
// later numbers, the read order and the block numbers quoted in the error texts.
constexpr int32 HUB_ID_BLOCK = 1;
constexpr int32 MODE_BLOCK = 21;
constexpr int32 SERIAL_BLOCK = 22;

// Flags are stored as int32 0 or 1. ApplySavedState compares with 1, so another stored number
// loads as false.
int32 Flag(bool set) { return set ? 1 : 0; }

}  // namespace

// Everything of blocks 1 to 22, read and checked before the game changes.
struct savedGameState_t {
    // A negative id stands for "no hub"; from 0 up it is an index into m_hubInfoList.
    int16 hubID = -1;
    int32 tick = 0;
    int32 gameState = 0;
    int32 pendingGameState = 0;
    uint32 menuCommands = 0;
    int16 currentMapID = -1;
    int32 gameMode = 0;
    uint32 cheatFlags = 0;
    int32 newGamePending = 0;
    int32 voiceHandle = -1;
    int32 voicePart = 0;
    qelStr voiceName;
    qelStr mapName;
    float gameSpeed = 1.0f;
    float gameSpeedTarget = 1.0f;
    float gameSpeedRate = 1.0f;
    int32 loopAllocated = 0;
    int32 errorRaised = 0;
    uint8 clientPlayerID = 0;
    uint8 clientAltPlayerID = 0;
    // Owned by this struct as a raw pointer until ApplySavedState hands it to the game. If the
    // load fails before that, Deserialize deletes it.
    qelGameMode* mode = nullptr;
    // Read so that a file without a readable block 22 is refused before the game changes.
    // ApplySavedState does not use it, and ReadGameObjects starts from this block again.
    int32 serial = 0;
};

void qelSorvanGame::Serialize(qelBlockArchive& archive) {
    qelBlockArchive block(qelBlockArchive::NEW);
    // The title is stored already translated. Loading starts at block 1, so this text never comes
    // back into the game.
    block.WriteString(m_pCurrentHub ? g_pTranslation->Translate(m_pCurrentHub->title.c_str()) : "Unknown");
    block.Write(int32{m_pCurrentHub ? m_pCurrentHub->id : -1});
    block.Write(m_tick);
    // Byte fields are widened to int32 so that the load can tell a value outside the byte range
    // from a valid one before it narrows it again.
    block.Write(int32{m_gameState});
    block.Write(int32{m_pendingGameState});
    block.Write(m_menuCommands);
    block.Write(m_currentMapID);
    block.Write(int32{m_gameMode});
    block.Write(m_cheatFlags);
    block.Write(Flag(m_bNewGamePending));
    block.Write(m_voiceHandle);
    block.Write(m_voicePart);
    block.WriteString(m_voiceName);
    block.WriteString(m_mapName);
    block.Write(m_gameSpeed);
    block.Write(m_gameSpeedTarget);
    block.Write(m_gameSpeedRate);
    block.Write(Flag(m_bLoopAllocated));
    block.Write(Flag(m_bErrorRaised));
    // Of the player id arrays just element 0 is saved, and loading leaves the other elements as
    // they are.
    block.Write(m_clientPlayerID[0]);
    block.Write(m_clientAltPlayerID[0]);
    // The mode object must exist: the next line dereferences it, and a load refuses a save without
    // one.
    qelAssert(m_pGameModeObject.Get());
    block.WriteObject(*m_pGameModeObject.Get());
    qelSaveManager::WriteGameObjects(block);
    archive.AddArchive(block);
}

// Works in two steps: blocks 1 to 22 are read into a local struct, and m_ fields change after the
// last of them has passed. A refused block therefore leaves the running state as it was.
void qelSorvanGame::Deserialize(qelBlockArchive& archive) {
    savedGameState_t saved;
    if (!ReadSavedState(archive, saved)) {
        g_pSystem->Warning("qelSorvanGame::Deserialize: %s\n", archive.GetError());
        // The mode is set if the serial after it was what failed; in the earlier failures it is
        // null and the delete does nothing.
        delete saved.mode;
        return;
    }
    ApplySavedState(saved);
    // The reader stands on the mode's block: the serial and the list follow.
    archive.SetCursor(MODE_BLOCK);
    // The game already holds the saved state here, so a failure is not undone in this method.
    // LoadGame calls KeepRunningGame beforehand for such a case.
    if (!g_pSaveManager->ReadGameObjects(archive)) {
        if (!archive.HasFailed()) archive.FailLoad("block 23: the game objects could not be read");
        return;
    }
}

bool qelSorvanGame::ReadSavedState(qelBlockArchive& archive, savedGameState_t& saved) {
    // ReadNext steps forward before it reads, so the cursor is put one block before the wanted
    // one.
    archive.SetCursor(HUB_ID_BLOCK - 1);
    int32 hubID = -1;
    if (!archive.ReadNext(hubID)) return false;
    // Keeps the low 16 bits: -1 becomes 65535 and, as an int16, -1 again, so "no hub" survives.
    saved.hubID = static_cast<int16>(hubID & 0xffff);
    // ApplySavedState indexes the list with this id, so a hub's id has to equal its place in the
    // list. The comparison is signed, which lets -1 through.
    if (saved.hubID >= static_cast<int16>(m_hubInfoList.Length())) {
        archive.FailLoad(qelStr::Format("block 1: hub id %d is not below the %u hubs", saved.hubID,
                                        m_hubInfoList.Length()));
        return false;
    }
    if (!ReadSavedValues(archive, saved)) return false;
    if (!CheckSavedLoopIds(archive, saved)) return false;
    // ContinueVoice adds 1 to the part, which would overflow at the largest int32. Part 0 means
    // that no voice is running.
    if (saved.voicePart < 0 || saved.voicePart == std::numeric_limits<int32>::max()) {
        archive.FailLoad(qelStr::Format("block 11: voice part %d", saved.voicePart));
        return false;
    }
    saved.mode = static_cast<qelGameMode*>(archive.ReadObject(qelGameMode::s_runtimeClass));
    if (!saved.mode) {
        if (!archive.HasFailed()) archive.FailLoad("block 21: no game mode object");
        return false;
    }
    return archive.ReadNext(saved.serial);
}

// The loop ids and the mode number are stored as bytes and switched on:
// a saved value that is no loop id, or no byte, fails the load.
bool qelSorvanGame::CheckSavedLoopIds(qelBlockArchive& archive, const savedGameState_t& saved) {
    // ApplySavedState casts these values to a byte, where 256 would turn into 0 and pass for
    // another loop. GAMESTATE_NULL lies outside the tested range and is compared on its own.
    auto isLoopId = [](int32 id) { return (id >= GAMESTATE_NONE && id <= GAMESTATE_EDITOR) || id == GAMESTATE_NULL; };
    if (!isLoopId(saved.gameState)) {
        archive.FailLoad(qelStr::Format("block 3: game state %d is no loop", saved.gameState));
        return false;
    }
    if (!isLoopId(saved.pendingGameState)) {
        archive.FailLoad(qelStr::Format("block 4: pending game state %d is no loop", saved.pendingGameState));
        return false;
    }
    // Just the byte range is tested here; CreateGameModeObject turns away numbers from
    // GAME_MODE_COUNT up.
    if (saved.gameMode < 0 || saved.gameMode > 255) {
        archive.FailLoad(qelStr::Format("block 7: game mode %d", saved.gameMode));
        return false;
    }
    return true;
}

// The 19 reads cover blocks 2 to 20 and must keep the order of the writes in Serialize. The chain
// stops at the first read that fails.
bool qelSorvanGame::ReadSavedValues(qelBlockArchive& archive, savedGameState_t& saved) {
    return archive.ReadNext(saved.tick) && archive.ReadNext(saved.gameState) &&
           archive.ReadNext(saved.pendingGameState) && archive.ReadNext(saved.menuCommands) &&
           archive.ReadNext(saved.currentMapID) && archive.ReadNext(saved.gameMode) &&
           archive.ReadNext(saved.cheatFlags) && archive.ReadNext(saved.newGamePending) &&
           archive.ReadNext(saved.voiceHandle) && archive.ReadNext(saved.voicePart) &&
           archive.ReadNextString(saved.voiceName) && archive.ReadNextString(saved.mapName) &&
           archive.ReadNext(saved.gameSpeed) && archive.ReadNext(saved.gameSpeedTarget) &&
           archive.ReadNext(saved.gameSpeedRate) && archive.ReadNext(saved.loopAllocated) &&
           archive.ReadNext(saved.errorRaised) && archive.ReadNext(saved.clientPlayerID) &&
           archive.ReadNext(saved.clientAltPlayerID);
}

// Has no way to fail, so it may run only after ReadSavedState has accepted the values it indexes
// with and casts.
void qelSorvanGame::ApplySavedState(savedGameState_t& saved) {
    m_pCurrentHub = saved.hubID >= 0 ? &m_hubInfoList[saved.hubID] : nullptr;
    // Cleared first, so that a save whose map is not found does not keep a pointer to the previous
    // level's map.
    m_pCurrentMap = nullptr;
    m_tick = saved.tick;
    m_menuCommands = saved.menuCommands;
    m_currentMapID = saved.currentMapID;
    m_cheatFlags = saved.cheatFlags;
    m_bNewGamePending = saved.newGamePending == 1;
    // If this source is not playing after the load, ContinueVoice goes on with the next part: a
    // save made during part 2 resumes at part 3.
    m_voiceHandle = saved.voiceHandle;
    m_voicePart = saved.voicePart;
    m_voiceName = saved.voiceName;
    m_mapName = saved.mapName;
    m_gameSpeed = saved.gameSpeed;
    m_gameSpeedTarget = saved.gameSpeedTarget;
    m_gameSpeedRate = saved.gameSpeedRate;
    m_bLoopAllocated = saved.loopAllocated == 1;
    m_bErrorRaised = saved.errorRaised == 1;
    m_clientPlayerID[0] = saved.clientPlayerID;
    m_clientAltPlayerID[0] = saved.clientAltPlayerID;
    // The map pointer is not in the save; it is looked up again by id within the hub.
    if (m_pCurrentHub && m_currentMapID >= 0) {
        for (mapInfo_t& map : m_pCurrentHub->maps) {
            if (map.id == static_cast<uint16>(m_currentMapID)) {
                m_pCurrentMap = &map;
                break;
            }
        }
    }
    m_gameState = static_cast<uint8>(saved.gameState);
    m_pendingGameState = static_cast<uint8>(saved.pendingGameState);
    m_gameMode = static_cast<uint8>(saved.gameMode);
    // The shared pointer takes ownership and drops the game's hold on the old mode. The raw
    // pointer is cleared so that there is one owner.
    m_pGameModeObject = qelSharedPtr<qelGameMode>(saved.mode);
    saved.mode = nullptr;
}
