#pragma once
// One trail definition as read from a trail file: how long a trail emits and
// fades, the ribbon's surface and colours, and its cross-section, a list of
// edge points blended from a newborn edge's shape to a dying one's.

#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "math/vector.h"
#include "renderer/material.h"

class qelRHIShader;

struct trailEdgePoint_t {
    qelVec3 point1;
    qelVec4 color1;  // 0..255
    qelVec3 point2;
    qelVec4 color2;  // 0..255
};

struct trailInfo_s {
    // Texture types 0 and 2 stretch the texture once over the whole trail;
    // any other repeats it every REPEAT_LENGTH units.
    static constexpr float REPEAT_LENGTH = 200.0f;
    static bool IsStretched(uint8 textureType) { return textureType == 0 || textureType == 2; }

    float totalTime = 0.0f;      // ticks
    float timeToFadeOut = 0.0f;  // ticks
    float edgeTime = 0.0f;       // ticks
    qelRefCountPtr<qelMaterial> material;
    qelRHIShader* shader = nullptr;
    bool loop = false;
    float hueRandom = 0.0f;
    float saturationRandom = 0.0f;
    float brightnessRandom = 0.0f;
    qelVec3 whiteColor;  // 0..255
    qelVec3 blackColor;  // 0..255
    uint8 segments = 0;
    uint8 playback = 0;
    float startScale = 0.0f;
    float endScale = 0.0f;
    qelArray<trailEdgePoint_t> edges{64};
    uint8 textureType = 0;
    qelStr name;
    bool loaded = false;
};
