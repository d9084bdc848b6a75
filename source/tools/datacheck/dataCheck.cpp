// Checks the packed game data at build time: every text file of the package
// goes through the preprocessor, and the actor definitions, flag sets and
// actor effects, the sound shaders, the game's definitions, the level maps,
// the cinemas and the animation files load through their own readers, and the
// core scripts and every map's level script build with the game's own script
// manager. A diagnostic, a parser error, a compiler message or a warning
// fails the build instead of the player's start-up.
//
//   qeldatacheck <package>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "game/actorFactory.h"
#include "game/actorFx.h"
#include "game/levelData/mapReader.h"
#include "game/animation/animManager.h"
#include "game/cinema/cinemaPlayerLocal.h"
#include "game/soundShader.h"
#include "game/sorvanGame.h"
#include "game/translationLocal.h"
#include "script/scriptManagerLocal.h"
#include "system/system.h"
#include "tools/common/toolSystem.h"
#include "tools/datacheck/weaponCheck.h"

namespace {

// Any warning makes the check fail; developer prints that are warnings count
// while the sound shaders load.
class qelCheckSystem final : public qelToolSystem {
public:
    qelCheckSystem() : qelToolSystem("data check") {}

    // The script manager's recompile prompt: the compiler's messages fail the check.
    int32 Info(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        std::fputs("data check: error: ", stderr);
        std::vfprintf(stderr, format, args);
        std::fputs("\n", stderr);
        va_end(args);
        return 1;
    }

    void DPrintf(const char* format, ...) override {
        if (!m_bCountDeveloperWarnings || std::strncmp(format, "WARNING", 7) != 0) return;
        va_list args;
        va_start(args, format);
        VWarning(format, args);
        va_end(args);
    }

