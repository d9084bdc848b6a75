/*
 * Plays sounds described by shader files, where one shader can start several sounds at once.
 * PlaySoundByName gets the shader from FindShader, tests its entries one by one and gives those
 * that pass a pooled instance. StartInstance fills the instance; UpdateInstance, called there and
 * then from Update, waits out the entry's delay, starts a sound source and afterwards moves it and
 * steps its envelopes. StopInstance is the common way out: it releases the actor and clears the
 * slot. Instances point into shader entries, hold a reference on their actor and know their source
 * by index and serial together, since an index can be reused.
 */
#include "game/soundShaders/soundShader.h"

#include <cmath>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "core/session.h"
#include "game/actors/actor.h"
#include "game/player/puppet.h"
#include "game/soundShaders/soundShaderManager.h"
#include "game/soundShaders/soundShaderServices.h"
#include "math/matrix.h"
#include "math/random.h"
#include "system/sound.h"
#include "system/system.h"

// Shader voices read this once, when they start. The voice code in sorvanGameSound.cpp reads it
// again while a voice plays, so a change is heard there at once.
qelCvar g_voicevolume("g_voicevolume", "1", "Voice/Announcement volume", CVF_FLOAT | CVF_SAVED, 0.0f, 1.0f);

namespace {

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// A number in [0, 1) from the engine generator, in steps of 0.0001.
float RandFraction() { return static_cast<float>(qelMath::Rand() % 10000) * 0.0001f; }

// Compared with radius * radius, which saves the square root.
float LengthSquared(const qelVec3& v) { return v.Dot(v); }

// Moves the value one step from the envelope's start toward its end and
// clamps it there; a duration of 0 jumps to the end. True when it moved.
bool StepEnvelope(float& value, const qelSoundEnvelope& envelope) {
    // Also keeps the division below from dividing by 0. True is returned once, on the call that
    // jumps; after that the value equals the end.
    if (envelope.duration == 0) {
        const bool moved = value != envelope.end;
        value = envelope.end;
        return moved;
    }
    // The step is subtracted, so it is negative for a rising envelope. From 1 to 0 with duration 4
    // it is 0.25: the calls give 0.75, 0.5, 0.25 and 0, and the next one returns false.
    const float step = (envelope.start - envelope.end) / static_cast<float>(envelope.duration);
    if (step < 0.0f && value < envelope.end) {
        value -= step;
        if (value > envelope.end) value = envelope.end;
        return true;
    }
    if (step >= 0.0f && value > envelope.end) {
        value -= step;
        if (value < envelope.end) value = envelope.end;
        return true;
    }
    return false;
}

// Without a session the time is 0, so callers need no check of their own.
int32 SessionTime() { return g_pSession ? g_pSession->m_time : 0; }

}  // namespace

// Shutdown frees the shaders; what is left at exit went with the "static"
// tag's purge and must not be freed twice.
qelSoundShaderManagerLocal::~qelSoundShaderManagerLocal() = default;

void qelSoundShaderManagerLocal::Init() {
    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, SHADER_FOLDER, 1);
    // Parses the shaders in the folder up front; a shader from elsewhere is read when it is first
    // played.
    for (const qelStr& name : files) FindShader(name.c_str());
    m_pool.Init(POOL_STEP);
}

// Instances point into the shaders' entries, so none may outlive them.
void qelSoundShaderManagerLocal::Shutdown() {
    StopAllSounds();
    m_pool.Clear();
    // The list and the map hold the same pointers, so the shaders are deleted through the list
    // alone.
    for (qelSoundShader* shader : m_shaderList) delete shader;
    m_shaderList.Clear();
    m_shaders.Clear();
}

// Never returns null, and PlaySoundByName relies on that. The shader is entered in the map and the
// list before its file is opened.
qelSoundShader* qelSoundShaderManagerLocal::FindShader(const char* path) {
    if (auto* node = m_shaders.Find(path)) return node->value;
    auto* shader = new qelSoundShader;
    shader->path = path;
    shader->id = m_nextID++;
    m_shaders.Add(qelStr(path), shader);
    m_shaderList.Push(shader);
    qelLexer* lexer = g_parser.Open(path);
    // A file that cannot be opened still leaves its shader in the map, not marked as loaded. Later
    // calls find it there and do not try the file again.
    if (!lexer) return shader;
    ParseShader(lexer, shader);
    g_parser.Close();
    shader->loaded = true;
    return shader;
}

