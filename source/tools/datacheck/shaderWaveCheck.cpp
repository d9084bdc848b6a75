/*
 * Opens the WAV files named by the sound shaders among the given files and compares their headers
 * with one fixed layout. CheckShaderWaveFiles keeps the sound shader manager running for the
 * length of its walk and passes each entry's file name to CheckWaveFile. That function reads the
 * file from the package, lets qelWavFile parse the header, and gives at most one warning per
 * entry.
 */
#include "tools/datacheck/shaderWaveCheck.h"

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/soundShaders/soundShader.h"
#include "system/al/wavFile.h"
#include "system/system.h"

namespace {

// The layout warning in CheckWaveFile spells these three values out in its text, so a change here
// needs the same change there.
constexpr uint32 SOUND_RATE = 44100;
constexpr uint16 SOUND_BITS = 16;
constexpr uint16 SOUND_CHANNELS = 1;

// A missing file would only show as silence where the shader plays, and a
// malformed one stops the game when it is first played; another layout plays,
// but unlike every sound we make.
void CheckWaveFile(const char* shader, const char* wave, qelSystem& system) {
    if (wave[0] == '\0') {
        system.Warning("%s: an entry names no WAV file\n", shader);
        return;
    }
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(wave, &data, g_tagFile);
    if (size < 0) {
        system.Warning("%s: the package holds no %s\n", shader, wave);
        return;
    }
    qelWavFile file;
    qelStr fault;
    // The order of the branches matters: the layout fields are compared only once the header has
    // been read, and the data size only once the sample width is known to be 16 bits.
    if (!file.ReadHeader(wave, static_cast<const uint8*>(data), size, fault)) {
        system.Warning("%s: %s\n", shader, fault.c_str());
    } else if (file.formatTag != 1 || file.sampleRate != SOUND_RATE || file.bitsPerSample != SOUND_BITS ||
               file.channels != SOUND_CHANNELS) {
        system.Warning("%s: %s is %u Hz, %u-bit, %u-channel sound of format %u, not 44100 Hz, 16-bit, one channel\n",
                       shader, wave, file.sampleRate, file.bitsPerSample, file.channels, file.formatTag);
    } else if (file.dataSize % (SOUND_BITS / 8) != 0) {
        system.Warning("%s: %s holds half a sample\n", shader, wave);
    }
    // Every path after a successful open ends here, so the faults above must not return early or
    // the buffer would leak.
    QEL_FREE(data);
}

}  // namespace

void CheckShaderWaveFiles(const qelArray<qelStr>& files, qelSystem& system) {
    // The shaders looked up below belong to the manager, so Shutdown comes only after the last
    // entry has been checked.
    g_pSoundShaderManager->Init();
    for (const qelStr& name : files) {
        // The folder must stand at the very start of the name; finding it further along does not
        // count.
        if (name.IndexOf(qelSoundShaderManager::SHADER_FOLDER) != 0) continue;
        const qelSoundShader* shader = g_pSoundShaderManager->FindShader(name.c_str());
        for (int32 i = 0; i < shader->numEntries; i++) {
            CheckWaveFile(name.c_str(), shader->entries[uint32(i)].wavefile.c_str(), system);
        }
    }
    g_pSoundShaderManager->Shutdown();
}
