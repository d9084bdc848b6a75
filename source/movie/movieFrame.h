#pragma once
// Picture helpers of the movie player: the colour conversion of planar 4:2:0
// frames into RGBA and the letterbox rectangle.

#include "core/types.h"

// Planar 8-bit Y, Cb, Cr with halved chroma in both directions, each plane
// with its own line size, into width x height RGBA pixels packed row by row.
void Movie_ConvertYUV420ToRGBA(const uint8* const planes[3], const int32 lineSizes[3], int32 width, int32 height,
                               uint8* rgba);

struct qelMovieRect {
    float x, y, width, height;
};
// The largest rectangle of the movie's aspect that fits the window, centred.
qelMovieRect Movie_Letterbox(float windowWidth, float windowHeight, float movieWidth, float movieHeight);
