// Checks the packed game data at build time: every text file of the package
// goes through the preprocessor, and the actor definitions, flag sets and
// actor effects, the sound shaders and the game's definitions load through
// their own readers. A diagnostic, a parser error
// or a warning fails the build instead of the player's start-up.
//
//   qeldatacheck <package>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cvar.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "game/actorFactory.h"
#include "game/actorFx.h"
#include "game/soundShader.h"
#include "game/sorvanGame.h"
#include "system/system.h"

namespace {

// Prints warnings and errors on stderr; any warning makes the check fail.
class qelCheckSystem final : public qelSystem {
public:
    void Main(int, char**) override {}
    void Init() override {}
    [[noreturn]] void Shutdown() override { std::exit(1); }
    void SwapBuffers() override {}
    void Reserved0() override {}
    void Warning(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        VWarning(format, args);
        va_end(args);
    }
    void VWarning(const char* format, va_list args) override {
        std::fputs("data check: warning: ", stderr);
        std::vfprintf(stderr, format, args);
        m_warnings++;
    }
    [[noreturn]] void Error(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        std::fputs("data check: error: ", stderr);
        std::vfprintf(stderr, format, args);
        va_end(args);
        std::exit(1);
    }
    int32 ShowMessageBox(const qelMessageBoxDesc& desc) override {
        std::fprintf(stderr, "data check: %s\n", desc.message);
        return -1;
    }

    // Developer prints that are warnings count while this is set.
    void DPrintf(const char* format, ...) override {
        if (!m_bCountDeveloperWarnings || std::strncmp(format, "WARNING", 7) != 0) return;
        va_list args;
        va_start(args, format);
        VWarning(format, args);
        va_end(args);
    }

    int32 m_warnings = 0;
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
    g_pPakFile->Shutdown();
    return system.m_warnings == 0 ? 0 : 1;
}
