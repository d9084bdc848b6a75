#pragma once
// A movie's sound, decoded ahead: every decoded frame is turned into signed
// 16-bit interleaved samples and appended to a list of 4096-byte chunks that
// the sound object's stream thread takes one at a time. Only the chunk list
// is shared between threads; it is guarded by its own mutex.

#include <SDL2/SDL_mutex.h>

#include "core/types.h"
#include "movie/moviePlayer.h"

struct AVFrame;
struct SwrContext;

class qelMovieAudio {
public:
    // The conversion buffer's starting size; larger frames grow it.
    static constexpr int32 CONVERSION_BUFFER_SIZE = 192032;

    qelMovieAudio() = default;
    ~qelMovieAudio();
    qelMovieAudio(const qelMovieAudio&) = delete;
    qelMovieAudio& operator=(const qelMovieAudio&) = delete;

    // Sound of this form is decoded; other sample formats are never decoded.
    static bool IsDecodable(int32 sampleFormat);

    void Open(int32 channels, int32 sampleRate, int32 sampleFormat);
    void Close();
    bool IsOpen() const { return m_pMutex != nullptr; }

    // True when the frame has the channels, rate and sample format the sound
    // was opened with; a stream may change them mid-file.
    bool HasOpenedForm(const AVFrame* frame) const;
    // Counts the frame's duration and appends its samples (stereo for more
    // than two channels); false when the frame has no samples or another form.
    bool AddFrame(const AVFrame* frame);
    // Copies the first chunk into `chunk` (4096 bytes, zero past its
    // length) and gives its timestamp; false when the list is empty.
    bool TakeChunk(uint8* chunk, double& timestamp);

    double DecodedDuration() const { return m_decodedDuration; }
    int32 OutputChannels() const { return m_channels > 2 ? 2 : m_channels; }

private:
    struct audioData {
        uint8 data[MOVIE_AUDIO_CHUNK_SIZE];
        int32 length;
        int32 readPos;
        double timestamp;
        audioData* next;
    };

    int32 Interleave(const AVFrame* frame);
    int32 MixDownToStereo(const AVFrame* frame);
    void Append(const uint8* bytes, int32 length);
    audioData* NewNode();
    void ReserveConversion(int32 bytes);

    audioData* m_pFirst = nullptr;
    SDL_mutex* m_pMutex = nullptr;
    uint8* m_pConversion = nullptr;
    int32 m_conversionSize = 0;
    SwrContext* m_pResampler = nullptr;
    int32 m_channels = 0;
    int32 m_sampleRate = 0;
    int32 m_sampleFormat = -1;
    double m_decodedDuration = 0.0;
};
