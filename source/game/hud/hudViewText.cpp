// The HUD's words over one local view: the names of the other players it
// can see and the network modes' status lines (team scores, players left,
// spectating, the frag tag's monkey).

#include <cmath>

#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/worldComponent.h"
#include "game/gameModes/gameMode.h"
#include "game/hud/hudDrawSupport.h"
#include "game/hud/sorvanHud.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/translation/translation.h"
#include "math/mathlib.h"
#include "renderer/draw2D.h"
#include "renderer/renderView.h"

using namespace hudDraw;

namespace {

// The zoom is taken off r_fov, so a strong one could bring the angle to 0 or below: with 90 and a
// zoom of 85, the 5 degrees left become 8.
constexpr float MIN_FOV = 8.0f;
constexpr float EYE_HEIGHT = 0.75f;
constexpr float LABEL_HEIGHT = 1.5f;
// The square of 4096 units, so that distances can be compared squared and a root is taken only for
// players in range.
constexpr float NAME_RANGE_SQUARED = 16777216.0f;
constexpr uint32 NAME_TRACE_FLAGS = 0x230c105;
constexpr int32 ACTOR_NAME_HIDDEN = 0x4;
constexpr int32 TEAM_MODE = 2;
constexpr int32 FRAG_TAG_MODE = 3;
constexpr int32 LAST_STANDING_MODE = 4;
constexpr float STATUS_SCALE = 0.75f;
constexpr float STATUS_X = 320.0f;
constexpr float STATUS_TOP = 30.0f;
constexpr float STATUS_BOTTOM = 470.0f;

qelCModelTrace s_nameTrace;

// Null in gives null out, so a caller that tests the world component has covered a missing puppet
// too.
qelWorldComponent* WorldOf(const qelActor* actor) {
    return actor ? static_cast<qelWorldComponent*>(actor->m_pWorldComponent) : nullptr;
}

bool Spectating(const qelPlayer& player) {
    const qelPuppet* puppet = player.Puppet();
    return puppet && (puppet->PlayerFlags & PF_RESPAWNWAIT);
}

// The mode object when it is of that class: the mode number alone may name
// an object of another class.
template <class Mode>
Mode* ModeAs() {
    qelGameMode* mode = Game().m_pGameModeObject.Get();
    if (!mode || !mode->IsKindOf(Mode::s_runtimeClass)) return nullptr;
    return static_cast<Mode*>(mode);
}

const char* Translated(const char* key) { return g_pTranslation->Translate(key); }

}  // namespace

// The index and the view's player are not checked and have to be valid. The trace comes last, so
// it runs only for players who are in the level, not hidden, in range and inside the view cone.
void qelSorvanHud::DrawPlayerNames(int32 localIndex) {
    const qelPlayer& player = *m_views[localIndex].player;
    qelPuppet* own = player.Puppet();
    const qelWorldComponent* ownWorld = WorldOf(own);
    const qelRenderView* view = player.m_pView;
    if (!own || !ownWorld || !view || !Loaded(m_pTrueTypeFont)) return;
    // The tags are placed in the view's own size, not on the 640 x 480 canvas. The method does not
    // set the projection back, so later drawing in canvas units has to set its own.
    Draw_SetOrtho2D(0.0f, 0.0f, view->m_width, view->m_height);
    const float fov = std::fmax(r_fov.GetFloat() - player.m_zoomAmount, MIN_FOV);
    // Half the field of view as a cosine: 90 degrees give cos 45, about 0.707. A narrower view
    // gives a larger cosine and so a smaller cone.
    const float cone = std::cos(qelMath::Deg2Rad(fov / 2.0f));
    const qelVec3 eye = own->vOrigin + qelVec3(0.0f, 0.0f, ownWorld->height * EYE_HEIGHT);
    const qelVec3 forward = own->GetForwardVector();
    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        const qelPlayer* other = Game().GetPlayer(id);
        if (other == &player || other->m_state != PLAYER_INLEVEL) continue;
        qelPuppet* puppet = other->Puppet();
        const qelWorldComponent* world = WorldOf(puppet);
        if (!world || (puppet->Flags & ACTOR_NAME_HIDDEN)) continue;
        // The middle of the body. With a heightOffset of 0 and a height of 64 this is 32 above the
        // origin, while the tag goes 96 above it, half a body over the top.
        const qelVec3 target = puppet->vOrigin + qelVec3(0.0f, 0.0f, world->heightOffset + world->height / 2.0f);
        const qelVec3 delta = target - eye;
        const float squared = delta.Dot(delta);
        // A distance of 0 has to be dropped here, because the next test divides by its root.
        if (squared >= NAME_RANGE_SQUARED || squared <= 0.0f) continue;
        // With unit vectors the dot product is the cosine of the angle between them, so a value at
        // or under the cone's cosine lies outside the view.
        if (forward.Dot(delta / std::sqrt(squared)) <= cone) continue;
        qelClipInfo clip;
        s_nameTrace.Trace(clip, ownWorld->Region(), eye, target, NAME_TRACE_FLAGS, own, 0.0f);
        // The name shows only if the trace stopped at a collider owned by this very puppet; a
        // wall, another actor or no contact at all leaves it out.
        if (clip.clipResult != CR_OBJECT || !clip.pContactCollider || clip.pContactCollider->GetOwner() != puppet) {
            continue;
        }
        qelVec3 screen;
        view->ProjectPoint(screen, puppet->vOrigin + qelVec3(0.0f, 0.0f, world->heightOffset + LABEL_HEIGHT * world->height));
        DrawNameTag(other->m_name, screen.x, screen.y);
    }
}

