/*
 * Plays sounds through a fixed pool of OpenAL sources, each paired with a record of what it plays.
 * Starting a sound finds its file in the cache or loads it, takes a free record, routes it to the
 * current reverb and plays it; the returned index steers it afterwards. UpdateListener has to run
 * regularly, because it frees the records of sounds that have ended. Volume ducking under voices
 * is worked out again from the records whenever one starts or stops. Init must succeed first:
 * until then the playing calls do nothing or answer with a failure value.
 */
#include "system/al/soundOAL.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstring>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "system/system.h"
#include "system/thread.h"

namespace {

// OpenAL Soft does not know this source parameter: it answers with
// AL_INVALID_ENUM and keeps the error pending, so it is cleared right away
// (the next checked call would otherwise take it for its own).
constexpr ALenum SOURCE_ABSOLUTE = 0x201;

// Given to new sources only; PlaySource sets rolloff and both distances again for each sound.
constexpr float DEFAULT_ROLLOFF = 2.0f;
constexpr float DEFAULT_MAX_DISTANCE = 4000.0f;
constexpr float DEFAULT_REFERENCE_DISTANCE = 400.0f;
constexpr float MIN_AUDIBLE_VOLUME = 0.001f;

// The process-wide allocation serial; a live serial is never 0.
uint32 s_serialCounter = 0;

void CopyPosition(float* dest, const float* position) {
    if (position) {
        std::memcpy(dest, position, sizeof(float) * 3);
    } else {
        dest[0] = dest[1] = dest[2] = 0.0f;
    }
}

ALint SourceState(uint32 source) {
    // A failed query leaves the variable untouched, so a bad source reads as stopped.
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// The order is that of OpenAL's reverb parameters from AL_REVERB_DENSITY up, because
// CreateReverbEffect counts the parameter up by one per entry. Moving an entry would send its
// value to another parameter.
constexpr float qelReverbParams::*REVERB_FLOATS[] = {
    &qelReverbParams::density,          &qelReverbParams::diffusion,          &qelReverbParams::gain,
    &qelReverbParams::gainHF,           &qelReverbParams::decayTime,          &qelReverbParams::decayHFRatio,
    &qelReverbParams::reflectionsGain,  &qelReverbParams::reflectionsDelay,   &qelReverbParams::lateReverbGain,
    &qelReverbParams::lateReverbDelay,  &qelReverbParams::airAbsorptionGainHF, &qelReverbParams::roomRolloffFactor,
};

qelSoundOAL s_soundOAL;

void Snd_LowPassGainChanged(qelCvar* cvar) {
    // The setting may change before the device is open; InitEfx reads its value when it makes the
    // filter.
    if (g_pSound->IsInitialized()) g_pSound->SetLowPassGain(cvar->GetFloat());
}

void Snd_PrintSoundInfo_f() { s_soundOAL.PrintInfo(); }

qelCommand s_printSoundInfoCommand("printsoundinfo", Snd_PrintSoundInfo_f);

}  // namespace

qelCvar snd_volume("snd_volume", "0.85", "Sound volume", CVF_FLOAT | CVF_SAVED, 0.0f, 1.0f);
qelCvar snd_hardwarereverb("snd_hardwarereverb", "1", "Enable hardware reverb effects", CVF_BOOL | CVF_SAVED, 0.0f,
                           1.0f);
qelCvar snd_lowpassfilter("snd_lowpassfilter", "1", "Enable low pass filter for digital sound effects",
                          CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar snd_lowpassgain("snd_lowpassgain", "0.8", "Low pass filter gain for high frequencies", CVF_FLOAT | CVF_SAVED,
                        0.0f, 1.0f, Snd_LowPassGainChanged);
qelCvar snd_voicelanguage("snd_voicelanguage", "0", "Language of voice effects", CVF_INT | CVF_SAVED, 0.0f, 2.0f);

qelSound* g_pSound = &s_soundOAL;

// Only the records are allocated here. The one instance is built before the program's main
// function runs, so OpenAL is left to Init.
qelSoundOAL::qelSoundOAL() : m_pSources(new qelSoundSource[MAX_SOURCES]) {}

qelSoundOAL::~qelSoundOAL() { delete[] m_pSources; }

uint32 qelSoundOAL::SerialCounter() { return s_serialCounter; }

void qelSoundOAL::SetSerialCounter(uint32 value) { s_serialCounter = value; }

uint32 qelSoundOAL::NextSerial() {
    // After 4294967295 the counter wraps to 0, which marks a free record, so 1 is given instead.
    if (++s_serialCounter == 0) s_serialCounter = 1;
    return s_serialCounter;
}

void qelSoundOAL::SetAbsolute(uint32 source, bool absolute) {
    alSourcei(source, SOURCE_ABSOLUTE, absolute ? AL_TRUE : AL_FALSE);
    alGetError();
}

bool qelSoundOAL::DeviceHasEfx() { return alcIsExtensionPresent(m_pDevice, "ALC_EXT_EFX") == ALC_TRUE; }

void qelSoundOAL::SetDirectFilter(uint32 source, uint32 filter) { alSourcei(source, AL_DIRECT_FILTER, ALint(filter)); }

void qelSoundOAL::RouteSend(uint32 source, uint32 slot) {
    // Uses the source's send number 0, without a filter on the way to the slot.
    m_efx.alSource3i(source, AL_AUXILIARY_SEND_FILTER, ALint(slot), 0, AL_FILTER_NULL);
}

void qelSoundOAL::Init() {
    m_pDevice = alcOpenDevice(nullptr);
    if (!m_pDevice) g_pSystem->Error("qelSoundOAL::Init: Failed to create OpenAL device");
    m_pContext = alcCreateContext(m_pDevice, nullptr);
    if (!m_pContext) g_pSystem->Error("qelSoundOAL::Init: Failed to create OpenAL context");
    if (!alcMakeContextCurrent(m_pContext)) g_pSystem->Error("qelSoundOAL::Init: Failed to set current context");
    m_bEfx = DeviceHasEfx();

    CreateSources();
    // Returning here leaves m_bInitialized false, which keeps the playing calls away from an empty
    // pool.
    if (m_sourceCount == 0) {
        g_pSystem->Warning("No sources available for sound system\n");
        return;
    }
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    m_bDucking = false;
    m_bInitialized = true;
    g_pSystem->Printf("Sound System Initialized (%s)\n", alcGetString(m_pDevice, ALC_DEVICE_SPECIFIER));
    if (m_bEfx) InitEfx();
}

void qelSoundOAL::CreateSources() {
    m_sourceCount = 0;
    for (int32 i = 0; i < MAX_SOURCES; i++) {
        ALuint source = 0;
        // Clears an older error, so that the check below speaks for alGenSources alone. The pool
        // grows until OpenAL refuses a source or MAX_SOURCES is reached; a refusal after 32
        // sources leaves indices 0 to 31 valid.
        alGetError();
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) break;
        alSourcei(source, AL_LOOPING, AL_FALSE);
        SetAbsolute(source, true);
        alSourcef(source, AL_GAIN, 1.0f);
        alSourcef(source, AL_MIN_GAIN, 0.0f);
        alSourcef(source, AL_PITCH, 1.0f);
        alSourcef(source, AL_MAX_DISTANCE, DEFAULT_MAX_DISTANCE);
        alSourcef(source, AL_REFERENCE_DISTANCE, DEFAULT_REFERENCE_DISTANCE);
        alSourcef(source, AL_ROLLOFF_FACTOR, DEFAULT_ROLLOFF);
        m_pSources[i] = qelSoundSource{};
        m_pSources[i].source = source;
        m_sourceCount++;
    }
}

void qelSoundOAL::InitEfx() {
    ALCint major = 0;
    ALCint minor = 0;
    alcGetIntegerv(m_pDevice, ALC_MAX_AUXILIARY_SENDS, 1, &m_maxAuxiliarySends);
    alcGetIntegerv(m_pDevice, ALC_EFX_MAJOR_VERSION, 1, &major);
    alcGetIntegerv(m_pDevice, ALC_EFX_MINOR_VERSION, 1, &minor);
    // One missing function turns effects off as a whole, so code behind m_bEfx may call the
    // pointers without testing them.
    if (!m_efx.Load()) {
        m_bEfx = false;
        return;
    }
    g_pSystem->Printf("EFX is supported (%i max auxilary effects)\n", m_maxAuxiliarySends);
    g_pSystem->Printf("EFX version: %i.%i\n", major, minor);
    alGetError();
    m_efx.alGenFilters(1, &m_lowPassFilter);
    m_efx.alFilteri(m_lowPassFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    m_efx.alFilterf(m_lowPassFilter, AL_LOWPASS_GAINHF, snd_lowpassgain.GetFloat());
    m_efx.alGenAuxiliaryEffectSlots(1, &m_effectSlot);
    alGetError();
}

void qelSoundOAL::Shutdown() {
    if (!m_bInitialized) return;
    g_pSystem->Printf("Shutting down audio\n");
    // A stream still running would feed sources that are about to go.
    StopMusic();
    if (m_bEfx) ShutdownEfx();
    for (int32 i = 0; i < m_sourceCount; i++) {
        qelSoundSource& record = m_pSources[i];
        if (record.inUse || record.playing) StopSource(record);
        alDeleteSources(1, &record.source);
        record.source = 0;
    }
    // The buffers go after the sources, since OpenAL does not delete a buffer still attached to
    // one, and before the context they are deleted through.
    for (int32 i = 0; i < qelHashList<qelWavFile>::NUM_BUCKETS; i++) {
        for (auto* key = m_wavCache.GetBucket(i); key; key = key->next) alDeleteBuffers(1, &key->value.buffer);
    }
    // The order is fixed: a context must not be current when it is destroyed, and a device can be
    // closed only once its contexts are gone.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_pContext);
    alcCloseDevice(m_pDevice);
    m_pContext = nullptr;
    m_pDevice = nullptr;
    m_wavCache.Clear();
    QEL_PURGE(g_tagSound);
    if (m_pStreamMutex) g_pThread->DestroyMutex(m_pStreamMutex);
    m_pStreamMutex = nullptr;
    m_sourceCount = 0;
    m_pLastReverb = nullptr;
    m_currentEffect = 0;
    m_bDucking = false;
    m_bInitialized = false;
}

void qelSoundOAL::ShutdownEfx() {
    m_effectCache.ForEach([this](auto& node) {
        // A 0 in the cache stands for a reverb OpenAL rejected, so there is no effect to delete.
        if (node.value) m_efx.alDeleteEffects(1, &node.value);
    });
    m_effectCache.Clear();
    m_efx.alDeleteAuxiliaryEffectSlots(1, &m_effectSlot);
    if (m_efx.alIsFilter(m_lowPassFilter)) m_efx.alDeleteFilters(1, &m_lowPassFilter);
    m_effectSlot = 0;
    m_lowPassFilter = 0;
    alGetError();
}

void qelSoundOAL::PrintInfo() {
    const char* device = m_pDevice ? alcGetString(m_pDevice, ALC_DEVICE_SPECIFIER) : "";
    g_pSystem->CPrintf(COLOR_NAME, "------------- Sound Info -------------\n");
    g_pSystem->CPrintf(COLOR_HEADER, "Device: %s\n", device);
    g_pSystem->CPrintf(COLOR_HEADER, "Available Sources: %i\n", m_sourceCount);
}

qelWavFile* qelSoundOAL::LoadWav(const char* name) {
    // Each name is loaded once and later calls share the entry. A failed load is not stored, so
    // the next call looks for the file again.
    if (qelWavFile* cached = m_wavCache.Find(name)) return cached;
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(name, &data, g_tagSound);
    if (size < 0 || !data) return nullptr;
    qelWavFile* wav = m_wavCache.Add(name);
    wav->Allocate(name, static_cast<const uint8*>(data), size);
    return wav;
}

void qelSoundOAL::WarnMissingWav(const char* name) {
    // Names already reported are kept, so a sound that is started over and over warns once.
    for (const qelStr& missing : m_missingWavs) {
        if (missing == name) return;
    }
    m_missingWavs.Push(name);
    g_pSystem->Warning("qelSoundOAL::StartSound: no sound file %s\n", name);
}

int32 qelSoundOAL::StartSound(const char* name, const float* position, float volume, float rolloff,
                              float maxDistance, float referenceDistance, int32 flags) {
    if (!m_bInitialized || !name) return -1;
    // German voices live in a folder of their own; a sound without a German
    // file plays from its plain path.
    qelStr localized(name);
    if (snd_voicelanguage.GetInt() == VOICE_LANGUAGE_GERMAN) {
        localized = qelStr::Format("%s%s", VOICE_LANGUAGE_GERMAN_FOLDER, name);
    }
    qelWavFile* wav = LoadWav(localized.c_str());
    // The comparison spares a second search for the same path when no voice folder was put in
    // front.
    if (!wav && std::strcmp(localized.c_str(), name) != 0) wav = LoadWav(name);
    if (!wav) {
        WarnMissingWav(name);
        return -1;
    }
    return StartSoundByID(wav, position, volume, rolloff, maxDistance, referenceDistance, flags);
}

int32 qelSoundOAL::AllocateSource() {
    for (int32 i = 0; i < m_sourceCount; i++) {
        qelSoundSource& record = m_pSources[i];
        if (record.inUse) continue;
        record.inUse = true;
        // Indices are reused, so the fresh serial lets a caller tell its own sound from a later
        // one at the same index.
        record.serial = NextSerial();
        record.volume = 1.0f;
        record.gainScale = 1.0f;
        record.effect = 0;
        return i;
    }
    return -1;
}

int32 qelSoundOAL::StartSoundByID(qelWavFile* wav, const float* position, float volume, float rolloff,
                                  float maxDistance, float referenceDistance, int32 flags) {
    if (!m_bInitialized || !wav) return -1;
    // A playing sound is never cut for a new one.
    const int32 index = AllocateSource();
    if (index < 0) return -1;
    qelSoundSource& record = m_pSources[index];
    const bool voice = (flags & SOUNDFLAG_VOICE) != 0;
    record.wav = wav;
    // A volume of 0.5 with snd_volume at 0.85 is stored as 0.425; a voice starts at the full 0.5.
    record.volume = volume * (voice ? 1.0f : snd_volume.GetFloat());
    // m_bDucking still describes the sounds before this one. If this is the first voice,
    // UpdateDucking below lowers the others.
    record.gainScale = m_bDucking && !voice ? DUCKED_SCALE : 1.0f;
    record.looping = (flags & SOUNDFLAG_LOOPING) != 0;
    record.relative = (flags & SOUNDFLAG_RELATIVE) != 0;
    record.voice = voice;
    CopyPosition(record.position, position);
    record.rolloff = rolloff;
    record.maxDistance = maxDistance;
    record.referenceDistance = referenceDistance;

    if (m_bEfx) {
        // Done before playing, so the sound has its reverb from its first sample. AllocateSource
        // cleared record.effect, so a current effect is not mistaken for one already set.
        RouteToEffect(record, voice ? 0 : m_currentEffect);
        if (snd_lowpassfilter.GetBool() && m_efx.alIsFilter(m_lowPassFilter)) {
            SetDirectFilter(record.source, m_lowPassFilter);
        }
    }
    PlaySource(record);
    UpdateDucking();
    return index;
}

// Effect 0 routes the source to no slot.
void qelSoundOAL::RouteToEffect(qelSoundSource& record, uint32 effect) {
    if (effect == 0) {
        RouteSend(record.source, AL_EFFECTSLOT_NULL);
        record.effect = 0;
    } else if (record.effect != effect) {
        // There is one slot for all sources, so loading an effect changes what is heard from every
        // source sent to it. record.effect lets a repeated call for the same effect do nothing.
        m_efx.alAuxiliaryEffectSloti(m_effectSlot, AL_EFFECTSLOT_EFFECT, ALint(effect));
        RouteSend(record.source, m_effectSlot);
        record.effect = effect;
    }
}

void qelSoundOAL::PlaySource(qelSoundSource& record) {
    const uint32 source = record.source;
    // Queuing appends, so this relies on StopSource having emptied the source; a leftover buffer
    // would be played before the new one.
    alSourceQueueBuffers(source, 1, &record.wav->buffer);
    alSourcei(source, AL_SOURCE_RELATIVE, record.relative ? AL_TRUE : AL_FALSE);
    SetAbsolute(source, !record.relative);
    alSourcei(source, AL_LOOPING, record.looping ? AL_TRUE : AL_FALSE);
    alSourcefv(source, AL_POSITION, record.position);
    alSourcef(source, AL_GAIN, record.volume * record.gainScale);
    alSourcef(source, AL_ROLLOFF_FACTOR, record.rolloff);
    alSourcef(source, AL_MAX_DISTANCE, record.maxDistance);
    alSourcef(source, AL_REFERENCE_DISTANCE, record.referenceDistance);
    alSourcePlay(source);
    record.playing = true;
}

// Stops the source and frees its record. The stream thread queues buffers on
// its source under the stream lock, so they are taken off under it too.
void qelSoundOAL::StopSource(qelSoundSource& record) {
    const uint32 source = record.source;
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcef(source, AL_PITCH, 1.0f);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    // The source has to be stopped before its buffers are taken off below, as OpenAL refuses that
    // on a playing source.
    alSourceStop(source);
    record.inUse = record.playing = record.relative = record.voice = record.looping = false;
    record.effect = 0;
    // Serial 0 marks the record as free: SetVolume, SetPitch and SetPosition then ignore its
    // index.
    record.serial = 0;
    record.wav = nullptr;
    record.volume = record.gainScale = 1.0f;
    if (record.streamLock) g_pThread->Lock(record.streamLock, false);
    alSourcei(source, AL_BUFFER, 0);
    if (record.streamLock) g_pThread->Unlock(record.streamLock);
    alGetError();
}

void qelSoundOAL::UpdateDucking() {
    bool ducking = false;
    // Looking through the records instead of counting voices means a voice may end in whatever way
    // without upsetting a counter.
    for (int32 i = 0; i < m_sourceCount && !ducking; i++) ducking = m_pSources[i].inUse && m_pSources[i].voice;
    if (ducking == m_bDucking) return;
    const float scale = ducking ? DUCKED_SCALE : 1.0f;
    for (int32 i = 0; i < m_sourceCount; i++) {
        qelSoundSource& record = m_pSources[i];
        // Sounds started while ducking was on already have the scale. Since record.volume is kept
        // unscaled, going back to a scale of 1 restores the exact gain.
        if (!record.inUse || record.voice || record.gainScale == scale) continue;
        record.gainScale = scale;
        alSourcef(record.source, AL_GAIN, record.volume * scale);
    }
    m_bDucking = ducking;
}

void qelSoundOAL::UpdateListener() {
    if (!m_bInitialized) return;
    const float* m = m_listenerMatrix;
    // OpenAL wants the forward vector, then the up vector. Forward is the negated third row of the
    // rotation and up is the second row, their elements four apart; an identity matrix gives
    // forward (0, 0, -1) and up (0, 1, 0).
    const float orientation[6] = {-m[2], -m[6], -m[10], m[1], m[5], m[9]};
    alListenerfv(AL_ORIENTATION, orientation);
    alListener3f(AL_POSITION, m[12], m[13], m[14]);
    for (int32 i = 0; i < m_sourceCount; i++) {
        qelSoundSource& record = m_pSources[i];
        // A sound that ended by itself gives its record back here, and a paused source would be
        // stopped too. Without this sweep the pool would fill up and StartSoundByID would return
        // -1.
        if (record.inUse && SourceState(record.source) != AL_PLAYING) StopSource(record);
    }
    // Runs after the sweep, so the other sounds rise again in the same call in which the last
    // voice is freed.
    UpdateDucking();
}

void qelSoundOAL::UpdateSource(int32 index, float volume, const float* position) {
    SetVolume(index, volume);
    SetPosition(index, position);
}

void qelSoundOAL::StopSound(int32 index) {
    if (!m_bInitialized || !IndexValid(index)) return;
    StopSource(m_pSources[index]);
    UpdateDucking();
}

bool qelSoundOAL::IsPlaying(int32 index) {
    if (!m_bInitialized || !IndexValid(index)) return false;
    const qelSoundSource& record = m_pSources[index];
    // record.playing stays set until StopSource clears it, so a sound that has just ended still
    // counts as playing until UpdateListener frees it.
    return SourceState(record.source) == AL_PLAYING || record.playing;
}

bool qelSoundOAL::IsLooping(int32 index) { return IndexValid(index) && m_pSources[index].looping; }

// A sound faded out to silence is not brought back by a lower volume.
void qelSoundOAL::SetVolume(int32 index, float value) {
    if (!m_bInitialized || !IndexValid(index)) return;
    qelSoundSource& record = m_pSources[index];
    const float volume = snd_volume.GetFloat() * value;
    if (record.serial == 0 || volume == record.volume) return;
    // At a stored 0.0005, a new 0.0002 is ignored while 0.3 is set.
    if (record.volume <= MIN_AUDIBLE_VOLUME && volume < record.volume) return;
    record.volume = volume;
    alSourcef(record.source, AL_GAIN, volume * record.gainScale);
}

// The answer includes snd_volume but not the ducking: after SetVolume with 0.5 at a setting of
// 0.85 it is 0.425.
float qelSoundOAL::GetVolume(int32 index) { return IndexValid(index) ? m_pSources[index].volume : 0.0f; }

void qelSoundOAL::SetPitch(int32 index, float pitch) {
    if (!m_bInitialized || !IndexValid(index) || m_pSources[index].serial == 0) return;
    // The pitch is not kept in the record; StopSource puts the source back to 1 for its next
    // sound.
    alSourcef(m_pSources[index].source, AL_PITCH, pitch);
}

void qelSoundOAL::SetPosition(int32 index, const float* position) {
    if (!m_bInitialized || !IndexValid(index) || !position) return;
    qelSoundSource& record = m_pSources[index];
    if (record.serial == 0) return;
    CopyPosition(record.position, position);
    alSourcefv(record.source, AL_POSITION, record.position);
}

uint32 qelSoundOAL::GetSerial(int32 index) { return IndexValid(index) ? m_pSources[index].serial : 0; }

void qelSoundOAL::SetLowPassGain(float gain) {
    if (!m_bInitialized || !m_bEfx || !m_efx.alIsFilter(m_lowPassFilter)) return;
    // A source takes over a filter's values when the filter is set on it, so a new gain is heard
    // in sounds started afterwards.
    m_efx.alFilterf(m_lowPassFilter, AL_LOWPASS_GAINHF, gain);
}

void qelSoundOAL::SetReverb(const qelReverbParams* reverb) {
    // Reverbs are told apart by address, not by content, so calling this repeatedly with the same
    // one costs nothing.
    if (!m_bInitialized || reverb == m_pLastReverb) return;
    m_pLastReverb = reverb;
    const bool wanted = reverb && snd_hardwarereverb.GetBool() && m_bEfx;
    m_currentEffect = wanted ? EffectFor(reverb) : 0;
    if (!m_bEfx) return;
    for (int32 i = 0; i < m_sourceCount; i++) {
        qelSoundSource& record = m_pSources[i];
        // Voices stay dry whatever room the listener is in.
        if (record.voice) continue;
        // Running sounds change rooms at once. Idle records are passed over, because
        // StartSoundByID routes them by m_currentEffect when they are next used.
        if (record.playing || SourceState(record.source) == AL_PLAYING) RouteToEffect(record, m_currentEffect);
    }
}

uint32 qelSoundOAL::EffectFor(const qelReverbParams* reverb) {
    // The address is the key, so a parameter set must stay in place and unchanged while its effect
    // is cached. SetReverb does not come here with null.
    if (auto* node = m_effectCache.Find(static_cast<const void*>(reverb))) return node->value;
    const uint32 effect = CreateReverbEffect(*reverb);
    m_effectCache.Add(reverb, effect);
    return effect;
}

// A reverb OpenAL rejects counts as none, and is remembered as such.
uint32 qelSoundOAL::CreateReverbEffect(const qelReverbParams& reverb) {
    ALuint effect = 0;
    // Clears older errors, so that the single check after the last parameter covers this whole
    // sequence.
    alGetError();
    m_efx.alGenEffects(1, &effect);
    m_efx.alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    ALenum param = AL_REVERB_DENSITY;
    for (float qelReverbParams::*value : REVERB_FLOATS) m_efx.alEffectf(effect, param++, reverb.*value);
    // The one integer parameter, set apart because REVERB_FLOATS holds float members only.
    m_efx.alEffecti(effect, AL_REVERB_DECAY_HFLIMIT, reverb.decayHFLimit);
    if (alGetError() != AL_NO_ERROR) {
        // Generating may have worked while a parameter was refused; the half-set effect is then
        // deleted.
        if (effect) m_efx.alDeleteEffects(1, &effect);
        alGetError();
        return 0;
    }
    return effect;
}