float qelSoundShaderManagerLocal::Radius() const {
    const float radius = g_pSoundGameServices->MaxSoundDistance();
    return radius > 0.0f ? radius : DEFAULT_RADIUS;
}

// Turns a world position into one relative to the nearest local player's camera, both in distance
// and in direction. The distance tests use the length of the result.
qelVec3 qelSoundShaderManagerLocal::ToListenerSpace(const qelVec3& point) {
    qelVec3 cameraOrigin, angles;
    // With no local player the sound counts as being at the listener, so it passes the distance
    // tests.
    if (!g_pSoundGameServices->FindNearestLocalPlayer(point, cameraOrigin, angles)) return qelVec3(0.0f, 0.0f, 0.0f);
    qelVec3 delta = point - cameraOrigin;
    if (g_pSoundGameServices->IsCinemaPlaying()) {
        qelVec3 cinemaOrigin;
        // In a cinema the distance is measured from local player 0's camera. If there is none, the
        // point itself is used, as if the camera stood at the world's origin.
        delta = g_pSoundGameServices->LocalPlayerCamera(0, cinemaOrigin) ? point - cinemaOrigin : point;
    }
    qelMatrix matrix;
    // The offset is placed in the matrix's translation, so the three rotations turn it into the
    // camera's axes. Their order matters, as rotations do not commute.
    matrix.m[12] = delta.x;
    matrix.m[13] = delta.y;
    matrix.m[14] = delta.z;
    matrix.RotateZ(angles.x);
    matrix.RotateX(angles.y);
    matrix.RotateY(angles.z);
    return qelVec3(matrix.m[12], matrix.m[13], matrix.m[14]);
}

void qelSoundShaderManagerLocal::PlaySound(int32 refIndex, float volume, qelActor* actor, const qelVec3& position,
                                           bool loop, bool positional, bool wideRolloff) {
    const int32 count = NumTypeLists();
    if (refIndex < 0 || refIndex >= count) {
        g_pSoundGameServices->Warning("qelSoundShaderManager::PlaySound: RefIndex %i out of range (%i)\n", refIndex,
                                      count);
        return;
    }
    const typeList_t* list = m_typeLists[static_cast<uint32>(refIndex)].Get();
    // An empty slot is a valid index with nothing to play, so it gives no warning.
    if (!list) return;
    const qelStr path = list->Select(true);
    PlaySoundByName(path, volume, actor, position, loop, positional, wideRolloff);
}

void qelSoundShaderManagerLocal::PlaySoundByName(const qelStr& path, float volume, qelActor* actor,
                                                 const qelVec3& position, bool loop, bool positional,
                                                 bool wideRolloff) {
    if (path.Length() == 0) return;
    const qelSoundShader* shader = FindShader(path.c_str());
    const float radius = Radius();
    for (int32 i = 0; i < shader->numEntries; i++) {
        const qelSoundShaderEntry& entry = shader->entries[static_cast<uint32>(i)];
        // Only sounds with an emitter are tested for distance. Dropping a far one here keeps it
        // from taking a slot, or another sound's slot.
        if (actor && !(entry.flags & SSF_FULLVOLUME) &&
            LengthSquared(ToListenerSpace(position)) >= radius * radius) {
            continue;
        }
        // With random at 0.25 the draw from 0 to 99 must be below 25, so the entry plays about one
        // time in four. At 1 it plays without a draw.
        if (entry.random != 1.0f && static_cast<float>(qelMath::Rand() % 100) >= entry.random * 100.0f) continue;
        if (IsDuplicate(entry, actor)) continue;
        qelSoundShaderInstance* instance = FreeInstance(entry, actor);
        if (!instance) continue;
        const float t = RandFraction();
        // The shader's volumes are percentages: with max 100, min 50 and t at 0.5 the result is
        // 0.75 times the caller's volume. StartInstance clamps it later.
        const float v = (static_cast<float>(shader->volume_max) * (1.0f - t) +
                         static_cast<float>(shader->volume_min) * t) / 100.0f * volume;
        StartInstance(*instance, entry, actor, v, position, loop, positional, wideRolloff);
    }
}

