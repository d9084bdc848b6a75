#include "game/player/puppet.h"

#include "renderer/renderView.h"

QEL_DEFINE_CLASS(qelPuppet, qelActor);

void qelPuppet::SetupView(qelRenderView& view) {
    view.m_origin = vOrigin;
    view.m_yaw = yaw;
    view.m_pitch = pitch;
    view.m_roll = roll;
}
