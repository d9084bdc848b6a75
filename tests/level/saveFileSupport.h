#pragma once
// Save files of the packed demo level: a single-player game whose player 0
// has a living puppet, in a hub titled "Demo", with a fixed clock; and the
// byte surgery the tests do on written files.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/blockArchive.h"
#include "core/cvar.h"
#include "game/gameModes/gameMode.h"
#include "game/player/player.h"
#include "game/components/movementComponent.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "level/levelTestSupport.h"
#include "support/saveFileBytes.h"
#include "support/scopedCvar.h"

extern qelCvar g_desiredlocalplayers;

namespace leveltest {

constexpr const char* DATE_TEXT = "Mon Dec  7 09:05:03 2026\n";
constexpr int32 DEMO_MAP_ID = 3;

using savebytes::ArchiveBytes;
using savebytes::BlockBytes;
using savebytes::BlockText;
using savebytes::Changed;
using savebytes::FindObject;
using savebytes::Int32At;
using savebytes::Nested;
using savebytes::NestedBytes;
using savebytes::Rebuilt;
using savebytes::WithBlock;

inline std::string WithoutLastBlock(const std::string& save) { return Rebuilt(save, -1, "", 12); }
// The nested archive of the block without its last block.
inline std::string WithShortNested(const std::string& save, int32 block) {
    std::string copy = save;
    qelBlockArchive file(copy.data(), static_cast<int32>(copy.size()));
    const std::string nested = BlockBytes(file, block);
    std::string nestedCopy = nested;
    qelBlockArchive inner(nestedCopy.data(), static_cast<int32>(nestedCopy.size()));
    return WithBlock(save, block, Rebuilt(nested, -1, "", inner.GetBlockCount() - 1));
}
inline std::string WithVersion(const std::string& save, int32 major, int32 minor, int32 revision) {
    std::string copy = save;
    qelBlockArchive file(copy.data(), static_cast<int32>(copy.size()));
    std::string version = BlockBytes(file, 4);
    auto put = [&version](int32 block, int32 value) {
        std::string with(reinterpret_cast<const char*>(&value), 4);
        version = Rebuilt(version, block, with);
    };
    put(5, major);
    put(6, minor);
    put(7, revision);
    return WithBlock(save, 4, version);
}

class SaveFileTest : public LoadedDemoLevelTest {
protected:
    void SetUp() override {
        LoadedDemoLevelTest::SetUp();
        m_levelSystem.dateText = DATE_TEXT;
        g_pPakFile->FinishArchiveKey();
        g_pSaveManager->ClearMarks();
        g_pSaveManager->Init();
        hubInfo_t& hub = *m_game->m_hubInfoList.PushNew();
        hub.id = 0;
        hub.title = "Demo";
        m_game->m_pCurrentHub = &m_game->m_hubInfoList[0];
        AddDemoMap(DEMO_MAP_ID);
        m_game->m_currentMapID = DEMO_MAP_ID;
        m_game->m_mapName = DEMO;
        m_game->m_gameMode = GM_SINGLEPLAYER;
        Mode().m_lives = 3;
        g_desiredlocalplayers.Set("1");
        m_game->SetupLocalPlayers();
        // A player without weapons holds none.
        Player().m_currentWeapon = -1;
        m_puppet = qelObject::ConstructObject<qelPuppet>();
        m_puppet->AddComponent(&qelWorldComponent::s_runtimeClass);
        m_puppet->AddComponent(&qelMovementComponent::s_runtimeClass);
        m_puppet->Health = 100.0f;
        Player().m_puppet = m_puppet;
    }
    void TearDown() override {
        Player().m_puppet = nullptr;
        // A load asked for and not made keeps the level it would leave.
        Saves().DropKeptGame();
        g_pSaveManager->ClearMarks();
        g_pSaveManager->ClearObjectLinks();
        LoadedDemoLevelTest::TearDown();
    }

    static qelSaveManagerLocal& Saves() { return *static_cast<qelSaveManagerLocal*>(g_pSaveManager); }
    qelGameModeSP& Mode() { return *static_cast<qelGameModeSP*>(m_game->m_pGameModeObject.Get()); }
    qelPlayer& Player() { return *m_game->GetPlayer(0); }
    qelPuppet* Puppet() { return m_puppet; }
    // A map entry of the hub for the demo level's file.
    void AddDemoMap(int32 id) {
        mapInfo_t& map = *m_game->m_hubInfoList[0].maps.PushNew();
        map.id = static_cast<uint16>(id);
        map.levelFile = DEMO;
        m_game->m_pCurrentMap = &m_game->m_hubInfoList[0].maps[0];
    }

    qelPuppet* m_puppet = nullptr;
};

}  // namespace leveltest
