// The stream of a movie's sound: four OpenAL buffers on the first source of
// the pool, refilled by the thread "qthread_movie_audio" with the chunks the
// movie player has decoded. The thread and the main thread share the stream
// record only under the stream lock.

#include <AL/al.h>

#include <algorithm>

#include "core/cvar.h"
#include "movie/moviePlayer.h"
#include "system/al/soundOAL.h"
#include "system/music.h"
#include "system/system.h"
#include "system/thread.h"
#include "system/timer.h"

namespace {

constexpr uint32 FEED_INTERVAL_MS = 1;
constexpr uint32 LEAVE_DELAY_MS = 100;

ALint SourceInt(uint32 source, ALenum param) {
    ALint value = 0;
    alGetSourcei(source, param, &value);
    return value;
}

}  // namespace

void qelSoundOAL::PlayMusic(int32 sampleRate, int32 channels) {
    if (!m_bInitialized) return;
    // One stream at a time: a second one would orphan the first's thread.
    if (m_pStreamThread) StopMusic();
    qelSoundSource& record = m_pSources[0];
    StopSource(record);
    // A stopped source counts every buffer queued on it as processed at once:
    // back to the initial state, or the stream would be drained without playing.
    alSourceRewind(record.source);
    if (m_bEfx) RouteSend(record.source, AL_EFFECTSLOT_NULL);
    alGenBuffers(STREAM_BUFFERS, m_streamBuffers);
    if (!m_pStreamMutex) m_pStreamMutex = g_pThread->CreateMutex();

    record.inUse = true;
    record.playing = true;
    record.serial = NextSerial();
    record.volume = snd_musicvolume.GetFloat();
    record.streamLock = m_pStreamMutex;
    m_streamFormat = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    m_streamRate = sampleRate;
    alSourcei(record.source, AL_SOURCE_RELATIVE, AL_TRUE);
    SetAbsolute(record.source, false);
    alSourcei(record.source, AL_LOOPING, AL_FALSE);
    alSource3f(record.source, AL_POSITION, 0.0f, 0.0f, 0.0f);

    m_bStreamStop = false;
    m_bStreamDraining = false;
    m_pStreamSource = &record;
    m_pStreamThread = g_pThread->CreateThread("qthread_movie_audio", this, StreamThread);
    if (!m_pStreamThread) {
        g_pSystem->Warning("qelSoundOAL::PlayMusic: Failed to create movie audio thread");
        m_pStreamSource = nullptr;
        StopSource(record);
        record.streamLock = nullptr;
        alDeleteBuffers(STREAM_BUFFERS, m_streamBuffers);
    }
}

void qelSoundOAL::StopMusic() {
    if (!m_pStreamThread) return;
    g_pThread->Lock(m_pStreamMutex, false);
    m_bStreamStop = true;
    if (m_pStreamSource) alSourceStop(m_pStreamSource->source);
    g_pThread->Unlock(m_pStreamMutex);
    g_pThread->WaitThread(m_pStreamThread, nullptr);
    m_pStreamThread = nullptr;
    // A stream that ended by itself has freed its record already, which may
    // carry another sound by now.
    qelSoundSource* record = m_pStreamSource;
    m_pStreamSource = nullptr;
    if (record) {
        StopSource(*record);
        record->streamLock = nullptr;
    }
    alDeleteBuffers(STREAM_BUFFERS, m_streamBuffers);
    for (uint32& buffer : m_streamBuffers) buffer = 0;
    alGetError();
}

bool qelSoundOAL::IsStreaming() {
    if (!m_pStreamMutex) return false;
    g_pThread->Lock(m_pStreamMutex, false);
    const bool streaming = m_pStreamSource != nullptr;
    g_pThread->Unlock(m_pStreamMutex);
    return streaming;
}

int qelSoundOAL::StreamThread(void* data) {
    auto* sound = static_cast<qelSoundOAL*>(data);
    g_pThread->SetThreadPriority(nullptr, THREAD_PRIORITY_NORMAL);
    while (sound->FeedStream()) {
    }
    g_pTimer->Sleep(LEAVE_DELAY_MS);
    return 0;
}

// One feeding step; false once the stream is stopped or over.
bool qelSoundOAL::FeedStream() {
    g_pTimer->Sleep(FEED_INTERVAL_MS);
    g_pThread->Lock(m_pStreamMutex, false);
    if (m_bStreamStop || !m_pStreamSource) {
        g_pThread->Unlock(m_pStreamMutex);
        return false;
    }
    if (m_pStreamSource->inUse) {
        if (m_bStreamDraining) {
            EndStreamOnceDrained();
        } else {
            const ALint processed = SourceInt(m_pStreamSource->source, AL_BUFFERS_PROCESSED);
            if (processed > 0) {
                RefillProcessed(processed);
            } else {
                StartStream();
            }
        }
    }
    g_pThread->Unlock(m_pStreamMutex);
    return true;
}

