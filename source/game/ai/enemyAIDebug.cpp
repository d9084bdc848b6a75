// The enemy AI's developer view: the selection and its page, the two
// commands, the component's debug drawing and its release.

#include "game/ai/enemyAIDebug.h"

#include <cmath>

#include "core/cmd.h"
#include "core/statsOverlay.h"
#include "system/system.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "math/mathlib.h"
#include "renderer/debugDraw.h"
#include "renderer/debugText.h"
#include "renderer/renderView.h"
#include "rhi/rhi.h"

namespace {

// Picks one enemy during play and shows its AI state, and draws the ranges of enemies selected in
// the editor. Cmd_DebugAI traces along the pawn's forward vector and keeps the enemy it hits in
// s_selection. DrawSelected then calls DrawDebug on that enemy's AI component, which branches to
// the editor shapes or to the text page with its lines. The page functions write through
// PageWriter, and both text and shapes end in g_pAIDebugDraw. The selection and s_page outlive a
// single draw, so a component being released has to clear the selection if it points to its owner.
constexpr float PICK_REACH = 1e30f;
constexpr uint32 PICK_CLIP_FLAGS = CF_POLYCOLLISION | CF_COLLIDEJOINTS;
constexpr float MARKER_HEIGHT = 100.0f;
constexpr float YAW_LINE_LENGTH = 200.0f;
constexpr int32 CIRCLE_SEGMENTS = 32;
constexpr float LABEL_SCALE = 1.0f;
// Appended by PageWriter::Value to member names only; the flag labels are passed on without it.
constexpr const char* LABEL_GAP = "          ";

constexpr qelColor4b MAGENTA{255, 0, 255, 255};
constexpr qelColor4b GREEN{0, 255, 0, 255};
constexpr qelColor4b CYAN{0, 255, 255, 255};
constexpr qelColor4b YELLOW{255, 255, 0, 255};
constexpr qelColor4b RED{255, 0, 0, 255};
constexpr qelColor4b BLUE{0, 0, 255, 255};
constexpr qelColor4b WHITE{255, 255, 255, 255};

// Indexed by the action value, so the order is fixed by those values. ActionName passes the count
// 7 by hand, and a new name stays unreachable until that count grows too.
constexpr const char* ACTION_NAMES[] = {"Patrol", "Attack", "Snipe", "Fish", "Puffer Fish", "Mean Fish", "Insect"};
constexpr const char* MEDIUM_NAMES[] = {"Normal", "Air", "Underwater"};
constexpr const char* TARGET_NAMES[] = {"Attacker", "Flee", "Leader", "Leash", "Path", "Object", "Death", "Cover"};

// One label for each bit, lowest bit first. WritePage0 walks exactly 21 bits here and 17 in the
// next table, so a label added or removed means changing its loop bound as well.
constexpr const char* COMMON_FLAG_LABELS[] = {
    "Leader:", "Follower:", "Pass on leadership:", "Free followers:", "Use leash:", "Respawn:", "Teleport:",
    "Can be blinded:", "Can be shocked:", "Can be tranqualized:", "Can be bored:", "Link triggered:", "Invisible:",
    "Can be bore tracked:", "Face start on leash:", "Restrict vision:", "Vanish on death:", "Feign death:",
    "Hurt by sunfire:", "No flinching:", "Can cloak:"};
constexpr const char* SPAWN_FLAG_LABELS[] = {
    "Climb up:", "Drop off:", "Enter water:", "Exit water:", "Enter lava:", "Exit lava:", "Pickup on ground:",
    "Pickup on air:", "Pickup on water:", "Enter restricted:", "Exit restricted:", "Enter swamp:", "Exit swamp:",
    "Enter crouch:", "Exit crouch:", "Attack landed:", "Stun locked:"};

// The renderer's debug shapes and the statistics lines.
class qelAIDebugDrawRenderer final : public qelAIDebugDraw {
public:
    void Line(const qelVec3& start, const qelVec3& end, float width, const qelColor4b& color) override {
        // The width is renderer state rather than an argument of the line, so it is set before the
        // draw and put back to 1.0 afterwards; otherwise later debug lines, such as those of
        // Circle, would inherit it. Without a state object the line is still drawn, at whatever
        // width is current.
        if (qelRHI::cState) qelRHI::cState->SetLineWidth(width);
        Draw_DebugLine(start, end, color);
        if (qelRHI::cState) qelRHI::cState->SetLineWidth(1.0f);
    }
    void Circle(const qelVec3& center, float radius, const qelColor4b& color) override {
        qelVec3 previous = center + qelVec3(radius, 0.0f, 0.0f);
        // The loop starts at 1 because the first point, at angle 0, is already in previous. Each
        // step turns 360 / 32 = 11.25 degrees, so i = 8 lies on the +y side and i = 32 comes back
        // to the start and closes the circle.
        for (int32 i = 1; i <= CIRCLE_SEGMENTS; i++) {
            const float angle = qelMath::TWO_PI * static_cast<float>(i) / CIRCLE_SEGMENTS;
            const qelVec3 next = center + qelVec3(std::cos(angle) * radius, std::sin(angle) * radius, 0.0f);
            Draw_DebugLine(previous, next, color);
            previous = next;
        }
    }
    void Label(const qelVec3& position, const char* text, const qelColor4b& color) override {
        // The text is passed as an argument of "%s" and not as the format, so a percent sign in it
        // is printed as it stands.
        Draw_DebugText3D(qelMatrix(), LABEL_SCALE, position, color, "%s", text);
    }
    void Text(const char* title, const char* value) override { Draw_DebugText(title, "%s", value); }
    void Skip() override { g_pStatsOverlay->Skip(); }
};

qelAIDebugDrawRenderer s_rendererDraw;

qelRef s_selection;
// Stays within 0..PAGE_COUNT - 1, since Cmd_DebugAINextPage is its only writer and wraps it.
// Picking another enemy keeps the page.
uint8 s_page = 0;

// Also tests that the local game exists, so a caller may use qelGame::cLocal without a check of
// its own once this has returned true.
bool InLoop(uint8 loop) { return qelGame::cLocal && qelGame::cLocal->GameState() == loop; }

// Guards the name tables against values outside them: with a count of 7, the indexes -1 and 7 both
// give empty text instead of a read past the table.
const char* NameOf(const char* const* names, int32 count, int32 index) {
    return index >= 0 && index < count ? names[index] : "";
}

// The overlay's lines of one page.
class PageWriter {
public:
    // Keeps only a reference, so the draw target must outlive the writer. DrawSelectedDebug
    // creates a writer for each draw and drops it at the end.
    explicit PageWriter(qelAIDebugDraw& draw) : m_draw(draw) {}
    void Flag(const char* label, bool set) { m_draw.Text(label, set ? "true" : "false"); }
    void Value(const char* member, const qelStr& value) {
        // The label needs a named string because Text takes a bare pointer, which has to stay
        // valid until that call returns.
        const qelStr label(qelStr::Format("%s%s", member, LABEL_GAP));
        m_draw.Text(label.c_str(), value.c_str());
    }
    // Takes int64 so that signed and unsigned 32-bit fields both fit, then prints the low 32 bits
    // as signed: 4294967295 appears as -1.
    void Int(const char* member, int64 value) { Value(member, qelStr::Format("%i", static_cast<int32>(value))); }
    void Float(const char* member, float value) { Value(member, qelStr::Format("%f", value)); }
    void Name(const char* member, const char* name) { Value(member, name); }
    void Blank() { m_draw.Skip(); }

private:
    qelAIDebugDraw& m_draw;
};

void WritePage0(PageWriter& out, const qelEnemyAIComponent& ai) {
    // Each bit is shifted down and masked to one true or false line. With flags of 5, binary 101,
    // "Leader:" and "Pass on leadership:" read true and "Follower:" reads false.
    for (int32 bit = 0; bit < 21; bit++) out.Flag(COMMON_FLAG_LABELS[bit], (ai.m_dwCommonFlags >> bit) & 1u);
    out.Blank();
    for (int32 bit = 0; bit < 17; bit++) out.Flag(SPAWN_FLAG_LABELS[bit], (ai.m_dwSpawnFlags >> bit) & 1u);
    out.Blank();
    out.Int("m_dwStartAnim", ai.m_dwStartAnim);
    out.Int("m_dwDeathFlag1Pickups", ai.m_dwDeathFlag1Pickups);
    out.Int("m_dwDeathFlag2Pickups", ai.m_dwDeathFlag2Pickups);
    out.Float("m_fLeashRadius", ai.m_fLeashRadius);
    out.Int("m_spawnAggression", ai.m_spawnAggression);
    out.Int("m_tranqHealth", ai.m_tranqHealth);
    out.Int("m_wStartSound", ai.m_wStartSound);
    out.Int("m_wPainSound", ai.m_wPainSound);
    out.Blank();
}

void WritePage1(PageWriter& out, const qelEnemyAIComponent& ai) {
    out.Float("m_fAttackCombatRadius", ai.m_fAttackCombatRadius);
    out.Float("m_fAttackLeapRadius", ai.m_fAttackLeapRadius);
    out.Float("m_fAttackDartRadius", ai.m_fAttackDartRadius);
    out.Float("m_fAttackProjectileRadius", ai.m_fAttackProjectileRadius);
    out.Float("m_fAttackWeaponRadius", ai.m_fAttackWeaponRadius);
    out.Name("m_groundBehavior", qelEnemyAIDebug::ActionName(ai.m_groundBehavior));
    out.Name("m_airBehavior", qelEnemyAIDebug::ActionName(ai.m_airBehavior));
    out.Name("m_underwaterBehavior", qelEnemyAIDebug::ActionName(ai.m_underwaterBehavior));
    // Brace initialisation rejects narrowing, so only members whose type fits int32 can be listed
    // here. An unsigned 32-bit member has to go to out.Int directly, as the ones on page 0 can.
    const struct {
        const char* name;
        int32 value;
    } values[] = {
        {"m_extremeDeathModel", ai.m_extremeDeathModel},
        {"m_explodeDeathModel", ai.m_explodeDeathModel},
        {"m_headBlownOffDeathModel", ai.m_headBlownOffDeathModel},
        {"m_leftArmBlownOffDeathModel", ai.m_leftArmBlownOffDeathModel},
        {"m_rightArmBlownOffDeathModel", ai.m_rightArmBlownOffDeathModel},
        {"m_bodyHoleDeathModel", ai.m_bodyHoleDeathModel},
        {"m_extremeDeathAnim", ai.m_extremeDeathAnim},
        {"m_explodeDeathAnim", ai.m_explodeDeathAnim},
        {"m_headBlownOffDeathAnim", ai.m_headBlownOffDeathAnim},
        {"m_leftArmBlownOffDeathAnim", ai.m_leftArmBlownOffDeathAnim},
        {"m_rightArmBlownOffDeathAnim", ai.m_rightArmBlownOffDeathAnim},
        {"m_bodyHoleDeathAnim", ai.m_bodyHoleDeathAnim},
        {"m_wIdleAnimFlags", ai.m_wIdleAnimFlags},
        {"m_wMoveAnimFlags", ai.m_wMoveAnimFlags},
        {"m_wPatroleAnimFlags", ai.m_wPatroleAnimFlags},
        {"m_wEvadeAnimFlags", ai.m_wEvadeAnimFlags},
        {"m_wCombatAnimFlags", ai.m_wCombatAnimFlags},
        {"m_wLeapAnimFlags", ai.m_wLeapAnimFlags},
        {"m_wDartAnimFlags", ai.m_wDartAnimFlags},
        {"m_wProjectileAnimFlags", ai.m_wProjectileAnimFlags},
        {"m_wWeaponAnimFlags", ai.m_wWeaponAnimFlags},
        {"m_wComboEndAnimFlags", ai.m_wComboEndAnimFlags},
        {"m_wNormalDeathAnimFlags", ai.m_wNormalDeathAnimFlags},
        {"m_wMovingDeathAnimFlags", ai.m_wMovingDeathAnimFlags},
        {"m_wViolentDeathAnimFlags", ai.m_wViolentDeathAnimFlags},
        {"m_wExplosiveDeathAnimFlags", ai.m_wExplosiveDeathAnimFlags},
        {"m_wAlertAnimFlags", ai.m_wAlertAnimFlags},
        {"m_wTakeCoverAnimFlags", ai.m_wTakeCoverAnimFlags},
        {"m_wLeftArmWoundAnimFlags", ai.m_wLeftArmWoundAnimFlags},
        {"m_wRightArmWoundAnimFlags", ai.m_wRightArmWoundAnimFlags},
        {"m_wFleeAnimFlags", ai.m_wFleeAnimFlags},
    };
    for (const auto& v : values) out.Int(v.name, v.value);
    out.Blank();
}

void WritePage2(PageWriter& out, const qelEnemyAIComponent& ai) {
    out.Float("m_fPathHeight", ai.m_fPathHeight);
    out.Float("m_fPathYaw", ai.m_fPathYaw);
    out.Name("m_eAction", qelEnemyAIDebug::ActionName(ai.m_eAction));
    const struct {
        const char* name;
        float value;
    } timers[] = {
        {"m_fAlertTime", ai.m_fAlertTime},
        {"m_fMiscTime", ai.m_fMiscTime},
        {"m_fDelayedBehaviorTime", ai.m_fDelayedBehaviorTime},
        {"m_fProjectileTime", ai.m_fProjectileTime},
        {"m_fThinkDelayTime", ai.m_fThinkDelayTime},
        {"m_fCloakTime", ai.m_fCloakTime},
        {"m_fCloakOffTime", ai.m_fCloakOffTime},
        {"m_fTeleportTime", ai.m_fTeleportTime},
        {"m_fTargetOverrideTime", ai.m_fTargetOverrideTime},
        {"m_fOnFireTime", ai.m_fOnFireTime},
    };
    for (const auto& t : timers) out.Float(t.name, t.value);
    out.Int("m_pathTID", ai.m_pathTID);
    out.Int("m_aggression", ai.m_aggression);
    // This value names a medium, not an action, so it uses the other table. The three lines after
    // it show the action stored for each medium.
    out.Name("m_eBehavior", NameOf(MEDIUM_NAMES, 3, ai.m_eBehavior));
    out.Name("m_eBehaviorTypes[EAIB_NORMAL]", qelEnemyAIDebug::ActionName(ai.m_eBehaviorTypes[EAIB_NORMAL]));
    out.Name("m_eBehaviorTypes[EAIB_AIR]", qelEnemyAIDebug::ActionName(ai.m_eBehaviorTypes[EAIB_AIR]));
    out.Name("m_eBehaviorTypes[EAIB_UNDERWATER]", qelEnemyAIDebug::ActionName(ai.m_eBehaviorTypes[EAIB_UNDERWATER]));
    out.Blank();
}

void WritePage3(PageWriter& out, const qelEnemyAIComponent& ai) {
    const qelAITargetInfo& sight = ai.m_targetInfo.cSight;
    const qelAITargetInfo& path = ai.m_targetInfo.cPath;
    out.Name("m_targetInfo.cSight.m_eType", NameOf(TARGET_NAMES, 8, sight.m_eType));
    out.Float("m_targetInfo.cSight.m_fDist", sight.m_fDist);
    out.Float("m_targetInfo.cSight.m_fDeltaAngle", sight.m_fDeltaAngle);
    out.Blank();
    out.Name("m_targetInfo.cPath.m_eType", NameOf(TARGET_NAMES, 8, path.m_eType));
    out.Float("m_targetInfo.cPath.m_fDist", path.m_fDist);
    out.Float("m_targetInfo.cPath.m_fDeltaAngle", path.m_fDeltaAngle);
    out.Blank();
    out.Float("m_pOwner->Health()", ai.Owner() ? ai.Owner()->Health : 0.0f);
}

qelCommand s_debugAICommand("debugai", qelEnemyAIDebug::Cmd_DebugAI);
qelCommand s_debugAINextPageCommand("debugainextpage", qelEnemyAIDebug::Cmd_DebugAINextPage);

}  // namespace

