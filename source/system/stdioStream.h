#pragma once
// A buffered, read-only SDL_RWops over a standard file: many small reads (the
// music decoder's) are served from a 1 MiB buffer instead of the C library.
// Close it with SDL_RWclose.

#include <SDL2/SDL_rwops.h>

#include <cstdio>

#include "core/types.h"

constexpr uint64 STDIOSTREAM_BUFFER_SIZE = 1048576;

// Opens the file in binary read mode; null with SDL's error text set when the
// path is empty or the file cannot be opened.
SDL_RWops* qelStdioStream_FromFile(const char* path);
// Wraps an open file, which the stream closes when it is closed; null when
// the stream cannot be allocated.
SDL_RWops* qelStdioStream_FromFP(FILE* file);