// One instance per emitter and type for bOneInstancePerSource; a looping
// instance holds its type for its emitter whatever the new entry says.
bool qelSoundShaderManagerLocal::IsDuplicate(const qelSoundShaderEntry& entry, const qelActor* actor) {
    for (uint32 i = 0; i < m_pool.Count(); i++) {
        const qelSoundShaderInstance& other = m_pool[i];
        // Null actors compare equal, so all sounds without an emitter count as coming from the
        // same one.
        if (!other.active || other.actor != actor || !other.entry || other.entry->type != entry.type) continue;
        if ((entry.flags & SSF_ONEINSTANCEPERSOURCE) || other.looping) return true;
    }
    return false;
}

// Tries an idle slot first, then a new one up to MAX_INSTANCES, then takes over a running sound.
// Null means none could be taken, and the caller drops the entry.
qelSoundShaderInstance* qelSoundShaderManagerLocal::FreeInstance(const qelSoundShaderEntry& entry, qelActor* actor) {
    for (uint32 i = 0; i < m_pool.Count(); i++) {
        if (m_pool[i].IsIdle()) return &m_pool[i];
    }
    if (m_pool.Count() < static_cast<uint32>(MAX_INSTANCES)) {
        qelSoundShaderInstance* instance = m_pool.PushNew();
        *instance = qelSoundShaderInstance();
        return instance;
    }
    return StealInstance(entry, actor);
}

bool qelSoundShaderManagerLocal::IsPuppet(const qelActor* actor) const {
    return actor && actor->IsKindOf(qelPuppet::s_runtimeClass);
}

// Looping sounds and voices are never taken, nor priority 100; the lowest
// priority goes first and, at equal priority, the later one in the pool.
qelSoundShaderInstance* qelSoundShaderManagerLocal::StealInstance(const qelSoundShaderEntry& entry, qelActor* actor) {
    const bool fromPuppet = IsPuppet(actor);
    qelSoundShaderInstance* best = nullptr;
    // The first pass looks for a lower priority only. The second, run just for a puppet's sound,
    // also accepts equal priority from another actor: in a pool full of priority 40, a puppet's
    // sound of 40 gets another actor's slot, while an enemy's is dropped.
    for (int32 pass = 1; pass <= 2 && !best; pass++) {
        if (pass == 2 && !fromPuppet) break;
        for (uint32 i = 0; i < m_pool.Count(); i++) {
            qelSoundShaderInstance& candidate = m_pool[i];
            if (!candidate.entry || candidate.looping || (candidate.entry->flags & SSF_VOICE)) continue;
            // Players' sounds stay protected from other emitters.
            if (actor && !fromPuppet && IsPuppet(candidate.actor)) continue;
            const int32 priority = candidate.entry->priority;
            if (priority == NEVER_STOLEN) continue;
            const bool lower = priority < entry.priority;
            const bool equal = pass == 2 && priority == entry.priority && candidate.actor != actor;
            if (!lower && !equal) continue;
            if (!best || priority <= best->entry->priority) best = &candidate;
        }
    }
    // Stopped after the search, since stopping clears the entry that the comparisons read. The
    // caller gets a cleared slot.
    if (best) StopInstance(*best);
    return best;
}

