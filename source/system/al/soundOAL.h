#pragma once
// Sound over OpenAL: a fixed pool of sources, a cache of loaded WAV files, one
// low-pass filter shared by every sound effect, one effect slot for the
// environment reverb, and the stream that plays a movie's sound through four
// queued buffers fed by a thread of its own.

#include <AL/alc.h>
#include <SDL2/SDL_mutex.h>
#include <SDL2/SDL_thread.h>

#include "framework/array.h"
#include "framework/hashList.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "system/al/efx.h"
#include "system/al/wavFile.h"
#include "system/sound.h"


class qelCvar;
extern qelCvar snd_volume;
extern qelCvar snd_hardwarereverb;
extern qelCvar snd_lowpassfilter;
extern qelCvar snd_lowpassgain;
extern qelCvar snd_voicelanguage;

struct qelSoundSource {
    uint32 source = 0;
    bool inUse = false;
    bool playing = false;
    bool looping = false;
    bool relative = false;
    bool voice = false;
    float volume = 1.0f;  // before ducking
    float gainScale = 1.0f;
    float rolloff = 2.0f;
    float maxDistance = 4000.0f;
    float referenceDistance = 400.0f;
    qelWavFile* wav = nullptr;
    float position[3] = {};
    SDL_mutex* streamLock = nullptr;  // only while the record carries the stream
    uint32 effect = 0;
    uint32 serial = 0;
};

class qelSoundOAL : public qelSound {
public:
    static constexpr int32 MAX_SOURCES = 64;
    static constexpr int32 STREAM_BUFFERS = 4;
    static constexpr float DUCKED_SCALE = 0.333f;

    qelSoundOAL();
    ~qelSoundOAL() override;
    qelSoundOAL(const qelSoundOAL&) = delete;
    qelSoundOAL& operator=(const qelSoundOAL&) = delete;

    void Init() override;
    void Shutdown() override;
    void UpdateListener() override;
    void UpdateSource(int32 index, float volume, const float* position) override;
    int32 StartSoundByID(qelWavFile* wav, const float* position, float volume, float rolloff, float maxDistance,
                         float referenceDistance, int32 flags) override;
    int32 StartSound(const char* name, const float* position, float volume, float rolloff, float maxDistance,
                     float referenceDistance, int32 flags) override;
    void StopSound(int32 index) override;
    bool IsPlaying(int32 index) override;
    bool IsLooping(int32 index) override;
    int32 NumSources() override { return m_sourceCount; }
    void SetVolume(int32 index, float value) override;
    float GetVolume(int32 index) override;
    void SetPitch(int32 index, float pitch) override;
    void SetPosition(int32 index, const float* position) override;
    uint32 GetSerial(int32 index) override;
    void SetLowPassGain(float gain) override;
    void SetReverb(const qelReverbParams* reverb) override;
    void PlayMusic(int32 sampleRate, int32 channels) override;
    void StopMusic() override;

    // "printsoundinfo".
    void PrintInfo();

    const qelSoundSource& Source(int32 index) const { return m_pSources[index]; }
    bool HasEfx() const { return m_bEfx; }
    uint32 LowPassFilter() const { return m_lowPassFilter; }
    uint32 CurrentEffect() const { return m_currentEffect; }
    uint64 CachedEffectCount() const { return m_effectCache.Count(); }
    uint32 StreamBuffer(int32 index) const { return m_streamBuffers[index]; }
    // True while a movie's sound is being fed (taken under the stream lock).
    bool IsStreaming() override;
    qelWavFile* FindWav(const char* name) const { return m_wavCache.Find(name); }

    // The process-wide serial counter: the next allocation takes the value after it.
    static uint32 SerialCounter();
    static void SetSerialCounter(uint32 value);

protected:
    // The calls that route a source through the filter and the effect slot,
    // kept in one place each (OpenAL cannot report the direct filter back).
    virtual bool DeviceHasEfx();
    virtual void SetDirectFilter(uint32 source, uint32 filter);
    virtual void RouteSend(uint32 source, uint32 slot);

private:
    static uint32 NextSerial();
    static void SetAbsolute(uint32 source, bool absolute);
    bool IndexValid(int32 index) const { return index >= 0 && index < m_sourceCount; }
    void CreateSources();
    void InitEfx();
    void ShutdownEfx();
    qelWavFile* LoadWav(const char* name);
    // A sound that cannot play for want of its file says so, once a name.
    void WarnMissingWav(const char* name);
    int32 AllocateSource();
    void RouteToEffect(qelSoundSource& record, uint32 effect);
    void PlaySource(qelSoundSource& record);
    void StopSource(qelSoundSource& record);
    void FreeSource(qelSoundSource& record);
    void UpdateDucking();
    uint32 EffectFor(const qelReverbParams* reverb);
    uint32 CreateReverbEffect(const qelReverbParams& reverb);

    // The stream thread and its steps (soundStream.cpp).
    static int StreamThread(void* data);
    bool FeedStream();
    void RefillProcessed(int32 processed);
    int32 RefillBuffers(int32 count);
    void StartStream();
    void EndStreamOnceDrained();
    void EndStream();
    bool FillStreamBuffer(uint32 buffer, bool& end);

    ALCdevice* m_pDevice = nullptr;
    ALCcontext* m_pContext = nullptr;
    bool m_bEfx = false;
    int32 m_maxAuxiliarySends = 0;
    qelSoundSource* m_pSources;
    qelHashList<qelWavFile> m_wavCache{g_tagSound};
    qelArray<qelStr> m_missingWavs;
    int32 m_sourceCount = 0;
    qelHashMap<const void*, uint32> m_effectCache;
    uint32 m_lowPassFilter = 0;
    uint32 m_effectSlot = 0;
    uint32 m_currentEffect = 0;
    bool m_bDucking = false;
    const qelReverbParams* m_pLastReverb = nullptr;
    qelEfxFunctions m_efx;

    // The stream of a movie's sound.
    qelSoundSource* m_pStreamSource = nullptr;
    SDL_Thread* m_pStreamThread = nullptr;
    SDL_mutex* m_pStreamMutex = nullptr;
    bool m_bStreamStop = false;
    // The player has handed out its last chunk; the queued ones still play.
    bool m_bStreamDraining = false;
    int32 m_streamFormat = 0;
    int32 m_streamRate = 0;
    uint32 m_streamBuffers[STREAM_BUFFERS] = {};
};
