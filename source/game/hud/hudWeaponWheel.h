#pragma once
// The weapon wheel: the icons of the usable weapons on a turning ring that
// slides in beside the view when a weapon change is pending. Its drawing
// fills the position map and picks the selected position each frame; its
// tick turns the ring toward that position the short way round, easing in.

#include "framework/array.h"
#include "framework/refCount.h"

#include "renderer/texture.h"

class qelHudWeaponWheel {
public:
    static constexpr int32 MAX_VISIBLE = 12;

    // An empty wheel for that many weapon definitions.
    void Init(int32 weaponCount);
    void Tick();

    float centerX = 0.0f;
    float centerY = 0.0f;
    int32 selectedPosition = 0;
    int32 count = 0;
    qelArray<qelRefCountPtr<qelTexture>> images{64};
    qelArray<int32> positionMap{64};
    int32 currentPosition = 0;
    float angle = 0.0f;
    float targetAngle = 0.0f;
    float remaining = 0.0f;
    float step = 0.0f;
    float accumulated = 0.0f;
    int32 visible = 0;
    float anglePerPosition = 0.0f;
    float easing = 8.0f;
    float radiusX = 16.0f;
    float radiusY = 128.0f;
    // 1 turns forward only; any other value turns backward.
    int32 direction = 0;

private:
    void StepPositions();
};
