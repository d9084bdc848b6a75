/*
 * Turns PCM sound into a filled OpenAL buffer, either from a complete WAV image in memory or from
 * bare samples whose format the caller gives. An image first passes a strict header check that
 * expects every field at a fixed offset, then its fields are read out and its samples located.
 * Both paths end alike: channels and bits choose the OpenAL format, and the samples are uploaded
 * to a new buffer. Bad input or a failed upload is reported through g_pSystem->Error.
 */
#include "system/al/wavFile.h"

#include <AL/al.h>

#include <cstring>

#include "framework/binFile.h"
#include "system/system.h"

namespace {

constexpr int32 OFFSET_WAVE = 8;
constexpr int32 OFFSET_FMT = 12;
constexpr int32 OFFSET_FMT_SIZE = 16;
constexpr int32 OFFSET_FORMAT_TAG = 20;  // then channels, sample rate, byte rate, block align, bits
// Follows from a format body of exactly 16 bytes starting at 20: 20 + 16 = 36.
constexpr int32 OFFSET_DATA = 36;
constexpr int32 OFFSET_DATA_SIZE = 40;
constexpr uint8 FMT_CHUNK_SIZE = 16;

// Compares four bytes without a bounds check, so the image's size must be checked before the first
// call.
bool HasTag(const uint8* bytes, int32 offset, const char* tag) { return std::memcmp(bytes + offset, tag, 4) == 0; }

// The header's tags, in the order they are checked; null when they are right.
const char* TagFault(const char* name, const uint8* bytes) {
    if (!HasTag(bytes, 0, "RIFF")) return qelStr::Format("RIFF header not found in %s", name);
    if (!HasTag(bytes, OFFSET_WAVE, "WAVE")) return qelStr::Format("WAVE header not found in %s", name);
    if (!HasTag(bytes, OFFSET_FMT, "fmt ")) return qelStr::Format("fmt header not found in %s", name);
    if (!HasTag(bytes, OFFSET_DATA, "data")) return qelStr::Format("data header not found in %s", name);
    // Comes after the data tag, so a longer format chunk that moves that tag is reported as a
    // missing data header.
    if (bytes[OFFSET_FMT_SIZE] != FMT_CHUNK_SIZE) return qelStr::Format("WAV chunk size must be 16 (%s)", name);
    return nullptr;
}

// Fills a fresh OpenAL buffer; false when OpenAL reports an error.
bool UploadBuffer(uint32& buffer, int32 format, const void* data, uint32 size, uint32 rate) {
    // Clears an error left by earlier calls, which would otherwise be taken for a failure here.
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return false;
    alBufferData(buffer, format, data, ALsizei(size), ALsizei(rate));
    return alGetError() == AL_NO_ERROR;
}

}  // namespace

int32 Snd_GetWaveFormat(int32 channels, int32 bits) {
    if (channels != 1 && channels != 2) {
        g_pSystem->Error("Snd_GetWaveFormat: Unsupported number of channels - %i", channels);
    }
    if (bits != 8 && bits != 16) g_pSystem->Error("Snd_GetWaveFormat: Unknown bits format - %i", bits);
    if (channels == 1) return bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// Every read stays inside the image: a file too short for its header, or one
// whose data size reaches past its end, is malformed like a wrong tag.
bool qelWavFile::ReadHeader(const char* fileName, const uint8* bytes, int32 size, qelStr& fault) {
    if (!bytes || size < WAV_HEADER_SIZE) {
        fault = qelStr::Format("WAV header cut short in %s", fileName);
        return false;
    }
    if (const char* tagFault = TagFault(fileName, bytes)) {
        fault = tagFault;
        return false;
    }
    name = fileName;
    qelBinFile header;
    header.Attach(const_cast<uint8*>(bytes), size, false);
    // The six reads run on from here without another seek, at 20, 22, 24, 28, 32 and 34.
    header.Seek(OFFSET_FORMAT_TAG);
    formatTag = header.Read16();
    channels = header.Read16();
    sampleRate = header.Read32();
    byteRate = header.Read32();
    blockAlign = header.Read16();
    bitsPerSample = header.Read16();
    header.Seek(OFFSET_DATA_SIZE);
    dataSize = header.Read32();
    // The size check above keeps the subtraction from going negative. With 1000 bytes after the
    // header, a data size of 1000 passes and 1001 fails; spare bytes behind the data are accepted.
    if (dataSize > uint32(size - WAV_HEADER_SIZE)) {
        fault = qelStr::Format("WAV data runs past the end of %s", fileName);
        return false;
    }
    // Both pointers refer into the caller's image, nothing is copied, so they hold only as long as
    // it does.
    pImage = bytes;
    pData = bytes + WAV_HEADER_SIZE;
    return true;
}

void qelWavFile::Allocate(const char* fileName, const uint8* bytes, int32 size) {
    qelStr fault;
    if (!ReadHeader(fileName, bytes, size, fault)) g_pSystem->Error("qelWavFile::Allocate: %s", fault.c_str());
    const int32 format = Snd_GetWaveFormat(channels, bitsPerSample);
    if (!UploadBuffer(buffer, format, pData, dataSize, sampleRate)) {
        g_pSystem->Error("qelWavFile::Allocate: failed to create buffer for %s", fileName);
    }
}

// With no header to read, the rates are computed: 16 bits, 2 channels at 44100 give 176400 bytes a
// second and a block of 4. The name and pImage are left as they were.
void qelWavFile::AllocateRaw(const uint8* data, uint32 rate, uint16 channelCount, uint16 bits, uint32 size) {
    formatTag = 1;
    channels = channelCount;
    sampleRate = rate;
    bitsPerSample = bits;
    byteRate = bits * channelCount * rate / 8;
    blockAlign = uint16(bits * channelCount / 8);
    dataSize = size;
    pData = data;
    const int32 format = Snd_GetWaveFormat(channels, bitsPerSample);
    if (!UploadBuffer(buffer, format, pData, dataSize, sampleRate)) {
        g_pSystem->Error("qelWavFile::AllocateRaw: failed to create buffer");
    }
}
