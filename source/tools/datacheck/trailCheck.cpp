/*
 * Checks the trail files themselves and then the trail names that particle definitions hold. For
 * each trail, CheckTrail loads the parsed record from the trail manager and reads the file a
 * second time with the lexer to get its material name. CheckParticleTrails goes through the
 * particle manager instead and only asks whether the named trail files exist.
 */
#include "tools/datacheck/trailCheck.h"

#include <cstring>

#include "core/lexer.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "game/particles/particleManager.h"
#include "game/trail/trailManager.h"
#include "system/system.h"

namespace {

constexpr const char* TRAIL_FOLDER = "trails/";

// The material's file ("materials/effects/tracer" is in materials/effects.qmat).
bool MaterialFileExists(const qelStr& material) {
    // For "materials/effects/tracer" the last slash is at 17; cutting there leaves
    // "materials/effects", and the suffix makes "materials/effects.qmat". A name without a folder
    // before its last slash can have no such file.
    const int32 slash = material.LastIndexOf('/');
    if (slash <= 0) return false;
    qelStr file(material);
    file.Truncate(slash);
    file += ".qmat";
    return g_pPakFile->FileExists(file.c_str());
}

// The value of the file's first "material" key, empty when it names none.
qelStr MaterialName(const qelStr& name) {
    qelLexer* lexer = g_parser.Open(name.c_str());
    if (!lexer) return qelStr();
    qelStr material;
    // Tokens are compared wherever they stand in the file, whatever block they are in. A key with
    // an empty value does not end the search.
    while (material.Length() == 0 && g_parser.TokensLeft(lexer)) {
        lexer->Find();
        // The end token can still arrive after TokensLeft said yes, so it is tested before the
        // text is compared.
        if (lexer->IsEndToken()) break;
        if (std::strcmp(lexer->GetToken(), "material") != 0) continue;
        lexer->ExpectTokenType(TK_EQUAL);
        lexer->ExpectString();
        material = lexer->GetToken();
    }
    // The file opened above is closed on every path that got a lexer, whether or not a material
    // was found.
    g_parser.Close();
    return material;
}

void CheckTrail(const qelStr& name, qelSystem& system) {
    const trailInfo_s* info = qelGame::cTrailManager->LoadTrail(name);
    // None of these tests returns, so one trail can give several warnings in a single run.
    if (!info->loaded) system.Warning("%s: the file does not read to its end\n", name.c_str());
    if (info->edges.Length() < 2) {
        system.Warning("%s: the cross-section has %u points; a ribbon needs 2\n", name.c_str(), info->edges.Length());
    }
    if (info->edgeTime <= 0.0f) system.Warning("%s: edgeTime gives the edges no life\n", name.c_str());
    const qelStr material = MaterialName(name);
    if (material.Length() > 0 && !MaterialFileExists(material)) {
        system.Warning("%s: the material \"%s\" has no file in the package\n", name.c_str(), material.c_str());
    }
}

void CheckParticleTrails(qelSystem& system) {
    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, qelParticleManager::PARTICLE_FOLDER, 1);
    for (const qelStr& name : files) {
        const prtFile_s* file = qelGame::cParticleManager->Load(name.c_str());
        for (const qelArray<particleInfo_s>* list : {&file->particle, &file->netParticle}) {
            for (const particleInfo_s& info : *list) {
                // An empty name means the definition has no trail, which is no fault.
                if (info.trail.Length() == 0 || g_pPakFile->FileExists(info.trail.c_str())) continue;
                system.Warning("%s: definition %i names the trail \"%s\", which is not in the package\n",
                               name.c_str(), info.index, info.trail.c_str());
            }
        }
    }
}

}  // namespace

void CheckTrailFiles(qelSystem& system) {
    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, TRAIL_FOLDER, 1);
    for (const qelStr& name : files) CheckTrail(name, system);
    CheckParticleTrails(system);
}
