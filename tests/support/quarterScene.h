#pragma once
// A line for the autoexec.cfg of a program test that reads no picture of
// the game: the scene drawn at a quarter of the window's resolution. The
// software rasterizer then draws a frame several times faster (a client
// ran the 1,260 frames of a host's time-out in 24 s instead of 179 s on two
// busy cores), so waits counted in frames end sooner and a game leaves the
// processor to the others a test runs beside it.
constexpr const char* QUARTER_SCENE_LINE = "r_resolutionscale_fixedscale 0.25\n";
