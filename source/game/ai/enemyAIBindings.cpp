// The names the enemy AI answers to: the owner's events and the handlers of
// its mode tables, among them one animation chooser per medium and row.

#include "core/assert.h"
#include "framework/selectionList.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"

namespace {

// Connects the enemy AI to its owner's events, its world component and its mode state component,
// and supplies the animation choosers the modes ask by name. SetupCallbacks drives it all: it
// wires the target references, finds or adds the mode component, gives it a table, spawns it and
// then binds the handlers. The choosers are one template, instantiated for each medium and each
// group below and kept in a table built at compile time. A group's value indexes both ANIM_GROUPS
// and that table, so a new group needs a row at the same position and must stand before AG_COUNT.
enum animGroup_t : int32 {
    AG_IDLE,
    AG_MOVE,
    AG_MOVE_SLOW,
    AG_MOVE_TURN,
    AG_COMBAT,
    AG_LEAP,
    AG_DART,
    AG_PROJECTILE,
    AG_WEAPON,
    AG_EV_LEFT,
    AG_EV_RIGHT,
    AG_WOUNDED_LEFT_ARM,
    AG_WOUNDED_RIGHT_ARM,
    AG_COMBO,
    AG_COMBO_END,
    AG_FLEE,
    AG_COVER,
    AG_ALERT,
    AG_COUNT
};

// One row per animation group. The flags are a pointer to member, so the table can be constant
// while each chooser reads the flags of its own enemy.
struct animGroupInfo_t {
    // The last part of the handler name, put after the medium word and "Anim" by BindAnimChoosers.
    const char* ending;
    uint16 qelEnemyAIComponent::*flags;
    int32 base[3];  // ground, air, underwater
};

// Rows must keep the order of animGroup_t, since nothing but position ties them together. Groups
// may share flags and differ only in base: Move and MoveSlow read the same bits but start at 2010
// and 2000 on the ground.
constexpr animGroupInfo_t ANIM_GROUPS[AG_COUNT] = {
    {"Idle", &qelEnemyAIComponent::m_wIdleAnimFlags, {1, 10, 20}},
    {"Move", &qelEnemyAIComponent::m_wMoveAnimFlags, {2010, 2110, 2210}},
    {"MoveSlow", &qelEnemyAIComponent::m_wMoveAnimFlags, {2000, 2100, 2200}},
    {"MoveTurn", &qelEnemyAIComponent::m_wMoveAnimFlags, {3020, 3620, 3320}},
    {"Combat", &qelEnemyAIComponent::m_wCombatAnimFlags, {4000, 4010, 4020}},
    {"Leap", &qelEnemyAIComponent::m_wLeapAnimFlags, {4100, 4110, 4120}},
    {"Dart", &qelEnemyAIComponent::m_wDartAnimFlags, {4200, 4210, 4220}},
    {"Projectile", &qelEnemyAIComponent::m_wProjectileAnimFlags, {4300, 4310, 4320}},
    {"Weapon", &qelEnemyAIComponent::m_wWeaponAnimFlags, {4400, 4410, 4420}},
    {"EvLeft", &qelEnemyAIComponent::m_wEvadeAnimFlags, {8000, 8010, 8020}},
    {"EvRight", &qelEnemyAIComponent::m_wEvadeAnimFlags, {8100, 8110, 8120}},
    // The wounded arms choose by the weapon flags.
    {"WoundedLeftArm", &qelEnemyAIComponent::m_wWeaponAnimFlags, {9600, 9610, 9620}},
    {"WoundedRightArm", &qelEnemyAIComponent::m_wWeaponAnimFlags, {9630, 9640, 9650}},
    {"Combo", &qelEnemyAIComponent::m_wCombatAnimFlags, {4000, 4010, 4020}},
    {"ComboEnd", &qelEnemyAIComponent::m_wComboEndAnimFlags, {5000, 5010, 5020}},
    {"Flee", &qelEnemyAIComponent::m_wFleeAnimFlags, {2700, 2710, 2720}},
    {"Cover", &qelEnemyAIComponent::m_wTakeCoverAnimFlags, {300, 310, 320}},
    {"Alert", &qelEnemyAIComponent::m_wAlertAnimFlags, {200, 210, 220}},
};

// Same order as the base columns and the rows of chooserTable_t. A change of order here would bind
// names to the choosers of another medium.
constexpr const char* MEDIUM_WORDS[3] = {"Ground", "Air", "Underwater"};
// These bases lie within 4500 to 4554, the range the attack thinks treat as looping fire, ended by
// time instead of by the animation cycle.
constexpr int32 WEAPON_FALLBACK_BASE[3] = {4500, 4510, 4520};
// Tried in this order, and by both evade directions: left and right have bases of their own but
// share these two sets.
constexpr int32 EVADE_FALLBACK_BASES[2][3] = {{8200, 8210, 8220}, {8300, 8310, 8320}};
constexpr int32 COMBO_ENTRY_WEIGHT = 10;

}  // namespace

