/*
 * Runs the life of a debug damage sphere: the console command flips one shared switch,
 * PlaceIfShown builds a sphere while it is on, and the sphere then ages, draws and removes itself.
 */
#include "game/events/radialDebugObject.h"

#include "core/cmd.h"
#include "renderer/debugDraw.h"
#include "rhi/rhi.h"

QEL_DEFINE_CLASS(qelRadialDebugObject, qelActor);

bool qelRadialDebugObject::s_bShown = false;

namespace {
qelCommand s_debugDamageRadiusCommand("debugdamageradius", qelRadialDebugObject::Toggle);
}

qelRadialDebugObject::qelRadialDebugObject() : m_color(Draw_NextDebugColor(255)) {}

qelRadialDebugObject* qelRadialDebugObject::PlaceIfShown(const qelVec3& centre, float radius) {
    if (!s_bShown) return nullptr;
    auto* sphere = static_cast<qelRadialDebugObject*>(qelObject::ConstructObject(s_runtimeClass));
    sphere->Spawn();
    sphere->m_radius = radius;
    sphere->vOrigin = centre;
    return sphere;
}

// Counted in ticks, not scaled by the game speed.
void qelRadialDebugObject::Tick() {
    // Two seconds at a sixtieth each come to about 120 ticks.
    m_clock += TICK_SECONDS;
    qelActor::Tick();
    // Removal is the last step, after the base tick has finished with the object.
    if (m_clock >= SHOW_SECONDS) Remove();
}

void qelRadialDebugObject::Draw(void* drawContext) {
    qelRHI::cShaderManager->BindDefaultShader();
    Draw_DebugSphere(vOrigin.x, vOrigin.y, vOrigin.z, m_radius, m_color);
    qelActor::Draw(drawContext);
}
