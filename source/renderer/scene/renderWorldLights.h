#pragma once
// The two lights the render world puts on the viewed player: the flash-light
// and the light of the "darkcity" cheat.

#include "renderer/scene/sceneLight.h"

extern const sceneLight_t& g_flashLight;
extern const sceneLight_t& g_darkCityLight;

// Half the diagonal of the player lights' volume: their bounds reach this
// far from the light's position on every axis.
float qelRenderWorld_PlayerLightRadius();

// The light that lights the player this view, or null for none: the
// "darkcity" light while its cheat bit is set; else the flash-light while it
// has time left and no cinematic runs. A flash-light about to run out
// (under 5) flickers: a tenth of the views leave it out.
const sceneLight_t* qelRenderWorld_SelectPlayerLight(uint32 cheatFlags, float flashLightTime, bool bCinematicPlaying);

// A copy of the light placed at the puppet: moved by its origin (position and
// bounds) and turned by its pitch, roll and yaw.
sceneLight_t qelRenderWorld_PlacePlayerLight(const sceneLight_t& light, const qelVec3& puppetOrigin, float pitch,
                                             float roll, float yaw);
