#include "game/particles/particleManager.h"

#include "core/cmd.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "framework/recordTrail.h"
#include "game/particles/particleFileReader.h"
#include "system/system.h"

namespace {

qelParticleManager s_particleManager;

int32 s_numParticleFiles = 0;

qelRecordTrail<particleSpawnRecord_t>& Trail() {
    static qelRecordTrail<particleSpawnRecord_t> trail;
    return trail;
}

void Particles_List_f() { qelGame::cParticleManager->ListParticles(); }

qelCommand s_listParticlesCommand("listparticles", Particles_List_f);

}  // namespace

qelParticleManager* qelGame::cParticleManager = &s_particleManager;

void qelParticleManager::Init() {
    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, PARTICLE_FOLDER, 1);
    for (const qelStr& name : files) Load(name.c_str());
}

prtFile_s* qelParticleManager::Load(const char* name) {
    if (prtFile_s* found = m_files.Find(name)) return found;
    prtFile_s* file = m_files.Add(name);
    file->name = name;
    // A missing file is an empty record, without a word.
    if (!g_pPakFile->FileExists(name)) return file;
    qelLexer* lexer = g_parser.Open(name);
    if (!lexer) return file;
    qelParticleFileReader(lexer, *file).Read(m_typeNames);
    g_parser.Close();
    return file;
}

void qelParticleManager::ListParticles() const {
    for (uint32 t = 0; t < m_typeNames.Length(); t++) {
        g_pSystem->Printf("%s (typeID: %i)\n", m_typeNames[t].c_str(), static_cast<int32>(t));
    }
}

int32 qelParticleManager::NumParticleFiles() { return s_numParticleFiles; }

void qelParticleManager::SetNumParticleFiles(int32 count) { s_numParticleFiles = count < 0 ? 0 : count; }

qelParticle* qelParticleManager::SpawnParticles(int32 file, qelActor* owner, const qelVec3& velocity,
                                                const qelVec3& position, const qelQuat& rotation, qelRegion* region,
                                                qelGameObject* target, int32 impactIndex, uint32 flags,
                                                int32 netKind) {
    Trail().Add({file, owner, velocity, position, rotation, region, target, impactIndex, flags, netKind});
    return nullptr;
}

qelArray<particleSpawnRecord_t>& qelParticleManager::Recorded() { return Trail().Records(); }

void qelParticleManager::SetRecording(bool on) { Trail().SetRecording(on); }
