// Checks the packed game data at build time: every text file of the package
// goes through the preprocessor, and the actor definitions, flag sets and
// actor effects, the sound shaders (and the WAV files they name), the game's
// definitions, the level maps, the cinemas and the animation files load
// through their own readers, every skin's meshes, animations and voice set
// are there and fit, the particle files read cleanly, the editor's
// component property descriptions name registered classes and read whole, and the core scripts and every map's level script build
// with the game's own script manager; every text reference ("$key") that the
// text files or the C++ sources below the given folders quote finds an
// English string. A diagnostic, a parser error, a compiler message or a
// warning fails the build instead of the player's start-up.
//
//   qeldatacheck <package> [<source folder> ...]

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cvar.h"
#include "core/defManager.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "game/actors/actorFactory.h"
#include "game/actors/actorFx.h"
#include "game/levelData/mapReader.h"
#include "game/animation/animManager.h"
#include "renderer/meshFormat.h"
#include "game/cinema/cinemaPlayerLocal.h"
#include "game/soundShaders/soundShader.h"
#include "game/sorvanGame.h"
#include "game/translation/translationLocal.h"
#include "script/scriptManagerLocal.h"
#include "system/system.h"
#include "tools/common/toolSystem.h"
#include "tools/datacheck/actorDefinitionCheck.h"
#include "tools/datacheck/componentPropertyCheck.h"
#include "tools/datacheck/particleCheck.h"
#include "tools/datacheck/shaderWaveCheck.h"
#include "tools/datacheck/trailCheck.h"
#include "tools/datacheck/pickupCheck.h"
#include "tools/datacheck/textKeyCheck.h"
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

// Every objective number a hub lists has a mission definition, and its title
// and verb references find English strings: the objective widget and the
// mission menus would show an empty line or the reference itself.
void CheckMissionObjectives(qelCheckSystem& system) {
    qelIndexDefManager missions;
    missions.LoadFile("defs/missionDefs.txt");
    qelTranslationLocal translation;
    translation.Load();
    for (const hubInfo_t& hub : gameLocal.HubInfoList()) {
        for (int32 number : hub.objectives) {
            const qelDict* definition = missions.GetEntry(number);
            if (!definition) {
                system.Warning("hub %i: objective %i is not in defs/missionDefs.txt\n", hub.id, number);
                continue;
            }
            for (const char* key : {"title", "verb"}) {
                qelStr text;
                definition->GetString(key, text);
                if (text.c_str()[0] == '$' && translation.Translate(text.c_str()) == text.c_str()) {
                    system.Warning("objective %i: %s %s has no English string\n", number, key, text.c_str());
                }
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

// The node count a skinned mesh's header gives (after the version, the
// bounds and the head range); -1 when the package does not hold the file or
// it is no skinned mesh of the version the game reads.
int32 SkinnedMeshNodes(const char* name) {
    constexpr int32 NODE_COUNT_AT = 31;
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(name, &data, g_tagFile);
    int32 nodes = -1;
    if (size >= NODE_COUNT_AT + 4 && data) {
        const uint8* bytes = static_cast<const uint8*>(data);
        int32 version = 0;
        std::memcpy(&version, bytes, sizeof(version));
        if (version == qelMeshFormat::SKINNED_MESH_VERSION) std::memcpy(&nodes, bytes + NODE_COUNT_AT, sizeof(nodes));
    }
    if (data) QEL_FREE(data);
    return nodes > 0 ? nodes : -1;
}

// An attached weapon mesh is drawn with the body's pose, so it must have the
// body's nodes, as every animation must.
void CheckSkinMeshes(const char* skin, const qelDict& dict, qelCheckSystem& system) {
    qelStr mesh;
    dict.GetString("mesh", mesh);
    const int32 nodes = SkinnedMeshNodes(mesh.c_str());
    if (nodes < 0) system.Warning("skin %s: mesh \"%s\" is not a skinned mesh in the package\n", skin, mesh.c_str());
    qelStr anim;
    dict.GetString("anim", anim);
    const animBlock_s* block = anim.IsEmpty() ? nullptr : qelAnimManager::Load(anim.c_str());
    if (!block || block->anims.Length() == 0) {
        system.Warning("skin %s: anim \"%s\" is not an animation file in the package\n", skin, anim.c_str());
    } else if (nodes > 0 && block->anims[0].numNodes != static_cast<uint32>(nodes)) {
        system.Warning("skin %s: anim \"%s\" poses %u nodes, the mesh has %i\n", skin, anim.c_str(),
                       block->anims[0].numNodes, nodes);
    }
    qelArray<qelStr> weapons;
    dict.GetStringArray("weaponMesh", weapons);
    for (const qelStr& weapon : weapons) {
        const int32 weaponNodes = SkinnedMeshNodes(weapon.c_str());
        if (weaponNodes < 0) {
            system.Warning("skin %s: weapon mesh \"%s\" is not a skinned mesh in the package\n", skin, weapon.c_str());
        } else if (nodes > 0 && weaponNodes != nodes) {
            system.Warning("skin %s: weapon mesh \"%s\" has %i nodes, the body %i\n", skin, weapon.c_str(), weaponNodes,
                           nodes);
        }
    }
}

void CheckSkins(qelCheckSystem& system) {
    qelDefManager skins;
    qelDefManager voices;
    skins.LoadFile("defs/skinInfo.txt");
    voices.LoadFile("defs/skinVoiceInfo.txt");
    for (const qelStr& name : skins.GetNames()) {
        const qelDict* dict = skins.GetEntry(name.c_str());
        if (!dict) continue;
        CheckSkinMeshes(name.c_str(), *dict, system);
        qelStr voice;
        dict->GetString("voiceDefs", voice);
        if (!voices.GetEntry(voice.c_str())) {
            system.Warning("skin %s: voice set \"%s\" is not in defs/skinVoiceInfo.txt\n", name.c_str(), voice.c_str());
        }
    }
    qelAnimManager::Shutdown();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qeldatacheck <package> [<source folder> ...]\n");
        return 2;
    }
    qelCheckSystem system;
    g_pSystem = &system;
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(argv[1], false);

    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, "", 0);
    qelArray<qelStr> textFiles;
    for (const qelStr& name : files) {
        if (!IsTextFile(name)) continue;
        textFiles.Push(name);
        if (g_parser.Open(name.c_str())) g_parser.Close();
    }
    qelArray<qelStr> sourceFolders;
    for (int i = 2; i < argc; i++) sourceFolders.Push(argv[i]);
    g_pActorFactory->LoadDefinitions();
    g_pActorFxManager->LoadAll();
    CheckSoundShaders(files, system);
    CheckShaderWaveFiles(files, system);
    CheckGameDefinitions();
    DataCheck_CheckWeapons();
    DataCheck_CheckPickups();
    CheckLocalization(system);
    DataCheck_CheckTextKeys(textFiles, sourceFolders);
    CheckMissionObjectives(system);
    CheckScripts(system);
    CheckMaps(files, system);
    CheckCinemas(files, system);
    CheckAnimations(files, system);
    CheckSkins(system);
    CheckParticleFiles(system);
    CheckTrailFiles(system);
    DataCheck_CheckComponentProperties();
    DataCheck_CheckActorDefinitions();
    g_pPakFile->Shutdown();
    return system.m_warnings == 0 ? 0 : 1;
}
