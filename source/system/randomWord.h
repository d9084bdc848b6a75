#pragma once
// Unpredictable words for keys and fresh names, from the kernel's random
// source. Where that source fails (an old kernel, a sandbox that refuses the
// call) the word is mixed from the clocks, the process and a counter
// instead: weaker, but never the same twice in a run and never a failure,
// since every caller needs a word to go on (the standard library's
// random_device would throw there).
// Plain C++ without the engine, like outputFile.h.

#include "core/types.h"

uint64 Sys_RandomWord();