// Writes the chosen animation id through animID, which must point to an int32. BEHAVIOR indexes
// the base columns directly, so the three medium constants have to be 0, 1 and 2 in that order.
// The group is known at compile time, so each instance holds only its own branch.
template <int32 BEHAVIOR, int32 GROUP>
void qelEnemyAIComponent::AnimChooser(void* animID) {
    const animGroupInfo_t& group = ANIM_GROUPS[GROUP];
    const uint16 flags = this->*group.flags;
    int32 id = -1;
    // A combo draws afresh from the combat, leap and weapon animations each time it is asked,
    // which is what varies the swings. Dart and projectile take no part.
    if constexpr (GROUP == AG_COMBO) {
        qelSelectionList<int32> attacks;
        const int32 medium = BEHAVIOR;
        if (HasMediumAnimFlag(m_wCombatAnimFlags)) {
            attacks.AddItem(PickAnim(m_wCombatAnimFlags, ANIM_GROUPS[AG_COMBAT].base[medium]), COMBO_ENTRY_WEIGHT);
        }
        if (HasMediumAnimFlag(m_wLeapAnimFlags)) {
            attacks.AddItem(PickAnim(m_wLeapAnimFlags, ANIM_GROUPS[AG_LEAP].base[medium]), COMBO_ENTRY_WEIGHT);
        }
        // Weapons enter twice, with the plain and the looping base. When combat, leap and weapon
        // are all there, two of the four equal entries are weapon fire.
        if (HasMediumAnimFlag(m_wWeaponAnimFlags)) {
            attacks.AddItem(PickAnim(m_wWeaponAnimFlags, ANIM_GROUPS[AG_WEAPON].base[medium]), COMBO_ENTRY_WEIGHT);
            attacks.AddItem(PickAnim(m_wWeaponAnimFlags, WEAPON_FALLBACK_BASE[medium]), COMBO_ENTRY_WEIGHT);
        }
        // An empty list gives 0 here, while the other groups pass on the -1 of PickAnim.
        id = attacks.Count() > 0 ? attacks.Select(false) : 0;
    } else {
        id = PickAnim(flags, group.base[BEHAVIOR]);
        // The looping set is only a fallback here: it is asked when the plain weapon set gave -1.
        if constexpr (GROUP == AG_WEAPON) {
            if (id == -1) id = PickAnim(flags, WEAPON_FALLBACK_BASE[BEHAVIOR]);
        }
        if constexpr (GROUP == AG_EV_LEFT || GROUP == AG_EV_RIGHT) {
            // The test inside the loop keeps the first id found, so the second set is asked only
            // when both the direction's own set and the first one gave -1.
            for (const int32* bases : EVADE_FALLBACK_BASES) {
                if (id == -1) id = PickAnim(flags, bases[BEHAVIOR]);
            }
        }
    }
    *static_cast<int32*>(animID) = id;
}

namespace {

using chooser_t = void (qelEnemyAIComponent::*)(void*);

// Template arguments must be constants, so a plain loop could not name the instances. The fold
// writes out[0], out[1] and so on, one assignment per group in the sequence.
template <int32 BEHAVIOR, int32... GROUPS>
constexpr void FillChoosers(chooser_t* out, std::integer_sequence<int32, GROUPS...>) {
    ((out[GROUPS] = &qelEnemyAIComponent::AnimChooser<BEHAVIOR, GROUPS>), ...);
}

// Holds 3 * 18 = 54 member pointers. The constexpr constructor lets the whole table be a constant,
// and a new group is picked up through AG_COUNT.
struct chooserTable_t {
    // First index the medium, second the animation group.
    chooser_t handlers[3][AG_COUNT];
    constexpr chooserTable_t() : handlers() {
        FillChoosers<EAIB_NORMAL>(handlers[0], std::make_integer_sequence<int32, AG_COUNT>());
        FillChoosers<EAIB_AIR>(handlers[1], std::make_integer_sequence<int32, AG_COUNT>());
        FillChoosers<EAIB_UNDERWATER>(handlers[2], std::make_integer_sequence<int32, AG_COUNT>());
    }
};

}  // namespace

