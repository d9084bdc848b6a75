#pragma once
// The level designer's wiring: a link placed on an actor names a source
// (actors with a TID, or regions with a tag), the source's events that fire
// it, and what firing does (a message to every actor with the target TID,
// or one of four special actions), with an optional HUD text and voice.
// Links can wait, fire once, act on another level through the save marks,
// and form groups that fire together or count toward an objective.
// PreTrigger decides whether and when the link fires; SendTrigger delivers.

#include "framework/array.h"
#include "framework/kstring.h"
#include "game/components/component.h"
#include "math/vector.h"

class qelPlayer;
class qelWorldComponent;
struct qelDamageInfo;

// "triggerFlags".
enum linkTriggerFlags_t : uint32 {
    LTF_ENTER_OR_DEATH = 0x1,       // region mode: a puppet enters; actor mode: the source dies
    LTF_EXIT_OR_PUPPET_HIT = 0x2,   // region mode: a puppet leaves; actor mode: a puppet collides
    LTF_PLAYER_HIT = 0xc,           // a direct non-explosive hit by a player
    LTF_PLAYER_EXPLOSION = 0x10,
    LTF_OTHER_COLLIDE = 0x20,       // a collision with an actor that is no puppet
    LTF_OTHER_HIT = 0xc0,           // a direct non-explosive hit by a non-player
    LTF_OTHER_EXPLOSION = 0x100,
    LTF_PICKUP_IN_REGION = 0x400,
    LTF_NEEDS_ITEM_4381 = 0x800,
    LTF_NEEDS_ITEM_4383 = 0x1000,
    LTF_SIGNAL_ON = 0x4000 | 0x40000 | 0x80000,
    LTF_SIGNAL_OFF = 0x8000 | 0x100000 | 0x200000,
    LTF_PLATFORM_START = 0x10000,
    LTF_PLATFORM_RETURN = 0x20000,
    LTF_REGION_MODE = 0x80000000u,
};

// "flags": the link's state.
enum linkFlags_t : uint8 {
    LF_REPEATABLE = 0x1,
    LF_DELAYED = 0x2,
    LF_USED = 0x4,
    LF_GROUP_TRIGGERED = 0x8,
    LF_SILENT_REFIRE = 0x10,
};

// "triggerType" values above the messages.
enum linkTriggerType_t : uint8 {
    LTT_AMBIENCE = 252,
    LTT_MUSIC = 253,
    LTT_SOUND = 254,
    LTT_CINEMA = 255,
};

class qelEventLinkComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelEventLinkComponent)
public:
    static constexpr int32 TEXT_TICKS = 240;
    static constexpr float TICK_SECONDS = 0.016666668f;
    static constexpr int32 ITEM_4381 = 4381;
    static constexpr int32 ITEM_4383 = 4383;
    static constexpr int32 ARROW_SIZE = 16;
    static constexpr qelColor4b SOURCE_COLOR = {0, 255, 0, 255};
    static constexpr qelColor4b TARGET_COLOR = {255, 255, 0, 255};
    static constexpr qelColor4b TYPE_TEXT_COLOR = {0, 255, 255, 255};
    static constexpr float TYPE_TEXT_SIZE = 2.0f;

    struct arrow_t {
        qelVec3 start;
        qelVec3 end;
        qelColor4b color;
        bool toTarget;  // labelled with the trigger type
    };

    // One of the level editor's region objects: its floor triangle and tag.
    struct editorRegion_t {
        qelVec3 corners[3];
        int32 tag;
    };
    // The editor's region objects in object-list order; null until the
    // editor provides them, and then a region link has no sources to show.
    using editorRegions_t = void (*)(qelArray<editorRegion_t>& out);
    static editorRegions_t s_editorRegions;

    qelEventLinkComponent();
    ~qelEventLinkComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void Spawn() override;
    void OnRemove() override;
    void Release() override { OnRemove(); }
    void LoadProperties(const qelDict* dict) override { ApplyProperties(dict); }
    void SetupCallbacks() override;
    void DrawDebug(void* drawContext) override;
    void RegisterProperties(qelPropertyList& list) override;

    void PreTrigger(qelGameObject* instigator);
    void SendTrigger(qelGameObject* instigator);
    bool GroupReady();
    bool RequirementsMet(const qelPlayer* player) const;
    // The index of the first placed actor with the TID in that map's file;
    // -1 for an unknown map, a file that cannot be read or is damaged, or
    // no such actor.
    static int32 FindActorInLevel(int32 tid, int32 mapID);

    // The editor's arrows: from the sources to the owner and from the owner
    // to the targets. A region link's sources are the editor's region objects
    // with its source tag: its arrows start at their triangles' centres, and
    // the triangles are collected to be drawn too (in the editor only).
    void CollectArrows(qelArray<arrow_t>& arrows) const;
    void CollectSourceRegions(qelArray<editorRegion_t>& regions) const;
    // The arrows a selected actor's world component draws to the links of
    // unselected actors that name it: to a link it is the source of, from a
    // link it is the target of. Region links name no actor.
    static void CollectArrowsToLinks(const qelActor& actor, qelArray<arrow_t>& arrows);
    static constexpr qelColor4b LINK_SOURCE_COLOR = {0, 255, 0, 255};
    static constexpr qelColor4b LINK_TARGET_COLOR = {0, 255, 255, 255};

    uint8 Flags() const { return m_flags; }
    float DelayTimer() const { return m_delayTimer; }
    qelGameObject* PendingInstigator() const { return m_pendingInstigator.Get(); }
    const qelArray<qelRef>& GroupMembers() const { return m_groupMembers; }

    // Properties, in registration order.
    uint32 m_triggerFlags = 0;
    int32 m_targetTID = 0;
    uint16 m_targetData = 0;
    uint16 m_effectLevel = 0;
    float m_userValue = 0.0f;
    uint8 m_flags = 0;
    uint8 m_triggerType = 0;
    int32 m_sourceTID = 0;
    uint32 m_nGroupID = 0;
    qelStr m_targetString;
    qelStr m_triggerText;
    int32 m_voiceID = -1;
    int32 m_requiredInventory = -1;

private:
    void BindRegionListeners(qelActor& actor);
    void BindSourceListeners(qelActor& source);
    void JoinGroup(qelActor& actor);
    bool MarkedInCurrentMap() const;
    void UseUp();
    void MarkOwner(bool set);
    bool MarkOtherLevel();
    bool StartDelay(qelGameObject* instigator);
    void WakeHiddenTargets();
    void FireGroupMembers(qelGameObject* instigator);
    void DeliverToTargets(qelGameObject* instigator);
    qelEventLinkComponent* MemberLink(const qelRef& member) const;

    // Listeners.
    void OnTrigger(void* instigator);
    void OnEnterRegion(void* worldComponent);
    void OnExitRegion(void* worldComponent);
    void OnRegionEvent(qelWorldComponent* world, const char* text);
    void OnSignalOn(void* source);
    void OnSignalOff(void* source);
    void OnPreDamage(void* damageInfo);
    void OnDeath(void* damageInfo);
    void OnPlatformStart(void* platform);
    void OnPlatformReturn(void* platform);
    void OnPlatformEvent(void* platform, bool start);
    void OnCollide(void* collider);
    void OnSignal(bool on);

    qelRef m_pendingInstigator;
    float m_delayTimer = 0.0f;
    qelArray<qelRef> m_groupMembers{64};
};