// Every step leaves the source playing whatever is queued on it, and the
// fresh buffers go on the queue the moment their chunks are in, so a source
// found stopped after a refill ran dry before them: it has played all the
// others. It stops when its feeder stalls longer than the four buffers last,
// and a stopped source counts every buffer queued on it as processed:
// without a new start the stream would be refilled and unqueued for ever
// without a sound. The buffers played before it stopped are refilled too,
// and it plays on from the fresh ones.
void qelSoundOAL::RefillProcessed(int32 processed) {
    const uint32 source = m_pStreamSource->source;
    int32 fresh = RefillBuffers(processed);
    if (!m_pStreamSource || SourceInt(source, AL_SOURCE_STATE) != AL_STOPPED) return;
    if (!m_bStreamDraining) fresh += RefillBuffers(SourceInt(source, AL_BUFFERS_QUEUED) - fresh);
    if (!m_pStreamSource) return;
    // Played buffers left ahead of the fresh ones when the sound ended on the way.
    for (ALint played = SourceInt(source, AL_BUFFERS_QUEUED) - fresh; played > 0; played--) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
    }
    if (fresh > 0) {
        alSourcePlay(source);
    } else {
        EndStream();
    }
}

// Takes `count` played buffers off the head of the queue, fills them with the
// next chunks and queues the filled ones together; gives how many were
// queued. The player may keep the thread waiting for a chunk: were a fresh
// buffer queued before that wait, a source running dry during it could play
// the buffer or not, and a stopped source no longer tells which, so the
// restart would play it a second time. When the player has no chunk the
// stream ends at once, at its end the stream drains.
int32 qelSoundOAL::RefillBuffers(int32 count) {
    const uint32 source = m_pStreamSource->source;
    ALuint buffers[STREAM_BUFFERS] = {};
    count = std::clamp(count, 0, STREAM_BUFFERS);
    alSourceUnqueueBuffers(source, count, buffers);
    int32 filled = 0;
    for (; filled < count; filled++) {
        bool end = false;
        if (FillStreamBuffer(buffers[filled], end)) continue;
        if (!end) {
            EndStream();
            return 0;
        }
        m_bStreamDraining = true;
        break;
    }
    if (filled > 0) alSourceQueueBuffers(source, filled, buffers);
    return filled;
}

// Before the first play the four buffers are filled and the source plays.
void qelSoundOAL::StartStream() {
    const uint32 source = m_pStreamSource->source;
    const ALint state = SourceInt(source, AL_SOURCE_STATE);
    if (state == AL_PLAYING) return;
    const ALint queued = SourceInt(source, AL_BUFFERS_QUEUED);
    if (queued > 0) {
        // Fewer than four when the player had no chunk for some buffer yet:
        // waiting for them would stall the stream for good.
        alSourcePlay(source);
        return;
    }
    if (state != AL_STOPPED && state != AL_INITIAL) return;
    int32 filled = 0;
    for (uint32 buffer : m_streamBuffers) {
        bool end = false;
        if (FillStreamBuffer(buffer, end)) {
            alSourceQueueBuffers(source, 1, &buffer);
            filled++;
        } else if (end) {
            // Sound shorter than the four buffers still plays.
            m_bStreamDraining = true;
            break;
        }
    }
    // At once, so that every step leaves the source playing what is queued.
    if (filled > 0) {
        alSourcePlay(source);
    } else if (m_bStreamDraining) {
        EndStream();
    }
}

// The player has no more sound: what is queued plays to its end before the
// record is freed, so the movie's last chunks are heard.
void qelSoundOAL::EndStreamOnceDrained() {
    const uint32 source = m_pStreamSource->source;
    if (SourceInt(source, AL_SOURCE_STATE) == AL_PLAYING) return;
    EndStream();
}

bool qelSoundOAL::FillStreamBuffer(uint32 buffer, bool& end) {
    const uint8* chunk = g_pMoviePlayer->GetAudioChunk(end);
    if (end || !chunk) return false;
    alBufferData(buffer, m_streamFormat, chunk, MOVIE_AUDIO_CHUNK_SIZE, m_streamRate);
    return true;
}

// The movie's sound is over: the record is freed and the thread leaves.
void qelSoundOAL::EndStream() {
    qelSoundSource& record = *m_pStreamSource;
    StopSource(record);
    record.streamLock = nullptr;
    m_pStreamSource = nullptr;
}
