#pragma once
// One loaded sound: the canonical 44-byte WAV header read from the file image
// and the OpenAL buffer made from its samples. The image stays in memory (a
// "sound" heap block) until the sound system shuts down.

#include "core/types.h"
#include "framework/kstring.h"

constexpr int32 WAV_HEADER_SIZE = 44;

class qelWavFile {
public:
    // Reads the header's fields from the image of `size` bytes, uploading
    // nothing; false with what is wrong (naming the file) in `fault`.
    bool ReadHeader(const char* name, const uint8* bytes, int32 size, qelStr& fault);
    // Parses the image of `size` bytes and uploads its samples; a malformed
    // file or a buffer OpenAL refuses is fatal.
    void Allocate(const char* name, const uint8* bytes, int32 size);
    // Uploads raw interleaved PCM samples.
    void AllocateRaw(const uint8* data, uint32 sampleRate, uint16 channels, uint16 bits, uint32 size);

    qelStr name;
    uint16 formatTag = 0;
    uint16 channels = 0;
    uint32 sampleRate = 0;
    uint32 byteRate = 0;
    uint16 blockAlign = 0;
    uint16 bitsPerSample = 0;
    uint32 dataSize = 0;
    const uint8* pData = nullptr;   // inside the file image
    const uint8* pImage = nullptr;  // the file image
    uint32 buffer = 0;              // OpenAL buffer name
};

// The OpenAL buffer format of (channels, bits); any other layout is fatal.
int32 Snd_GetWaveFormat(int32 channels, int32 bits);
