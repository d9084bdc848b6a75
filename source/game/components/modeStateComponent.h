#pragma once
// A per-actor state machine of numbered modes. Each mode record names a
// set-up handler run on entry, a tick handler run every tick while the mode
// lasts, the animation started on entry and the mode's flags. Engine
// components bring a static table and bind their handlers as delegates on
// this component; scripted actors build named tables with "DefineMode",
// pick one with AssignModeTable, and their handlers are methods of the
// owner's script class.

#include <angelscript.h>

#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/sharedPtr.h"
#include "game/components/component.h"

class qelAnimTrackComponent;
class qelScriptComponent;

enum modeFlags_t : uint32 {
    MF_INVINCIBLE = 0x1,
    MF_HEADTRACK = 0x2,
    MF_CLEARMOVEMENT = 0x4,
    MF_NO_BLEND = 0x8,
    MF_IDLE = 0x10,
    MF_CLEARLOOPSOUNDS = 0x20,
    MF_NOACCUMULATION = 0x40,
    MF_NOROOTMOTION = 0x80,
    // Handlers of records made by "DefineMode" are script methods.
    MF_SCRIPTED = 0x100,
};

struct modeInfo_t {
    int32 id;
    qelStr setupName;
    qelStr tickName;
    uint32 clipFlags;
    uint32 animation;  // 0: the animation handler supplies it
    qelStr animHandlerName;
    float speed;  // >= 0 also becomes the component's animation speed
    float blendTime;
    uint32 extra;
    uint32 flags;
};

using modeTable_t = qelArray<modeInfo_t>;

class qelModeStateComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelModeStateComponent)
public:
    // A mode switched this often from inside set-up handlers is a loop.
    static constexpr int32 MAX_SETUP_DEPTH = 32;
    // The part-mask bits a render mesh keeps when a set-up handler switched
    // to another mode (the hot points).
    static constexpr int32 SWITCHED_PART_MASK = 0x07800075;

    qelModeStateComponent();
    ~qelModeStateComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void Spawn() override;
    void SetupCallbacks() override;
    virtual qelScriptComponent* CacheLinks();

    bool SetMode(int32 mode, bool force = false);
    void AssignModeTable(const char* name);
    void ForgetAnimState() { m_animatedMode = -1; }
    bool FindModeInfo();
    bool RefreshMode();
    void SetupModeTickCallback();
    bool CheckModeAnim(int32 mode);

    // A static table of an engine component; ids 0 to count - 1.
    void SetModeTable(const modeInfo_t* table, int32 count) {
        m_pStaticTable = table;
        m_scriptedTable = qelSharedPtr<modeTable_t>();
        m_modeCount = count;
    }

    int32 Mode() const { return m_mode; }
    int32& PrevMode() { return m_prevMode; }
    float& ModeTime() { return m_modeTime; }
    int32 AnimatedMode() const { return m_animatedMode; }
    uint32 ModeFlags() const { return m_modeFlags; }
    uint32 PrevModeFlags() const { return m_prevModeFlags; }
    float AnimSpeed() const { return m_animSpeed; }
    int32 ModeCount() const { return m_modeCount; }
    bool HasModeTable() const { return m_pStaticTable || m_scriptedTable.IsValid(); }
    // The i-th record of the assigned table (0 to ModeCount() - 1), or null.
    // Records are reached through the table each time: a scripted table
    // grows (and moves its records) whenever "DefineMode" adds to it.
    const modeInfo_t* ModeRecord(int32 i) const;
    const modeInfo_t* CurrentMode() const { return ModeRecord(m_currentIndex); }
    const qelStr& TableName() const { return m_tableName; }

    // The table of that name made by "DefineMode", or null.
    static const modeTable_t* FindModeTable(const char* name);
    // "DefineMode": appends a scripted record to the named table.
    static void DefineMode(const qelStr& table, uint32 id, const qelStr& setup, const qelStr& tick, uint32 clipFlags,
                           uint32 animation, const qelStr& animHandler, float speed, float blendTime, uint32 extra,
                           uint32 flags);
    // Forgets every scripted table (the scripts that made them are gone).
    static void ClearModeTables();

private:
    bool RunSetup(const modeInfo_t& record);
    // The flags of the mode entered; requested is the mode SetMode was asked for.
    void ApplyEntryFlags(int32 requested);
    void ClearOwnerMovement();
    void AnimationStep();
    // The entry animation's id; false when a scripted handler failed.
    bool ModeAnimationID(const modeInfo_t& record, int32& id);
    qelScriptComponent* RequireScriptComponent();

    // Either an engine component's static table or a scripted one, held so
    // that clearing the scripted tables never leaves it dangling.
    const modeInfo_t* m_pStaticTable = nullptr;
    qelSharedPtr<modeTable_t> m_scriptedTable;
    int32 m_currentIndex = -1;
    int32 m_modeCount = 0;
    int32 m_mode = -1;
    int32 m_prevMode = -1;
    int32 m_animatedMode = -1;
    uint32 m_prevModeFlags = 0;
    uint32 m_modeFlags = 0;
    float m_modeTime = 0.0f;
    float m_animSpeed = 1.0f;
    qelAnimTrackComponent* m_pAnimTrack = nullptr;
    qelScriptComponent* m_pScriptComponent = nullptr;
    qelDelegateCallbackBase* m_pTickDelegate = nullptr;
    AngelScript::asIScriptFunction* m_pTickFunction = nullptr;
    qelStr m_tableName;
    int32 m_setupDepth = 0;
};
