// The game's own particle files as the build packs them: each one spawns at
// the demo level's player start with a fixed seed; the particles' figures go
// to test-output/particle_spawn.txt for a person to read.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/pakFile.h"
#include "game/gameLoop.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "math/random.h"

namespace particleDataTest {

// One row of the expected figures, compared in the test with what loading the file yields.
struct OurFile {
    const char* name;
    // Doubles as the index into the manager's TypeNames table, where the file's own path must
    // stand: 233 has to lead back to particles/gore.particle.
    int32 typeID;
    int32 definitions;
};

constexpr OurFile OUR_FILES[] = {
    {"particles/bullet.particle", 1, 1},          {"particles/sparks.particle", 2, 1},
    {"particles/smoke.particle", 3, 1},           {"particles/splash.particle", 5, 1},
    {"particles/generic_teleport.particle", 6, 2}, {"particles/gore.particle", 233, 3},
    {"particles/pickup_glow.particle", 285, 1},   {"particles/demo_drop.particle", 40, 1},
    {"particles/demo_splash.particle", 41, 1},
};

TEST(ParticleData, OurFilesSpawnAtTheDemoStart) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    qelParticleManager& manager = *qelGame::cParticleManager;
    manager.Init();
    const qelVec3 start(400.0f, 400.0f, 0.0f);
    // Seeded once, ahead of the loop, so the rows share one random sequence: reordering or adding
    // rows can change the figures written for those after them.
    qelMath::RestoreRandomSeed(76);
    // An ofstream does not create missing directories; this call does, and accepts one that
    // already exists.
    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/particle_spawn.txt");
    for (const OurFile& our : OUR_FILES) {
        SCOPED_TRACE(our.name);
        const prtFile_s* file = manager.Load(our.name);
        EXPECT_TRUE(file->loaded);
        EXPECT_EQ(file->typeID, our.typeID);
        EXPECT_EQ(static_cast<int32>(file->particle.Length()), our.definitions);
        // An ASSERT, where the checks above only EXPECT, because the next line indexes the table
        // with this id.
        ASSERT_TRUE(manager.IsTypeID(our.typeID));
        EXPECT_STREQ(manager.TypeNames()[static_cast<uint32>(our.typeID)].c_str(), our.name);
        manager.SpawnParticles(qelStr(our.name), nullptr, qelVec3(0, 0, 0), start, qelQuat(0, 0, 0, 1), nullptr,
                               nullptr, -1, FXF_BLOOD, qelParticleManager::NET_BY_DEFINITION);
        // Counts whatever is on the live list, not just this file's particles, so the list must be
        // empty when a row starts.
        int32 made = 0;
        for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive(), made++) {
            EXPECT_GT(p->m_life, 0.0f);
            out << our.name << " " << int32(p->m_pInfo->index) << " life " << p->m_life << " delay " << p->m_delay
                << " velocity " << p->m_velocity.x << " " << p->m_velocity.y << " " << p->m_velocity.z << " white "
                << p->m_white[0] << " " << p->m_white[1] << " " << p->m_white[2] << " black " << p->m_black[0] << " "
                << p->m_black[1] << " " << p->m_black[2] << "\n";
        }
        // The exact number is left open. The loop below then takes the list's head afresh after
        // each delete, which leaves the list empty for the next row.
        EXPECT_GT(made, 0);
        while (qelParticle* particle = qelParticle::FirstLive()) delete particle;
    }
    g_pPakFile->Shutdown();
}

}  // namespace particleDataTest
