/*
 * Keeps one record per particle file name and fills it on first request, while Init requests the
 * whole folder up front. Reading a file also claims its type identifier in m_typeNames, and sprite
 * frames are counted once the definitions are complete. Particle and sprite texts go through the
 * same global parser, so one must be closed before the next is opened. The console commands act on
 * the single instance through qelGame::cParticleManager.
 */
#include "game/particles/particleManager.h"

#include "core/cmd.h"
#include <cstring>

#include "core/pakFile.h"
#include "core/parser.h"
#include "game/actors/actor.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/particles/particle.h"
#include "game/player/player.h"
#include "renderer/renderView.h"
#include "game/particles/particleFileReader.h"
#include "system/system.h"

namespace {

qelParticleManager s_particleManager;

constexpr float SPAWN_COMMAND_DISTANCE = 10.24f;

void Particles_List_f() { qelGame::cParticleManager->ListParticles(); }

void Particles_Stat_f() { qelParticleManager::s_bShowStats = !qelParticleManager::s_bShowStats; }

// Spawns a file in front of local player 0's view, owned by its puppet.
void Particles_Spawn_f() {
    if (Cmd_Argc() != 2) {
        g_pSystem->Printf("spawnfx <file>\n");
        return;
    }
    if (!qelGame::cLocal || qelGame::cLocal->GameState() != GS_LEVEL) return;
    qelActor* puppet = qelGame::cLocal->GetLocalPuppet(0);
    const qelPlayer* player = qelGame::cLocal->GetLocalPlayer(0);
    if (!puppet || !player || !player->m_pView) return;
    const qelRenderView& view = *player->m_pView;
    const qelVec3 position = view.m_origin + puppet->GetForwardVector() * SPAWN_COMMAND_DISTANCE;
    // An owner without a world component still spawns, only with no region.
    auto* world = static_cast<qelWorldComponent*>(puppet->m_pWorldComponent);
    qelGame::cParticleManager->SpawnParticles(qelStr(Cmd_Argv(1)), puppet, qelVec3(0.0f, 0.0f, 0.0f), position,
                                              puppet->GetRotation(), world ? world->Region() : nullptr, nullptr,
                                              qelParticleManager::ATTACH_NONE, FXF_BLOOD,
                                              qelParticleManager::NET_BY_DEFINITION);
}

qelCommand s_listParticlesCommand("listparticles", Particles_List_f);
qelCommand s_statParticlesCommand("statparticles", Particles_Stat_f);
qelCommand s_spawnParticleCommand("spawnparticle", Particles_Spawn_f);

}  // namespace

// The address is a constant, so the pointer is set before any dynamic initialiser runs.
qelParticleManager* qelGame::cParticleManager = &s_particleManager;

void qelParticleManager::Init() {
    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, PARTICLE_FOLDER, 1);
    for (const qelStr& name : files) Load(name.c_str());
    qelParticle::ClearLive();
    Pool().Clear();
}

prtFile_s* qelParticleManager::Load(const char* name) {
    if (prtFile_s* found = m_files.Find(name)) return found;
    // The record is registered before anything is read, so a missing or unreadable file is
    // remembered as empty and not looked for again.
    prtFile_s* file = m_files.Add(name);
    file->name = name;
    // A missing file is an empty record, without a word.
    if (!g_pPakFile->FileExists(name)) return file;
    qelLexer* lexer = g_parser.Open(name);
    if (!lexer) return file;
    qelParticleFileReader(lexer, *file).Read(m_typeNames);
    g_parser.Close();
    for (qelArray<particleInfo_s>* list : {&file->particle, &file->netParticle}) {
        // Both lists need the count, since a definition ends up in either the ordinary or the
        // network one.
        for (particleInfo_s& d : *list) d.spriteFrames = SpriteFrameCount(d.sprite);
    }
    return file;
}

int32 qelParticleManager::SpriteFrameCount(const qelStr& sprite) {
    if (sprite.Length() == 0) return 0;
    qelStr name(sprite);
    // "fire" becomes "fire_sprite.txt", while "fire_sprite.txt" is kept as it is.
    if (name.IndexOf("_sprite.") < 0) name += "_sprite.txt";
    if (!g_pPakFile->FileExists(name.c_str())) return 0;
    qelLexer* lexer = g_parser.Open(name.c_str());
    if (!lexer) return 0;
    int32 frames = 0;
    while (g_parser.TokensLeft(lexer)) {
        lexer->Find();
        if (lexer->IsEndToken()) break;
        // Each token that is exactly "sprite", in lower case, counts as one frame; the tokens
        // between are skipped unread.
        if (std::strcmp(lexer->GetToken(), "sprite") == 0) frames++;
    }
    g_parser.Close();
    return frames;
}

void qelParticleManager::ListParticles() const {
    for (uint32 t = 0; t < m_typeNames.Length(); t++) {
        g_pSystem->Printf("%s (typeID: %i)\n", m_typeNames[t].c_str(), static_cast<int32>(t));
    }
}
