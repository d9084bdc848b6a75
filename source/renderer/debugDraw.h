#pragma once
// Wire-frame and solid debug shapes for the world, the components, the scene
// renderer and the editor. Each queues into the batch and flushes at once;
// all but the solid box and the hexahedron bind the white texture first.

#include "core/types.h"
#include "math/vector.h"

void Draw_DebugLine(const qelVec3& start, const qelVec3& end, const qelColor4b& color);
// Box: min x, y, z, max x, y, z.
void Draw_DebugBox(const float* box, const qelColor4b& color);
void Draw_DebugSolidBox(const float* box, const qelColor4b& color);
void Draw_DebugSolidBoxWhite(const float* box, const qelColor4b& color);
void Draw_DebugHexahedron(const qelVec3* corners, const qelColor4b& color, bool wireFrame);
void Draw_DebugCylinder(float x, float y, float z, float radius, float height, const qelColor4b& color);
void Draw_DebugSphere(float x, float y, float z, float radius, const qelColor4b& color);
void Draw_DebugAxes(float x, float y, float z, float length);
void Draw_DebugArrow(const qelVec3& start, const qelVec3& end, int32 size, const qelColor4b& color);
// A solid triangle of three corners.
void Draw_DebugTriangle(const qelVec3* corners, const qelColor4b& color);

// The colour sequence every debug drawing of the program shares: the seed's
// three low bytes as red, green and blue, then the seed steps on by a fixed
// stride modulo 0xFFFFFFFF, stepping again past 0.
extern uint32 qelDebugColorSeed;
constexpr uint32 DEBUG_COLOR_SEED_START = 104681;
constexpr uint64 DEBUG_COLOR_SEED_MODULUS = 0xFFFFFFFFull;
qelColor4b Draw_NextDebugColor(uint8 alpha);