// Expects a cleared slot, as FreeInstance returns: the actor is overwritten without releasing an
// earlier one.
void qelSoundShaderManagerLocal::StartInstance(qelSoundShaderInstance& instance, const qelSoundShaderEntry& entry,
                                               qelActor* actor, float volume, const qelVec3& position, bool loop,
                                               bool positional, bool wideRolloff) {
    instance.entry = &entry;
    // The reference keeps the actor valid while the instance points to it; StopInstance gives it
    // back.
    if (actor) actor->AddRef();
    instance.actor = actor;
    instance.active = true;
    instance.startTime = SessionTime();

    // A smoothstep over twice the root of the latent volume: 0.25 gives 1.
    const float s = Clamp01(2.0f * std::sqrt(entry.latentVolume));
    // A latent volume of 0.0625 has the root 0.25, so s is 0.5 and the curve gives 0.25 * 2 = 0.5.
    // The outer clamp limits caller volumes above 1.
    instance.volume = Clamp01(s * s * (3.0f - 2.0f * s) * volume);
    const float t = RandFraction();
    instance.pitch = entry.pitch_max * (1.0f - t) + entry.pitch_min * t;

    instance.position = ToListenerSpace(position);
    instance.envelopeVolume = entry.volumeEnvelope.start;
    instance.volumeEnvelopeWait = entry.volumeEnvelope.envStartTime;
    instance.pitchEnvelopeWait = entry.pitchEnvelope.envStartTime;
    instance.wideRolloff = wideRolloff;
    instance.looping = loop || (entry.flags & SSF_LOOPING);
    instance.positional = positional || (entry.flags & SSF_NEVERFULLVOLUME);
    // The offset from the actor is kept so that the sound can follow it. For a local player it is
    // measured from the camera, so a sound played at the camera gets offset 0, which
    // UpdateOnSource tests for.
    if (actor && !(entry.flags & SSF_FULLVOLUME)) {
        qelVec3 origin = actor->vOrigin;
        if (g_pSoundGameServices->IsLocalPlayerActor(actor)) g_pSoundGameServices->PlayerCameraOrigin(actor, origin);
        instance.offset = position - origin;
    }
    // Replaces the random pitch drawn above, because the envelope has to begin at its own start
    // value.
    if (entry.flags & SSF_PITCHENVELOPE) instance.pitch = entry.pitchEnvelope.start;
    // Lets an entry without delay start in this call instead of the next Update. If no source is
    // free the instance is cleared here, so nothing may use it afterwards.
    UpdateInstance(instance);
}

void qelSoundShaderManagerLocal::Update() {
    for (uint32 i = 0; i < m_pool.Count(); i++) {
        if (m_pool[i].active) UpdateInstance(m_pool[i]);
    }
    const uint32 count = m_pool.Count();
    // At most one slot is given back per call, and only from the end. Idle slots further in stay
    // for FreeInstance, so no running instance changes place.
    if (count > 0 && m_pool[count - 1].IsIdle()) {
        m_pool[count - 1] = qelSoundShaderInstance();
        m_pool.Pop();
    }
}

void qelSoundShaderManagerLocal::UpdateInstance(qelSoundShaderInstance& instance) {
    // In double: in float 30 ticks after a start at 1000 ms round to exactly
    // 1500 ms, and the sound would start a millisecond early.
    const double due = instance.entry->delay * static_cast<double>(TICK_MS) + instance.startTime;
    if (due > SessionTime()) return;
    // Index -1 means that the instance has not started on a source yet.
    if (instance.sourceIndex == -1) {
        StartOnSource(instance);
    } else {
        UpdateOnSource(instance);
    }
}