// Must stay a valid pointer or null; DrawDebug tests it first, so null turns off both the editor
// and the play drawing.
qelAIDebugDraw* g_pAIDebugDraw = &s_rendererDraw;

// ---------------------------------------------------------------------------
// The selection and the commands

namespace qelEnemyAIDebug {

// The unchecked cast holds because s_selection is only ever assigned from a qelActor pointer, in
// Select and Cmd_DebugAI. An empty selection comes out as null.
qelActor* Selection() { return static_cast<qelActor*>(s_selection.Get()); }
int32 Page() { return s_page; }
void Select(qelActor* actor) { s_selection = actor; }

const char* ActionName(int32 action) { return NameOf(ACTION_NAMES, 7, action); }

// Outside a level, or without a local player and pawn, the command returns early and keeps the old
// selection. Past those checks the old one is dropped before the trace, so aiming at nothing works
// as a deselect.
void Cmd_DebugAI() {
    if (!InLoop(GS_LEVEL)) return;
    qelPlayer* player = qelGame::cLocal->GetLocalPlayer(0);
    qelActor* pawn = qelGame::cLocal->GetLocalPuppet(0);
    if (!player || !pawn) return;
    s_selection.Release();
    const auto* world = static_cast<const qelWorldComponent*>(pawn->m_pWorldComponent);
    // The ray starts at the player's view origin when there is a view, otherwise at the pawn's
    // origin. Its direction is the pawn's forward vector in both cases.
    const qelVec3 start = player->m_pView ? player->m_pView->m_origin : pawn->vOrigin;
    const qelVec3 end = start + pawn->GetForwardVector() * PICK_REACH;
    qelCModelTrace trace;
    qelClipInfo clip;
    trace.Trace(clip, world ? world->Region() : nullptr, start, end, PICK_CLIP_FLAGS, pawn, 0.0f);
    qelActor* owner = clip.pContactCollider ? clip.pContactCollider->GetOwner() : nullptr;
    // Whatever the ray hits must have an owner with an enemy AI component. A wall or another kind
    // of actor leaves the selection empty, and DrawSelected can rely on finding the component
    // later.
    if (owner && owner->FindComponent(&qelEnemyAIComponent::s_runtimeClass)) s_selection = owner;
    if (Selection()) {
        g_pSystem->DPrintf("debugai: actor type %i selected\n", Selection()->Type);
    } else {
        g_pSystem->DPrintf("debugai: no enemy under the aim\n");
    }
}

void Cmd_DebugAINextPage() {
    if (!InLoop(GS_LEVEL)) return;
    // Wraps with the modulo: page 3 gives (3 + 1) % 4 = 0. No enemy needs to be selected for the
    // page to turn.
    s_page = static_cast<uint8>((s_page + 1) % PAGE_COUNT);
}

void DrawSelected(void* drawContext) {
    qelActor* selected = Selection();
    // A stale actor is skipped but not deselected here; clearing the selection is left to the
    // commands and to the component's Release.
    if (!selected || selected->IsStale()) return;
    if (qelComponent* ai = selected->FindComponent(&qelEnemyAIComponent::s_runtimeClass)) ai->DrawDebug(drawContext);
}

}  // namespace qelEnemyAIDebug

