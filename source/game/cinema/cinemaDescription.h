#pragma once
// A cinema as its file describes it: the options, and the four timed lists
// (camera paths, fades, actor events, field-of-view keys). The cinema player
// holds one at a time; parsing a file starts from these defaults.

#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "math/vector.h"

struct cinemaPathPoint_s {
    qelVec3 position;
    float time = 0.0f;              // seconds from the start of its path
    // Derived by the path set-up: the spline's second derivatives of x, y
    // and z over the distance, and the distance from the list's first point.
    qelVec3 secondDerivative;
    float distance = 0.0f;
};

struct cinemaPath_s {
    qelArray<cinemaPathPoint_s> cameraPoints;
    bool holdCamera = false;        // the camera stays at its first point
    qelArray<cinemaPathPoint_s> targetPoints;
    bool holdTarget = false;
};

struct cinemaFade_s {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    float time = 0.0f;              // cinema seconds
};

struct cinemaEvent_s {
    int32 kind = 0;                 // 0 triggers the first actor of the TID
    int32 tid = 0;
    float time = 0.0f;
    bool fired = false;
};

struct cinemaFovKey_s {
    float fov = 0.0f;               // degrees
    float time = 0.0f;
};

struct qelCinemaDescription {
    bool bTargetCentered = false;
    bool bPlayerCentered = false;
    bool bCreditsStarted = false;
    bool bSkippable = false;
    bool bSendPlayerBack = false;
    float beginTime = 0.0f;
    float endTime = 0.0f;
    float drawDistance = 0.0f;
    float letterboxRatio = 1.0f;
    int32 overrideSound = -1;
    int32 overrideMusic = -1;
    int32 type = -1;
    qelVec3 overrideFogColor;
    qelStr desiredLevel;
    qelStr skipToLevel;
    qelStr skipToCinematic;         // "_title": the title screen
    qelStr nextCinematic;           // "_title": the title screen
    qelArray<cinemaPath_s> paths;
    qelArray<cinemaFade_s> fades;
    qelArray<cinemaEvent_s> events;
    qelArray<cinemaFovKey_s> fovKeys;
};
