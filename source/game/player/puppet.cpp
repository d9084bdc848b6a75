#include "game/player/puppet.h"

#include <algorithm>
#include <cmath>

#include "core/cvar.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/components/worldComponent.h"
#include "game/player/player.h"
#include "math/angle.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderScene.h"

QEL_DEFINE_CLASS(qelPuppet, qelActor);

namespace {

// However far a scope zooms, the view stays at least this wide (degrees).
constexpr float MIN_FOV = 8.0f;

}  // namespace

void qelPuppet::SetupView(qelRenderView& view) {
    qelAssert(m_pWorldComponent);
    if (!(PlayerFlags & PF_DEATHCAMERA)) PlaceEye(view);
    if (m_pPlayer) {
        const playerViewport_t& viewport = m_pPlayer->m_viewport;
        view.m_width = static_cast<float>(viewport.width);
        view.m_height = static_cast<float>(viewport.height);
        // A zoom that is not a number would leave the view without a field
        // of view.
        const float zoom = m_pPlayer->m_zoomAmount;
        view.m_zoom = std::isfinite(zoom) ? zoom : 0.0f;
    }
    view.m_aspect = view.m_width / view.m_height;
    view.SetFov(std::max(r_fov.GetFloat() - view.m_zoom, MIN_FOV));
    view.m_orientation = qelQuat(-view.m_pitch, 0.0f, qelAngle::Wrap(view.m_yaw + qelMath::PI));
    view.SetupProjection();
    view.SetupModelView();
    view.BuildFrustum();
    if (g_pRenderScene) g_pRenderScene->SetupView(view, nullptr);
}

// The living eye: the puppet's angles, and its origin raised to the spring's
// eye height, moved once by the player's view offset.
void qelPuppet::PlaceEye(qelRenderView& view) {
    view.m_yaw = qelAngle::Wrap(yaw);
    view.m_pitch = qelAngle::Wrap(pitch);
    view.m_roll = qelAngle::Wrap(roll);
    view.m_origin = vOrigin;
    if (const qelComponent* found = FindComponent(&qelPlayerSpringBobComponent::s_runtimeClass)) {
        view.m_origin.z = static_cast<const qelPlayerSpringBobComponent*>(found)->viewHeight;
    }
    if (m_pPlayer) {
        view.m_origin += m_pPlayer->m_viewOffset;
        m_pPlayer->m_viewOffset.Clear();
    }
}

// Until the puppet's own teleport (its flash and view reset) exists, the
// move itself: place, facing and region.
void qelPuppet::Teleport(const qelVec3& origin, float newYaw, int32 regionIndex, bool effect) {
    vOrigin = origin;
    yaw = qelAngle::Wrap(newYaw);
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    if (!world) return;
    if (regionIndex >= 0) world->SetRegionIndex(regionIndex, true);
    world->LinkArea();
}