// ---------------------------------------------------------------------------
// The component's part

void qelEnemyAIComponent::Release() {
    m_pathFinder.m_pathState.pPathActor.Release();
    // Compares with this component's own owner first, so that releasing one enemy does not clear
    // the selection of another.
    if (qelActor* owner = Owner(); owner && qelEnemyAIDebug::Selection() == owner) qelEnemyAIDebug::Select(nullptr);
}

void qelEnemyAIComponent::DrawDebug(void* drawContext) {
    qelActor* owner = Owner();
    if (!owner || !g_pAIDebugDraw) return;
    // The editor branch returns whether or not the owner is selected there, so the "debugai"
    // selection plays no part in the editor.
    if (InLoop(GAMESTATE_EDITOR)) {
        if (owner->Flags & AF_EDITORSELECTED) DrawEditorDebug();
        return;
    }
    // DrawDebug may be called on an enemy other than the picked one; this test keeps the overlay
    // to a single enemy, whose page would otherwise be mixed with others.
    if (qelEnemyAIDebug::Selection() != owner) return;
    DrawSelectedDebug();
}

void qelEnemyAIComponent::DrawEditorDebug() {
    // Used without a null check, as is the owner below: DrawDebug has tested both, so this method
    // and DrawSelectedDebug must be reached through it.
    qelAIDebugDraw& draw = *g_pAIDebugDraw;
    qelActor* owner = Owner();
    const qelVec3& origin = owner->vOrigin;
    // A negative ID means that no path is set, while 0 is searched for like any other ID.
    if (m_pathTID >= 0) {
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
            // The kind test must come first, because TID is read through a cast to qelActor. The
            // search does not stop at a match, so several actors sharing the ID each get a line
            // and a label.
            if (!object->IsKindOf(qelActor::s_runtimeClass) || static_cast<qelActor*>(object)->TID != m_pathTID) continue;
            draw.Line(origin, object->vOrigin, 16.0f, GREEN);
            draw.Label((origin + object->vOrigin) * 0.5f, "Path", CYAN);
        }
    }
    const struct {
        const char* label;
        float radius;
        qelColor4b color;
    } radii[] = {
        {"Leash", m_fLeashRadius, {128, 255, 128, 255}},
        {"Combat", m_fAttackCombatRadius, {255, 0, 0, 255}},
        {"Leap", m_fAttackLeapRadius, {255, 255, 0, 255}},
        {"Dart", m_fAttackDartRadius, {255, 0, 255, 255}},
        {"Projectile", m_fAttackProjectileRadius, {0, 255, 255, 255}},
        {"Weapon", m_fAttackWeaponRadius, {255, 255, 255, 255}},
    };
    for (const auto& r : radii) {
        // The label stands as high above the origin as the radius is long, which keeps the names
        // apart: radii of 300 and 500 put their labels 300 and 500 units up. Equal radii place
        // theirs on the same spot.
        draw.Label(origin + qelVec3(0.0f, 0.0f, r.radius), r.label, r.color);
        draw.Circle(origin, r.radius, r.color);
    }
}