// Order matters: the target references are set before the early returns, so they are in place even
// for a stale owner or in the editor, while events and modes are bound only for an enemy that
// takes part in play.
void qelEnemyAIComponent::SetupCallbacks() {
    qelActor* owner = Owner();
    if (!owner) return;
    // The infos point at the references themselves, not at the objects, so a later change of
    // target is seen without wiring them again.
    m_targetInfo.cSight.m_ppTarget = &owner->target;
    m_targetInfo.cPath.m_ppTarget = &m_pPathTarget;
    if (owner->IsStale() || InEditorState()) return;
    // An event-spawned owner that is already dead is removed before anything is bound to it.
    if ((owner->Flags & AF_EVENTSPAWNED) && (owner->Flags & AF_DEAD)) {
        owner->Remove();
        return;
    }
    owner->m_events.Add(qelMakeDelegate("OnPostBeginLevel", this, &qelEnemyAIComponent::OnPostBeginLevel));
    owner->m_events.Add(qelMakeDelegate("OnDamage", this, &qelEnemyAIComponent::OnDamage));
    owner->m_events.Add(qelMakeDelegate("OnPreDamage", this, &qelEnemyAIComponent::OnPreDamage));
    owner->m_events.Add(qelMakeDelegate("OnDeath", this, &qelEnemyAIComponent::OnDeath));
    owner->m_events.Add(qelMakeDelegate("OnTrigger", this, &qelEnemyAIComponent::OnTrigger));
    owner->m_events.Add(qelMakeDelegate("OnBored", this, &qelEnemyAIComponent::OnBored));
    owner->m_events.Add(qelMakeDelegate("OnParticleImpact", this, &qelEnemyAIComponent::OnParticleImpact));
    owner->m_events.Add(qelMakeDelegate("OnDamagedTarget", this, &qelEnemyAIComponent::OnDamagedTarget));
    if (qelWorldComponent* world = World()) {
        world->m_delegates.Add(qelMakeDelegate("OnWaterDive", this, &qelEnemyAIComponent::OnWaterDive));
        world->m_delegates.Add(qelMakeDelegate("OnWaterExit", this, &qelEnemyAIComponent::OnWaterExit));
    }

    qelComponent* found = owner->FindComponent(&qelModeStateComponent::s_runtimeClass);
    // An owner that already has a mode component keeps it, so a second one is not added.
    if (!found) found = owner->AddComponent(&qelModeStateComponent::s_runtimeClass);
    qelModeStateComponent* modes = static_cast<qelModeStateComponent*>(found);
    if (!modes) return;
    // The component gets the table of the normal medium whichever medium the enemy starts in, and
    // it gets it before Spawn.
    modes->SetModeTable(EnemyAIModeTable(EAIB_NORMAL), ENEMYAI_MODE_COUNT);
    modes->Spawn();
    BindModeHandlers(modes->m_delegates);

    // One hovering medium is enough, since the enemy may change medium later while this binding is
    // made only here.
    const bool hover = m_eBehaviorTypes[0] == EAIA_HOVER || m_eBehaviorTypes[1] == EAIA_HOVER ||
                       m_eBehaviorTypes[2] == EAIA_HOVER;
    // Collisions matter only to enemies that charge or hurt by touch; OnCollide would return early
    // for others. The world component flag and the event go together, as the flag asks for the
    // callback and the event receives it.
    if ((hover || m_fAutoDamageAmount > 0.0f) && World()) {
        World()->m_flags |= WCF_INVOKE_COLLIDE_CALLBACK;
        owner->m_events.Add(qelMakeDelegate("OnCollide", this, &qelEnemyAIComponent::OnCollide));
    }
    if (m_dwCommonFlags & EAICF_TOUCH_TRIGGERED) {
        owner->m_events.Add(qelMakeDelegate("OnTouch", this, &qelEnemyAIComponent::OnTouch));
    }
    // This comes last because the handler may rely on the bindings and modes set up above.
    if (owner->Flags & AF_SPAWNEDINPLAY) OnPostBeginLevel();
}