    bool m_bCountDeveloperWarnings = false;
};

bool IsTextFile(const qelStr& name) {
    return name.Contains(".txt") || name.Contains(".qafx") || name.Contains(".qsnd") ||
           name.Contains(".qmat") || name.Contains(".qlf");
}

// The game info, the definition files, the hubs with their maps and the
// ammo types, read by the game object as its Init and Start read them; a
// number the game cannot hold is its warning.
void CheckGameDefinitions() {
    gameLocal.InitGameInfo();
    gameLocal.ParseDefinitionFiles();
    gameLocal.InitHubInfo();
    gameLocal.InitAmmoInfo();
}

// The languages load as at start-up (a malformed entry ends the check
// through the parser's fatal error); every hub title and level name that
// references a string must find it in English, or the menus show the
// reference itself.
void CheckLocalization(qelCheckSystem& system) {
    qelTranslationLocal translation;
    translation.Load();
    for (const hubInfo_t& hub : gameLocal.HubInfoList()) {
        qelArray<const char*> texts(16);
        texts.Push(hub.title.c_str());
        for (const mapInfo_t& map : hub.maps) texts.Push(map.levelName.c_str());
        for (const char* text : texts) {
            if (text[0] == '$' && translation.Translate(text) == text) {
                system.Warning("%s: no English string for this reference\n", text);
            }
        }
    }
}

// Shaders load as the game loads them; one with entries and no volume range
// would play at volume 0, and an entry without its latent and pitch keys
// gets neutral values the author did not choose.
void CheckSoundShaders(const qelArray<qelStr>& files, qelCheckSystem& system) {
    system.m_bCountDeveloperWarnings = true;
    g_pSoundShaderManager->Init();
    for (const qelStr& name : files) {
        if (name.IndexOf(qelSoundShaderManager::SHADER_FOLDER) != 0) continue;
        const qelSoundShader* shader = g_pSoundShaderManager->FindShader(name.c_str());
        if (shader->numEntries > 0 && shader->volume_max <= 0 && shader->volume_min <= 0) {
            system.Warning("%s: a sound shader without volume_min and volume_max is silent\n", name.c_str());
        }
    }
    g_pSoundShaderManager->Shutdown();
    system.m_bCountDeveloperWarnings = false;
}

// Every map's level script builds against the core module's API as the play
// loop builds it; a build that fails leaves no function in the module (the
// compiler's messages are printed).
void CheckLevelScripts(qelCheckSystem& system) {
    for (const hubInfo_t& hub : gameLocal.HubInfoList()) {
        for (const mapInfo_t& map : hub.maps) {
            if (map.scriptFile.IsEmpty()) continue;
            const char* name = map.scriptFile.c_str();
            if (!g_pScriptManager->CompileLevelScript(name)) {
                system.Warning("%s: the level script of %s is missing\n", name, map.levelFile.c_str());
            } else if (g_scriptManagerLocal.LevelModule()->GetFunctionCount() == 0) {
                system.Warning("%s: the level script does not build\n", name);
            }
            g_pScriptManager->ClearDelayedCalls();
        }
    }
}

// With developer set, every compiler message of the core build goes to the
// recompile prompt (warnings count as errors), and main runs as at start-up.
void CheckScripts(qelCheckSystem& system) {
    developer.Set("1");
    g_pScriptManager->Init();
    CheckLevelScripts(system);
    g_pScriptManager->Shutdown();
    developer.Set("0");
}

// Every level map reads back through the checking reader; a row count
// unlike the region count would be ignored by the world with a warning.
void CheckMaps(const qelArray<qelStr>& files, qelCheckSystem& system) {
    for (const qelStr& name : files) {
        if (name.Length() < 4 || std::strcmp(name.c_str() + name.Length() - 4, ".map") != 0) continue;
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile(name.c_str(), &data, g_tagFile);
        qelMapData map;
        mapReadReport_t report;
        if (size <= 0 || !MapFile_Read(data, size, map, report)) {
            system.Warning("%s: %s\n", name.c_str(), size <= 0 ? "cannot be read" : report.error.c_str());
        }
        for (const qelStr& note : report.notes) system.Warning("%s: %s\n", name.c_str(), note.c_str());
        if (data) QEL_FREE(data);
    }
}

// Cinemas parse as the cinema player parses them: a syntax error ends the
// check through the parser's fatal error.
void CheckCinemas(const qelArray<qelStr>& files, qelCheckSystem& system) {
    qelCinemaPlayerLocal player;
    for (const qelStr& name : files) {
        if (name.IndexOf("cinemas/") != 0) continue;
        if (!player.ParseCinema(name.c_str())) system.Warning("%s: the cinema cannot be read\n", name.c_str());
    }
}

// The game loads every entry under "anims/" at start: each must be an
// animation file it can read (a stray description there would be one that
// warns on every start).
void CheckAnimations(const qelArray<qelStr>& files, qelCheckSystem& system) {
    for (const qelStr& name : files) {
        if (name.IndexOf(qelAnimManager::FOLDER) != 0 && !name.Contains(".anim")) continue;
        if (!qelAnimManager::Load(name.c_str())) system.Warning("%s: not an animation file the game reads\n", name.c_str());
    }
    qelAnimManager::Shutdown();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qeldatacheck <package>\n");
        return 2;
    }
    qelCheckSystem system;
    g_pSystem = &system;
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(argv[1], false);

    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, "", 0);
    for (const qelStr& name : files) {
        if (!IsTextFile(name)) continue;
        if (g_parser.Open(name.c_str())) g_parser.Close();
    }
    g_pActorFactory->LoadDefinitions();
    g_pActorFxManager->LoadAll();
    CheckSoundShaders(files, system);
    CheckGameDefinitions();
    DataCheck_CheckWeapons();
    CheckLocalization(system);
    CheckScripts(system);
    CheckMaps(files, system);
    CheckCinemas(files, system);
    CheckAnimations(files, system);
    g_pPakFile->Shutdown();
    return system.m_warnings == 0 ? 0 : 1;
}