void qelSoundShaderManagerLocal::StartOnSource(qelSoundShaderInstance& instance) {
    const qelSoundShaderEntry& entry = *instance.entry;
    // The envelope's max scales the volume even for entries without the volume envelope flag.
    float volume = entry.volumeEnvelope.max * instance.volume;
    if (entry.flags & SSF_VOLUMEENVELOPE) volume *= instance.envelopeVolume;
    int32 flags = 0;
    if (entry.flags & SSF_VOICE) {
        // For a voice the setting replaces the volume worked out above, including its random and
        // envelope parts.
        volume = g_voicevolume.GetFloat();
        flags |= SOUNDFLAG_VOICE;
    }
    const float radius = Radius();
    // Full-volume entries play at the listener. So do sounds without an actor or from a local
    // player, unless they are marked positional.
    const bool atListener = (entry.flags & SSF_FULLVOLUME) ||
                            (!instance.positional &&
                             (!instance.actor || g_pSoundGameServices->IsLocalPlayerActor(instance.actor)));
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const float* position = origin;
    float rolloff = 0.0f;
    float referenceDistance = 0.0f;
    if (atListener) {
        flags |= SOUNDFLAG_RELATIVE;
    } else {
        // Passes x, y and z as an array of three floats, so the vector must keep them next to each
        // other in that order.
        position = &instance.position.x;
        rolloff = instance.wideRolloff ? 3.0f : 0.75f;
        // An eighth of the radius: 100 for a radius of 800.
        referenceDistance = radius * 0.125f;
    }
    if (instance.looping) flags |= SOUNDFLAG_LOOPING;
    const int32 index =
        g_pSound->StartSound(entry.wavefile.c_str(), position, volume, rolloff, radius, referenceDistance, flags);
    // Without a source the instance is given up and not tried again; a loop has to be played anew
    // by its caller.
    if (index == -1) {
        StopInstance(instance);
        return;
    }
    instance.sourceIndex = index;
    // Remembered with the index, so that a later sound on the same source is not mistaken for this
    // one.
    instance.sourceSerial = g_pSound->GetSerial(index);
    g_pSound->SetPitch(index, CheatPitch(instance, instance.pitch));
}

void qelSoundShaderManagerLocal::UpdateOnSource(qelSoundShaderInstance& instance) {
    const qelSoundShaderEntry& entry = *instance.entry;
    const int32 index = instance.sourceIndex;
    // Either the sound has ended or its source now plays something else. In the second case
    // StopInstance sees the other serial and leaves that source running.
    if (g_pSound->GetSerial(index) != instance.sourceSerial || !g_pSound->IsPlaying(index)) {
        StopInstance(instance);
        return;
    }
    const bool tracked = instance.actor && !(entry.flags & SSF_FULLVOLUME);
    // Only loops end with a stale actor or when out of range; other sounds play to their end. A
    // loop stopped for distance is not restarted by this update when the listener returns.
    if (instance.looping && instance.actor) {
        if (instance.actor->IsStale()) {
            StopInstance(instance);
            return;
        }
        if (tracked) {
            const float radius = Radius();
            instance.position = ToListenerSpace(EmitterPosition(instance));
            if (LengthSquared(instance.position) >= radius * radius) {
                StopInstance(instance);
                return;
            }
        }
    }
    bool volumeChanged = false;
    if (entry.flags & SSF_VOLUMEENVELOPE) {
        // The wait is counted in updates, not milliseconds.
        if (instance.volumeEnvelopeWait > 0) {
            instance.volumeEnvelopeWait--;
        } else {
            volumeChanged = StepEnvelope(instance.envelopeVolume, entry.volumeEnvelope);
        }
    }
    // A fade that has reached silence ends the sound and frees its source, even if the file has
    // more to play.
    if (instance.envelopeVolume <= SILENT_VOLUME) {
        StopInstance(instance);
        return;
    }
    if (tracked) {
        // A sound at the player's own camera keeps its place at the listener; the others are moved
        // with actor and listener on each update.
        const bool atPlayer = g_pSoundGameServices->IsLocalPlayerActor(instance.actor) &&
                              LengthSquared(instance.offset) == 0.0f;
        if (!atPlayer) {
            instance.position = ToListenerSpace(EmitterPosition(instance));
            g_pSound->SetPosition(index, &instance.position.x);
        }
    }
    if (volumeChanged || instance.volume < 0.0f || instance.volume > 1.0f) {
        instance.volume = Clamp01(instance.volume);
        float volume = instance.volume * entry.volumeEnvelope.max;
        if (entry.flags & SSF_VOLUMEENVELOPE) volume *= instance.envelopeVolume;
        g_pSound->SetVolume(index, volume);
    }
    if (entry.flags & SSF_PITCHENVELOPE) {
        if (instance.pitchEnvelopeWait > 0) {
            instance.pitchEnvelopeWait--;
        } else {
            StepEnvelope(instance.pitch, entry.pitchEnvelope);
            // Sent even when the envelope has not moved, so a pitch cheat switched during the
            // sound takes effect. Sounds without this envelope keep the pitch they started with.
            g_pSound->SetPitch(index, CheatPitch(instance, instance.pitch));
        }
    }
}

