// The game's own sound shaders as the build packs them, read through the
// sound-shader manager: a shader of every type the game plays, each over a
// packed WAV file in the one layout our sounds are made in, audible, with the
// voice flag on the voices alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/soundShaders/soundShaderManager.h"
#include "text/textTestUtil.h"

namespace demoSoundShadersTest {

struct PackedShader {
    const char* name;
    int32 type;
    bool voice;
};

void PrintTo(const PackedShader& c, std::ostream* out) { *out << c.name; }

const PackedShader PACKED_SHADERS[] = {
    {"land_stone", 925, false},
    {"land_metal", 926, false},
    {"land_other", 927, false},
    {"land_soft", 929, false},
    {"water_enter", 2000, false},
    {"swim_surface", 2001, false},
    {"swim_under", 2002, false},
    {"teleport", 31000, false},
    {"drown", 31013, false},
    {"voice_climb", 15031, true},
    {"voice_death", 15032, true},
    {"voice_death_special", 15034, true},
    {"voice_pain", 15040, true},
    {"voice_jump", 15041, true},
    {"voice_gasp", 15042, true},
    {"voice_gasp_long", 15043, true},
    {"gore", 531, false},
    {"blaster_fire", 3000, false},
    {"blaster_ready", 3001, false},
    {"impact", 3002, false},
    {"pickup_health", 3010, false},
    {"pickup_ammo", 3011, false},
    {"pickup_weapon", 3012, false},
    {"enemy_blow", 3100, false},
    {"enemy_death", 3101, false},
    {"chat", 31014, false},
};

uint32_t LittleEndian(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; i--) value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

// A packed file whole, or nothing when the package lacks it.
bool ReadPacked(const char* name, std::string& bytes) {
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(name, &data, g_tagFile);
    if (size < 0) return false;
    bytes.assign(static_cast<const char*>(data), size_t(size));
    QEL_FREE(data);
    return true;
}

// Read straight from the canonical 44-byte header: PCM, 44100 Hz, one
// channel, 16 bits, a data size that the file holds; the loudest sample as a
// fraction of full scale.
void ExpectOurLayout(const std::string& wav, const std::string& name, double& peak) {
    ASSERT_GE(wav.size(), 44u) << name;
    EXPECT_EQ(wav.substr(0, 4), "RIFF") << name;
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ") << name;
    EXPECT_EQ(LittleEndian(wav, 20, 2), 1u) << name << ": PCM";
    EXPECT_EQ(LittleEndian(wav, 22, 2), 1u) << name << ": channels";
    EXPECT_EQ(LittleEndian(wav, 24, 4), 44100u) << name << ": rate";
    EXPECT_EQ(LittleEndian(wav, 34, 2), 16u) << name << ": bits";
    EXPECT_EQ(wav.substr(36, 4), "data") << name;
    const uint32_t size = LittleEndian(wav, 40, 4);
    ASSERT_EQ(size, wav.size() - 44) << name;
    peak = 0.0;
    for (size_t at = 44; at + 1 < wav.size(); at += 2) {
        peak = std::max(peak, std::abs(int16_t(LittleEndian(wav, at, 2)) / 32768.0));
    }
}

class DemoSoundShaders : public testing::TestWithParam<PackedShader> {
protected:
    static void SetUpTestSuite() {
        s_package = new MountedPackage(MountedPackage::FileList{});
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        s_manager = new qelSoundShaderManagerLocal;
        s_manager->Init();
    }
    static void TearDownTestSuite() {
        s_manager->Shutdown();
        delete s_manager;
        delete s_package;
    }

    static MountedPackage* s_package;
    static qelSoundShaderManagerLocal* s_manager;
};

MountedPackage* DemoSoundShaders::s_package = nullptr;
qelSoundShaderManagerLocal* DemoSoundShaders::s_manager = nullptr;

TEST_P(DemoSoundShaders, ByNameOverOurOwnAudibleWav) {
    const PackedShader& c = GetParam();
    const std::string path = std::string("sounds/shaders/") + c.name + ".qsnd";
    const qelSoundShader* shader = s_manager->FindShader(path.c_str());
    ASSERT_TRUE(shader->loaded) << path;
    EXPECT_EQ(shader->type, c.type);
    EXPECT_GT(shader->weight, 0);
    EXPECT_GT(shader->volume_min, 0);
    EXPECT_GE(shader->volume_max, shader->volume_min);
    ASSERT_EQ(shader->numEntries, 1);
    const qelSoundShaderEntry& entry = shader->entries[0];
    EXPECT_STREQ(entry.wavefile.c_str(), (std::string("sounds/demo/") + c.name + ".wav").c_str());
    EXPECT_EQ((entry.flags & SSF_VOICE) != 0, c.voice);
    EXPECT_LE(entry.pitch_min, entry.pitch_max);
    std::string wav;
    ASSERT_TRUE(ReadPacked(entry.wavefile.c_str(), wav)) << entry.wavefile.c_str();
    double peak = 0.0;
    ExpectOurLayout(wav, entry.wavefile.c_str(), peak);
    EXPECT_GT(peak, 0.1) << "quieter than -20 dBFS";
    EXPECT_LT(peak, 32767.0 / 32768.0) << "clipped";
}

INSTANTIATE_TEST_SUITE_P(Package, DemoSoundShaders, testing::ValuesIn(PACKED_SHADERS),
                         [](const auto& info) { return std::string(info.param.name); });

// Playing a type picks among its shaders: ours is the only one of each type,
// so what the game asks for by number is what the table names.
using DemoSoundShaderTypes = DemoSoundShaders;

TEST_F(DemoSoundShaderTypes, EachTypeIsOursAlone) {
    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, "sounds/shaders/", 1);
    std::multimap<int32, std::string> byType;
    for (const qelStr& file : files) byType.emplace(s_manager->FindShader(file.c_str())->type, file.c_str());
    for (const PackedShader& c : PACKED_SHADERS) {
        const auto [first, last] = byType.equal_range(c.type);
        ASSERT_NE(first, last) << c.type;
        EXPECT_EQ(first->second, std::string("sounds/shaders/") + c.name + ".qsnd");
        EXPECT_EQ(std::next(first), last) << c.type << " has more than one shader";
    }
    EXPECT_GT(s_manager->NumTypeLists(), 31013);
}

}  // namespace demoSoundShadersTest