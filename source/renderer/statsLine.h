#pragma once
// The vertical position of the next statistics overlay line, shared by every
// overlay (heap, network, jobs, ...); the session resets it after each frame.

constexpr float STATS_LINE_TOP = 32.0f;
constexpr float STATS_LINE_STEP = 16.0f;

extern float g_statsLineY;
