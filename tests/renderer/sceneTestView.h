#pragma once
// The view the scene tests and benchmark draw with: at the origin with no
// rotation (looking along -y, its right being -x), 90 degrees both ways
// over a square scene, the previous frame's matrices the current ones.

#include "renderer/renderView.h"

inline void SceneTest_SetUpView(qelRenderView& view, int size) {
    view.m_origin = qelVec3(0.0f, 0.0f, 0.0f);
    view.m_width = view.m_height = static_cast<float>(size);
    view.m_aspect = 1.0f;
    view.m_zNear = 1.0f;
    view.m_zFar = 4096.0f;
    view.SetFov(90.0f);
    view.Setup();
    view.BuildFrustum();
    view.m_previous = view.m_current;
}
