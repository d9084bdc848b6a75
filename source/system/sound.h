#pragma once
// Positional sound effects, voices and the sound of movies. A playing sound is
// addressed by the index of its source in the pool; the source's serial tells
// a caller whether the source still plays that sound. The base does nothing.

#include "core/types.h"

class qelWavFile;

// Start flags of StartSound and StartSoundByID.
enum : int32 {
    SOUNDFLAG_RELATIVE = 1,  // position is relative to the listener
    SOUNDFLAG_LOOPING = 2,
    SOUNDFLAG_VOICE = 4,  // full volume, never ducked, no reverb; ducks every other sound
};

// Voice language 1 plays a voice from this folder where it has the file.
constexpr int32 VOICE_LANGUAGE_GERMAN = 1;
constexpr const char* VOICE_LANGUAGE_GERMAN_FOLDER = "localized/de/";

// An environment reverb, in EFX parameter order. Its address identifies it:
// the effect made from it is built once and kept for the rest of the run.
struct qelReverbParams {
    float density;
    float diffusion;
    float gain;
    float gainHF;
    float decayTime;
    float decayHFRatio;
    float reflectionsGain;
    float reflectionsDelay;
    float lateReverbGain;
    float lateReverbDelay;
    float airAbsorptionGainHF;
    float roomRolloffFactor;
    int32 decayHFLimit;
};

class qelSound {
public:
    virtual ~qelSound() = default;

    virtual void Init() {}
    virtual void Shutdown() {}
    virtual void UpdateListener() {}
    virtual void UpdateSource(int32 index, float volume, const float* position) {}
    virtual int32 StartSoundByID(qelWavFile* wav, const float* position, float volume, float rolloff,
                                 float maxDistance, float referenceDistance, int32 flags) {
        return -1;
    }
    virtual int32 StartSound(const char* name, const float* position, float volume, float rolloff,
                             float maxDistance, float referenceDistance, int32 flags) {
        return -1;
    }
    virtual void StopSound(int32 index) {}
    virtual bool IsPlaying(int32 index) { return false; }
    virtual bool IsLooping(int32 index) { return false; }
    virtual int32 NumSources() { return -1; }
    virtual void SetVolume(int32 index, float value) {}
    virtual float GetVolume(int32 index) { return 0.0f; }
    virtual void SetPitch(int32 index, float pitch) {}
    virtual void SetPosition(int32 index, const float* position) {}
    virtual uint32 GetSerial(int32 index) { return 0; }
    virtual void SetLowPassGain(float gain) {}
    virtual void SetReverb(const qelReverbParams* reverb) {}
    virtual void PlayMusic(int32 sampleRate, int32 channels) {}
    virtual void StopMusic() {}
    // True while a stream started by PlayMusic is being fed.
    virtual bool IsStreaming() { return false; }

    bool IsInitialized() const { return m_bInitialized; }

    // The listener's view matrix, written by the game before UpdateListener:
    // forward is (-m2, -m6, -m10), up (m1, m5, m9), the position (m12, m13, m14).
    float m_listenerMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

protected:
    bool m_bInitialized = false;
};

extern qelSound* g_pSound;
