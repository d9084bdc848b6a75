#pragma once
// The build's check of the sounds the packed shaders play.

#include "framework/array.h"
#include "framework/kstring.h"

class qelSystem;

// Every WAV file that a sound shader under "sounds/shaders/" names must be in
// the package and read as 44100 Hz, 16 bits, one channel: the layout every
// sound of ours is made in. Each fault is a warning through `system`.
void CheckShaderWaveFiles(const qelArray<qelStr>& files, qelSystem& system);
