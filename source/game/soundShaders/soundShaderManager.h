/*
 * Keeps parsed shaders apart from the sounds being played from them. On loading, ParseShader reads
 * a shader's keys before its entries, so the type is known by the time the path is filed in that
 * type's weighted list and the type is copied into each entry. Type lists hold paths, not shaders,
 * so a path picked from one still has to be resolved to its shader. Playing instances hold a bare
 * pointer to an entry, which must stay in place for as long as the instance uses it.
 */
#pragma once
// The one sound-shader manager: the shader table, the lists of shaders by
// type and the pool of playing instances.

#include "core/session.h"
#include "framework/hashMap.h"
#include "framework/selectionList.h"
#include "framework/sharedPtr.h"
#include "framework/stack.h"
#include "game/soundShaders/soundShader.h"

class qelLexer;

// The actor pointer stands for a reference but is a plain pointer: copying an instance copies it
// without adding a reference, and overwriting it drops one unreleased.
struct qelSoundShaderInstance {
    const qelSoundShaderEntry* entry = nullptr;
    // Entry delays are counted in ticks, so they need converting before they are combined with
    // this time.
    int32 startTime = 0;  // session milliseconds
    int32 sourceIndex = -1;
    uint32 sourceSerial = 0;
    float volume = 1.0f;
    float pitch = 1.0f;
    float envelopeVolume = 1.0f;
    bool active = false;
    qelActor* actor = nullptr;  // counted: holds one of the actor's references
    qelVec3 position = {0.0f, 0.0f, 0.0f};  // listener space
    qelVec3 offset = {0.0f, 0.0f, 0.0f};    // from the emitter's origin
    bool positional = false;
    bool wideRolloff = false;
    int32 pitchEnvelopeWait = 0;
    int32 volumeEnvelopeWait = 0;
    bool looping = false;

    // Clearing active is not enough to free a slot: a leftover source, start time or actor still
    // marks it as in use.
    bool IsIdle() const { return !active && sourceIndex == -1 && startTime == 0 && !actor; }
};

class qelSoundShaderManagerLocal final : public qelSoundShaderManager {
public:
    static constexpr int32 MAX_INSTANCES = 64;
    static constexpr int32 POOL_STEP = 128;
    static constexpr float DEFAULT_RADIUS = 2048.0f;
    static constexpr float TICK_MS = TICK_MS_F;
    static constexpr float SILENT_VOLUME = 0.002f;
    static constexpr int32 NEVER_STOLEN = 100;

    qelSoundShaderManagerLocal() : m_pool(POOL_STEP), m_typeLists(64), m_shaderList(64) {}
    ~qelSoundShaderManagerLocal() override;

    void Init() override;
    void Shutdown() override;
    void Update() override;
    qelVec3 ToListenerSpace(const qelVec3& point) override;
    void PlaySound(int32 refIndex, float volume, qelActor* actor, const qelVec3& position, bool loop,
                   bool positional, bool wideRolloff) override;
    void PlaySoundByName(const qelStr& path, float volume, qelActor* actor, const qelVec3& position, bool loop,
                         bool positional, bool wideRolloff) override;
    void StopActorSounds(qelActor* actor) override;
    void StopLoopingSounds(qelActor* actor) override;
    void StopAllSounds() override;
    qelSoundShader* FindShader(const char* path) override;

    // For inspection.
    uint32 PoolCount() const { return m_pool.Count(); }
    qelSoundShaderInstance& Instance(uint32 index) { return m_pool[index]; }
    int32 NumTypeLists() const { return static_cast<int32>(m_typeLists.Length()); }
    // The audible radius: the map's, else the default.
    float Radius() const;

private:
    using typeList_t = qelSelectionList<qelStr>;

    void ParseShader(qelLexer* lexer, qelSoundShader* shader);
    void ParseShaderKeys(qelLexer* lexer, qelSoundShader* shader);
    // Reads up to the entry's closing brace. Keys that are left out keep the entry's defaults, and
    // unknown tokens are skipped.
    void ParseEntry(qelLexer* lexer, qelSoundShader* shader, qelSoundShaderEntry& entry);
    void ParseEnvelope(qelLexer* lexer, qelSoundEnvelope& envelope);
    // Needs a type already checked against 0 and MAX_TYPE, since it is used directly as an index.
    void AddToTypeList(const qelSoundShader* shader);

    bool IsDuplicate(const qelSoundShaderEntry& entry, const qelActor* actor);
    qelSoundShaderInstance* FreeInstance(const qelSoundShaderEntry& entry, qelActor* actor);
    qelSoundShaderInstance* StealInstance(const qelSoundShaderEntry& entry, qelActor* actor);
    void StartInstance(qelSoundShaderInstance& instance, const qelSoundShaderEntry& entry, qelActor* actor,
                       float volume, const qelVec3& position, bool loop, bool positional, bool wideRolloff);
    void UpdateInstance(qelSoundShaderInstance& instance);
    void StartOnSource(qelSoundShaderInstance& instance);
    void UpdateOnSource(qelSoundShaderInstance& instance);
    void StopInstance(qelSoundShaderInstance& instance);
    float CheatPitch(const qelSoundShaderInstance& instance, float pitch) const;
    qelVec3 EmitterPosition(const qelSoundShaderInstance& instance);
    bool IsPuppet(const qelActor* actor) const;

    qelStack<qelSoundShaderInstance> m_pool;
    qelHashMap<qelStr, qelSoundShader*> m_shaders;
    // Indexed by type, with null slots for types that no shader declares: if the first shader has
    // type 5, the length becomes 6 and slots 0 to 4 stay null. Check a slot before using it.
    qelArray<qelSharedPtr<typeList_t>> m_typeLists;
    qelArray<qelSoundShader*> m_shaderList;  // load order, to free them
    int32 m_nextID = 1;
};