// Needs an actor; both callers check for one first.
qelVec3 qelSoundShaderManagerLocal::EmitterPosition(const qelSoundShaderInstance& instance) {
    return instance.actor->vOrigin + instance.offset;
}

// Tiny enemies sound a thousand cents higher, big heads a thousand lower.
float qelSoundShaderManagerLocal::CheatPitch(const qelSoundShaderInstance& instance, float pitch) const {
    // There are 1200 cents to the octave, so the factors are about 1.78 and 0.56. The enemy test
    // comes first: an actor that fits both cheats gets the higher pitch only.
    const qelActor* actor = instance.actor;
    if (!actor) return pitch;
    const uint32 cheats = g_pSoundGameServices->CheatFlags();
    if ((cheats & CHEAT_TINYENEMIES) && g_pSoundGameServices->HasEnemyAI(actor)) {
        return pitch * std::pow(2.0f, 1000.0f / 1200.0f);
    }
    if ((cheats & CHEAT_BIGHEADS) && g_pSoundGameServices->HasHeadNode(actor)) {
        return pitch * std::pow(2.0f, -1000.0f / 1200.0f);
    }
    return pitch;
}

void qelSoundShaderManagerLocal::StopInstance(qelSoundShaderInstance& instance) {
    if (instance.actor) instance.actor->ReleaseRef();
    instance.actor = nullptr;
    const int32 index = instance.sourceIndex;
    // The serial is compared so that a source since taken by another sound is not stopped.
    if (index != -1 && instance.sourceSerial != 0 && g_pSound->GetSerial(index) == instance.sourceSerial) {
        g_pSound->StopSound(index);
    }
    // Clearing the whole slot is what makes it idle and open to FreeInstance again. It comes last
    // because the source index and serial are needed above.
    instance = qelSoundShaderInstance();
}

void qelSoundShaderManagerLocal::StopActorSounds(qelActor* actor) {
    for (uint32 i = 0; i < m_pool.Count(); i++) {
        // StopInstance clears the slot in place and does not shorten the pool, so the loop can go
        // on. A null actor matches the sounds without an emitter.
        if (m_pool[i].active && m_pool[i].actor == actor) StopInstance(m_pool[i]);
    }
}

void qelSoundShaderManagerLocal::StopLoopingSounds(qelActor* actor) {
    for (uint32 i = 0; i < m_pool.Count(); i++) {
        if (m_pool[i].active && m_pool[i].looping && m_pool[i].actor == actor) StopInstance(m_pool[i]);
    }
}

void qelSoundShaderManagerLocal::StopAllSounds() {
    for (uint32 i = 0; i < m_pool.Count(); i++) {
        // Tests for idle rather than active, so that a slot still holding anything is cleared too.
        if (!m_pool[i].IsIdle()) StopInstance(m_pool[i]);
    }
}

namespace {

qelSoundShaderManagerLocal s_soundShaderManager;

void SoundShader_Test_f() {
    if (Cmd_Argc() != 2) {
        g_pSystem->Printf("testsoundshader <file>\n");
        return;
    }
    // Such a large volume ends at 1 after the clamp in StartInstance: a shader volume of 1 percent
    // already gives 1.27 at a latent volume of 0.25. The null actor skips the distance test.
    g_pSoundShaderManager->PlaySoundByName(qelStr(Cmd_Argv(1)), 127.0f, nullptr, qelVec3(0.0f, 0.0f, 0.0f), false,
                                           false, false);
}

qelCommand s_testSoundShaderCommand("testsoundshader", SoundShader_Test_f);

}  // namespace

// Other files reach the manager through this pointer, as the object itself is local to this one.
qelSoundShaderManager* g_pSoundShaderManager = &s_soundShaderManager;