// A long name would stretch across the crosshair and the players around it.
void qelSorvanHud::DrawNameTag(const qelStr& name, float x, float y) {
    const qelStr shown = ShownPlayerName(name);
    qelFont::DrawString(m_pTrueTypeFont, shown.c_str(), x, y, 1.0f, true, qelColor4b{255, 255, 255, 255},
                        qelColor4b{255, 255, 255, 255});
}

// The early returns keep the bottom line to one text: the last standing line goes first, then the
// spectator's, then the frag tag's. The team scores sit at the top and are drawn for spectators as
// well.
void qelSorvanHud::DrawStatusLines(int32 localIndex) {
    const qelPlayer& player = *m_views[localIndex].player;
    if (!Loaded(m_pBigFont)) return;
    const int32 mode = Game().GameMode();
    if (mode == TEAM_MODE) DrawTeamScores(player);
    if (mode == LAST_STANDING_MODE && DrawLastStanding(player)) return;
    // The return does not depend on the setting: with hud_spectatetext at 0 a spectator still gets
    // no frag tag line.
    if (Spectating(player)) {
        if (hud_spectatetext.GetInt() > 0) StatusLine(Translated("$hud_spectating"), STATUS_BOTTOM);
        return;
    }
    const qelGameModeFragTag* fragTag = mode == FRAG_TAG_MODE ? ModeAs<qelGameModeFragTag>() : nullptr;
    if (!fragTag) return;
    StatusLine(Translated(fragTag->m_monkey == player.m_id ? "$hud_youaremonkey" : "$hud_killmonkies"),
               STATUS_BOTTOM);
}

void qelSorvanHud::StatusLine(const char* text, float y) {
    DrawGradientText(m_pBigFont, text, STATUS_X, y, STATUS_SCALE, m_opacity);
}

void qelSorvanHud::DrawTeamScores(const qelPlayer& player) {
    const qelGameModeTDM* mode = ModeAs<qelGameModeTDM>();
    if (!mode) return;
    // Brackets mark the player's own team, as in "[5]" against "3"; a spectator sees both scores
    // plain, whatever the team number says.
    const bool own = !Spectating(player);
    qelStr red(qelStr::Format(own && player.m_team == 0 ? "[%d]" : "%d", mode->m_redScore));
    qelStr blue(qelStr::Format(own && player.m_team == 1 ? "[%d]" : "%d", mode->m_blueScore));
    // Half the wider score serves both sides, which keeps the pair even around the middle: widths
    // of 40 and 24 give 20, so the anchors are 300 and 340.
    const float w = std::fmax(qelFont::StringWidth(m_pBigFont, red.c_str(), STATUS_SCALE, 0),
                              qelFont::StringWidth(m_pBigFont, blue.c_str(), STATUS_SCALE, 0)) /
                    2.0f;
    const uint8 a = m_opacity;
    const qelColor4b shadow{0, 0, 0, a};
    qelFont::DrawStringShadowed(m_pBigFont, red.c_str(), STATUS_X - w, STATUS_TOP, STATUS_SCALE, true, SHADOW, SHADOW,
                                qelColor4b{90, 0, 0, a}, qelColor4b{255, 20, 20, a}, shadow, shadow);
    StatusLine(" - ", STATUS_TOP);
    qelFont::DrawStringShadowed(m_pBigFont, blue.c_str(), STATUS_X + w, STATUS_TOP, STATUS_SCALE, true, SHADOW, SHADOW,
                                qelColor4b{0, 0, 90, a}, qelColor4b{20, 20, 255, a}, shadow, shadow);
}

// True when the view shows nothing more (a spectator waiting for the round).
bool qelSorvanHud::DrawLastStanding(const qelPlayer& player) {
    const qelGameModeLMS* mode = ModeAs<qelGameModeLMS>();
    if (!mode) return false;
    // A player in the level who has no puppet counts as in play but not as alive.
    int32 inPlay = 0;
    int32 alive = 0;
    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        const qelPlayer* other = Game().GetPlayer(id);
        if (other->m_state != PLAYER_INLEVEL) continue;
        inPlay++;
        const qelPuppet* puppet = other->Puppet();
        if (puppet && !(puppet->Flags & AF_DEAD)) alive++;
    }
    if (mode->m_bRoundActive) {
        StatusLine(qelStr::Format("%s: %d", Translated("$hud_playersleft"), alive), STATUS_TOP);
    } else {
        StatusLine(Translated(inPlay < 2 ? "$hud_waitingmore" : "$hud_waitinground"), STATUS_TOP);
    }
    // The id is checked before it indexes m_bInRound. A spectator who was not in the round gets
    // false, and DrawStatusLines goes on to the general spectating line.
    const bool inRound = player.m_id >= 0 && player.m_id < MAX_PLAYERS && mode->m_bInRound[player.m_id];
    if (!Spectating(player) || !inRound) return false;
    StatusLine(Translated("$hud_norespawn"), STATUS_BOTTOM);
    return true;
}
