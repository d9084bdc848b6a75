#include "movie/movieAudio.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/assert.h"
#include "system/thread.h"

namespace {

// Truncated toward zero. Decoders may overshoot full scale (and a damaged
// stream gives anything, NaN included): such samples clip rather than wrap
// round into a loud click of the opposite sign.
int16 FloatSampleTo16(float value) {
    const float scaled = value * 32767.0f;
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    if (!(scaled == scaled)) return 0;
    return static_cast<int16>(scaled);
}

}  // namespace

bool qelMovieAudio::IsDecodable(int32 sampleFormat) {
    return sampleFormat == AV_SAMPLE_FMT_S16P || sampleFormat == AV_SAMPLE_FMT_FLTP;
}

void qelMovieAudio::Open(int32 channels, int32 sampleRate, int32 sampleFormat) {
    Close();
    m_pMutex = g_pThread->CreateMutex();
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_sampleFormat = sampleFormat;
    m_decodedDuration = 0.0;
    ReserveConversion(CONVERSION_BUFFER_SIZE);
}

// A quit request while a movie plays ends the process from inside the
// player, so this may run among the static destructors, after the thread
// service is gone (the sound's shutdown has stopped the stream thread): the
// mutex goes back to SDL directly.
qelMovieAudio::~qelMovieAudio() {
    if (m_pMutex) SDL_DestroyMutex(m_pMutex);
    m_pMutex = nullptr;
    Close();
}

void qelMovieAudio::Close() {
    if (m_pMutex) g_pThread->DestroyMutex(m_pMutex);
    m_pMutex = nullptr;
    while (m_pFirst) delete std::exchange(m_pFirst, m_pFirst->next);
    av_freep(&m_pConversion);
    m_conversionSize = 0;
    swr_free(&m_pResampler);
}

void qelMovieAudio::ReserveConversion(int32 bytes) {
    if (bytes <= m_conversionSize) return;
    av_freep(&m_pConversion);
    m_pConversion = static_cast<uint8*>(av_calloc(bytes, 1));
    qelAssert(m_pConversion);
    m_conversionSize = bytes;
}

bool qelMovieAudio::HasOpenedForm(const AVFrame* frame) const {
    return frame->ch_layout.nb_channels == m_channels && frame->sample_rate == m_sampleRate &&
           frame->format == m_sampleFormat;
}

bool qelMovieAudio::AddFrame(const AVFrame* frame) {
    // The conversion reads one plane per opened channel.
    if (!HasOpenedForm(frame)) return false;
    int planeSize = 0;
    const int size = av_samples_get_buffer_size(&planeSize, m_channels, frame->nb_samples,
                                                static_cast<AVSampleFormat>(m_sampleFormat), 1);
    if (size < 1) return false;
    // The duration counts before the samples are appended, so the chunk that
    // opens with this frame is stamped with its end.
    m_decodedDuration += static_cast<double>(frame->nb_samples) / m_sampleRate;
    const int32 bytes = m_channels > 2 ? MixDownToStereo(frame) : Interleave(frame);
    if (bytes > 0) Append(m_pConversion, bytes);
    return true;
}

int32 qelMovieAudio::Interleave(const AVFrame* frame) {
    const int32 samples = frame->nb_samples;
    const int32 bytes = samples * m_channels * 2;
    // A frame longer than the buffer grows it rather than running past its end.
    ReserveConversion(bytes);
    auto* out = reinterpret_cast<int16*>(m_pConversion);
    const bool isFloat = m_sampleFormat == AV_SAMPLE_FMT_FLTP;
    for (int32 i = 0; i < samples; i++) {
        for (int32 c = 0; c < m_channels; c++) {
            if (isFloat) {
                const float value = reinterpret_cast<const float*>(frame->extended_data[c])[i];
                *out++ = FloatSampleTo16(value);
            } else {
                *out++ = reinterpret_cast<const int16*>(frame->extended_data[c])[i];
            }
        }
    }
    return bytes;
}

// Read as one channel, sound of more channels comes out garbled: it is mixed
// down to stereo instead.
int32 qelMovieAudio::MixDownToStereo(const AVFrame* frame) {
    if (!m_pResampler) {
        AVChannelLayout in, out = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_default(&in, m_channels);
        if (swr_alloc_set_opts2(&m_pResampler, &out, AV_SAMPLE_FMT_S16, m_sampleRate, &in,
                                static_cast<AVSampleFormat>(m_sampleFormat), m_sampleRate, 0, nullptr) < 0 ||
            swr_init(m_pResampler) < 0) {
            swr_free(&m_pResampler);
            return 0;
        }
    }
    const int32 room = swr_get_out_samples(m_pResampler, frame->nb_samples);
    ReserveConversion(room * 4);
    uint8* out = m_pConversion;
    const int32 converted = swr_convert(m_pResampler, &out, room, const_cast<const uint8**>(frame->extended_data),
                                        frame->nb_samples);
    return converted > 0 ? converted * 4 : 0;
}

qelMovieAudio::audioData* qelMovieAudio::NewNode() {
    auto* node = new (std::nothrow) audioData;
    qelAssert(node);
    node->length = 0;
    node->readPos = 0;
    node->timestamp = m_decodedDuration;
    node->next = nullptr;
    return node;
}

void qelMovieAudio::Append(const uint8* bytes, int32 length) {
    g_pThread->Lock(m_pMutex, false);
    audioData** link = &m_pFirst;
    while (length > 0) {
        if (!*link) *link = NewNode();
        audioData* node = *link;
        const int32 take = std::min(length, MOVIE_AUDIO_CHUNK_SIZE - node->length);
        if (take > 0) {
            std::memcpy(node->data + node->length, bytes, take);
            node->length += take;
            bytes += take;
            length -= take;
        }
        link = &node->next;
    }
    g_pThread->Unlock(m_pMutex);
}

bool qelMovieAudio::TakeChunk(uint8* chunk, double& timestamp) {
    if (!m_pMutex) return false;
    g_pThread->Lock(m_pMutex, false);
    audioData* node = m_pFirst;
    if (node) {
        const int32 available = std::max(0, node->length - node->readPos);
        const int32 copied = std::min(available, MOVIE_AUDIO_CHUNK_SIZE);
        std::memcpy(chunk, node->data + node->readPos, copied);
        std::memset(chunk + copied, 0, MOVIE_AUDIO_CHUNK_SIZE - copied);
        node->readPos += MOVIE_AUDIO_CHUNK_SIZE;
        timestamp = node->timestamp;
        if (node->readPos >= node->length) {
            m_pFirst = node->next;
            delete node;
        }
    }
    g_pThread->Unlock(m_pMutex);
    return node != nullptr;
}
