/*
 * Looks up the sprite and impact particle names of particle definitions in the package, once the
 * game's particle manager has read their file. CheckParticleFiles lists the particle folder, loads
 * each file and passes the definitions of both its lists to CheckNames, which asks only whether
 * the named files exist.
 */
#include "tools/datacheck/particleCheck.h"

#include "core/pakFile.h"
#include "game/particles/particleManager.h"
#include "system/system.h"

namespace {

void CheckNames(const prtFile_s& file, const particleInfo_s& info, qelSystem& system) {
    if (info.sprite.Length() > 0) {
        // The definition holds the sprite's name without its suffix: "fire" is looked up as
        // "fire_sprite.txt". The warning shows the name as the definition has it.
        const qelStr sprite = info.sprite + "_sprite.txt";
        if (!g_pPakFile->FileExists(sprite.c_str())) {
            system.Warning("%s: definition %i names the sprite \"%s\", which is not in the package\n",
                           file.name.c_str(), info.index, info.sprite.c_str());
        }
    }
    for (const impactInfo_s& impact : info.impacts) {
        if (impact.particle.Length() == 0 || g_pPakFile->FileExists(impact.particle.c_str())) continue;
        system.Warning("%s: definition %i spawns \"%s\" on impact, which is not in the package\n", file.name.c_str(),
                       info.index, impact.particle.c_str());
    }
}

}  // namespace

void CheckParticleFiles(qelSystem& system) {
    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, qelParticleManager::PARTICLE_FOLDER, 1);
    for (const qelStr& name : files) {
        const prtFile_s* file = qelGame::cParticleManager->Load(name.c_str());
        // Neither test skips the file: the definitions it did yield still have their names
        // checked.
        if (!file->loaded) system.Warning("%s: the file does not read to its end\n", name.c_str());
        if (file->typeID < 0) system.Warning("%s: the file has no type identifier\n", name.c_str());
        for (const qelArray<particleInfo_s>* list : {&file->particle, &file->netParticle}) {
            for (const particleInfo_s& info : *list) CheckNames(*file, info, system);
        }
    }
}