// Without a game loop this is false, so setup then goes on as in play.
bool qelEnemyAIComponent::InEditorState() { return qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR; }

// The strings are the keys the modes are looked up by, so renaming a method is harmless but
// changing a string cuts the mode off from its handler.
void qelEnemyAIComponent::BindModeHandlers(qelDelegateMap& modes) {
    modes.Add(qelMakeDelegate("MODE_SetupDeath", this, &qelEnemyAIComponent::MODE_SetupDeath));
    modes.Add(qelMakeDelegate("MODE_SetupNuke", this, &qelEnemyAIComponent::MODE_SetupNuke));
    modes.Add(qelMakeDelegate("MODE_DeathThink", this, &qelEnemyAIComponent::MODE_DeathThink));
    modes.Add(qelMakeDelegate("MODE_DeathAnim", this, &qelEnemyAIComponent::MODE_DeathAnim));
    modes.Add(qelMakeDelegate("MODE_DeathHeadBlownOffAnim", this, &qelEnemyAIComponent::MODE_DeathHeadBlownOffAnim));
    modes.Add(
        qelMakeDelegate("MODE_DeathLeftArmBlownOffAnim", this, &qelEnemyAIComponent::MODE_DeathLeftArmBlownOffAnim));
    modes.Add(
        qelMakeDelegate("MODE_DeathRightArmBlownOffAnim", this, &qelEnemyAIComponent::MODE_DeathRightArmBlownOffAnim));
    modes.Add(qelMakeDelegate("MODE_DeathBodyHoleAnim", this, &qelEnemyAIComponent::MODE_DeathBodyHoleAnim));
    modes.Add(qelMakeDelegate("MODE_ExtremeDeathAnim", this, &qelEnemyAIComponent::MODE_ExtremeDeathAnim));
    modes.Add(qelMakeDelegate("MODE_DeathPFMAnim", this, &qelEnemyAIComponent::MODE_DeathPFMAnim));
    modes.Add(qelMakeDelegate("MODE_SetupStart", this, &qelEnemyAIComponent::MODE_SetupStart));
    modes.Add(qelMakeDelegate("MODE_StartThink", this, &qelEnemyAIComponent::MODE_StartThink));
    modes.Add(qelMakeDelegate("MODE_StartAnim", this, &qelEnemyAIComponent::MODE_StartAnim));
    modes.Add(qelMakeDelegate("MODE_Movement", this, &qelEnemyAIComponent::MODE_Movement));
    modes.Add(qelMakeDelegate("MODE_SetupAttack", this, &qelEnemyAIComponent::MODE_SetupAttack));
    modes.Add(qelMakeDelegate("MODE_AttackThink", this, &qelEnemyAIComponent::MODE_AttackThink));
    modes.Add(qelMakeDelegate("MODE_Evade", this, &qelEnemyAIComponent::MODE_Evade));
    modes.Add(qelMakeDelegate("MODE_Wounded", this, &qelEnemyAIComponent::MODE_Wounded));
    modes.Add(qelMakeDelegate("MODE_SetupFallDown", this, &qelEnemyAIComponent::MODE_SetupFallDown));
    modes.Add(qelMakeDelegate("MODE_FallDown", this, &qelEnemyAIComponent::MODE_FallDown));
    // Getting up shares the handler of dropping an object, as both just wait for the animation to
    // end and go idle. A change to MODE_DropObject therefore changes getting up too.
    modes.Add(qelMakeDelegate("MODE_GetUp", this, &qelEnemyAIComponent::MODE_DropObject));
    modes.Add(qelMakeDelegate("MODE_SetupWaitForTrigger", this, &qelEnemyAIComponent::MODE_SetupWaitForTrigger));
    modes.Add(qelMakeDelegate("MODE_WaitForTriggerThink", this, &qelEnemyAIComponent::MODE_WaitForTriggerThink));
    // Waiting for a trigger uses the start animation handler under a second name.
    modes.Add(qelMakeDelegate("MODE_WaitForTriggerAnim", this, &qelEnemyAIComponent::MODE_StartAnim));
    modes.Add(qelMakeDelegate("MODE_AlertThink", this, &qelEnemyAIComponent::MODE_AlertThink));
    modes.Add(qelMakeDelegate("MODE_SetupCloak", this, &qelEnemyAIComponent::MODE_SetupCloak));
    modes.Add(qelMakeDelegate("MODE_Cloak", this, &qelEnemyAIComponent::MODE_Cloak));
    modes.Add(qelMakeDelegate("MODE_PickupThrow", this, &qelEnemyAIComponent::MODE_PickupThrow));
    modes.Add(qelMakeDelegate("MODE_DropObject", this, &qelEnemyAIComponent::MODE_DropObject));
    modes.Add(qelMakeDelegate("MODE_TeleportChase", this, &qelEnemyAIComponent::MODE_TeleportChase));
    modes.Add(qelMakeDelegate("MODE_TeleportIn", this, &qelEnemyAIComponent::MODE_TeleportIn));
    modes.Add(qelMakeDelegate("MODE_TeleportOut", this, &qelEnemyAIComponent::MODE_TeleportOut));
    modes.Add(qelMakeDelegate("MODE_SetupReactionBore", this, &qelEnemyAIComponent::MODE_SetupReactionBore));
    modes.Add(qelMakeDelegate("MODE_ReactionBore", this, &qelEnemyAIComponent::MODE_ReactionBore));
    modes.Add(qelMakeDelegate("MODE_SetupReactionShock", this, &qelEnemyAIComponent::MODE_SetupReactionShock));
    modes.Add(qelMakeDelegate("MODE_ReactionShock", this, &qelEnemyAIComponent::MODE_ReactionShock));
    modes.Add(qelMakeDelegate("MODE_SetupReactionBlinded", this, &qelEnemyAIComponent::MODE_SetupReactionBlinded));
    modes.Add(qelMakeDelegate("MODE_ReactionBlinded", this, &qelEnemyAIComponent::MODE_ReactionBlinded));
    modes.Add(qelMakeDelegate("MODE_GroundToAir", this, &qelEnemyAIComponent::MODE_GroundToAir));
    // Changes of medium are handled by where they lead: entering the air shares one handler, and
    // so do entering water and reaching the ground, whichever medium was left.
    modes.Add(qelMakeDelegate("MODE_UnderwaterToAir", this, &qelEnemyAIComponent::MODE_GroundToAir));
    modes.Add(qelMakeDelegate("MODE_GroundToUnderwater", this, &qelEnemyAIComponent::MODE_GroundToUnderwater));
    modes.Add(qelMakeDelegate("MODE_AirToUnderwater", this, &qelEnemyAIComponent::MODE_GroundToUnderwater));
    modes.Add(qelMakeDelegate("MODE_AirToGround", this, &qelEnemyAIComponent::MODE_AirToGround));
    modes.Add(qelMakeDelegate("MODE_UnderwaterToGround", this, &qelEnemyAIComponent::MODE_AirToGround));
    modes.Add(qelMakeDelegate("MODE_SetupCombo", this, &qelEnemyAIComponent::MODE_SetupCombo));
    modes.Add(qelMakeDelegate("MODE_ComboThink", this, &qelEnemyAIComponent::MODE_ComboThink));
    modes.Add(qelMakeDelegate("MODE_ComboEndThink", this, &qelEnemyAIComponent::MODE_ComboEndThink));
    modes.Add(qelMakeDelegate("MODE_CoverThink", this, &qelEnemyAIComponent::MODE_CoverThink));
    BindAnimChoosers(modes);
}

// Adds the 54 chooser names to the same map as the mode handlers.
void qelEnemyAIComponent::BindAnimChoosers(qelDelegateMap& modes) {
    static constexpr chooserTable_t CHOOSERS;
    for (int32 medium = 0; medium < 3; medium++) {
        for (int32 group = 0; group < AG_COUNT; group++) {
            // Medium 1 with the EvLeft group gives "MODE_AirAnimEvLeft". The pieces come from the
            // two tables, so editing a word there renames a whole set of handlers.
            const qelStr name = qelStr::Format("MODE_%sAnim%s", MEDIUM_WORDS[medium], ANIM_GROUPS[group].ending);
            modes.Add(qelMakeDelegate(name.c_str(), this, CHOOSERS.handlers[medium][group]));
        }
    }
}