void qelEnemyAIComponent::DrawSelectedDebug() {
    qelAIDebugDraw& draw = *g_pAIDebugDraw;
    qelActor* owner = Owner();
    const qelVec3& origin = owner->vOrigin;
    qelVec3 top = origin;
    // Replaces the height instead of adding to it, so the bounds are taken as world coordinates.
    // Without a mesh the marker starts at the origin.
    if (qelRenderMeshComponent* mesh = RenderMesh()) top.z = mesh->RenderSet().bounds.max.z;
    draw.Line(top, top + qelVec3(0.0f, 0.0f, MARKER_HEIGHT), 16.0f, MAGENTA);

    const int32 page = qelEnemyAIDebug::Page();
    // The number counts from 0, so the pages read 0/4 to 3/4. The 4 is written out here, so a new
    // page means changing this text, PAGE_COUNT and the switch below, where the last page is the
    // default case.
    draw.Text("AI Page:", qelStr::Format("%i/4", page));
    draw.Skip();
    PageWriter out(draw);
    switch (page) {
    case 0: WritePage0(out, *this); break;
    case 1: WritePage1(out, *this); break;
    case 2: WritePage2(out, *this); break;
    default: WritePage3(out, *this); break;
    }

    // These lines are drawn whatever page is showing. Width and colour tell them apart: 16 for the
    // two targets, 8 for the leash origin and the investigated point, 4 for the path point.
    draw.Line(origin, m_targetInfo.cSight.m_vTargetPos, 16.0f, GREEN);
    draw.Line(origin, m_targetInfo.cPath.m_vTargetPos, 16.0f, YELLOW);
    draw.Line(origin, m_vLeashOrigin, 8.0f, CYAN);
    draw.Line(origin, m_vInvestigatePoint, 8.0f, RED);
    draw.Line(origin, m_pathFinder.m_pathPoint.vPoint, 4.0f, BLUE);
    const qelVec3 raised = origin + qelVec3(0.0f, 0.0f, m_fPathHeight);
    // Yaw 0 points along -y: the sine gives x = 0 and the negated cosine y = -1. A quarter turn,
    // about 1.571, gives +x. The line starts m_fPathHeight above the origin.
    const qelVec3 along(std::sin(m_fPathYaw), -std::cos(m_fPathYaw), 0.0f);
    draw.Line(raised, raised + along * YAW_LINE_LENGTH, 4.0f, WHITE);
}
