#pragma once
// The recipes of qeltexture: each mode fills an image of the asked size from
// its words. A mode is one row of the table in textureModes.cpp: its name,
// how many words it takes, what they are, and the function that paints.
// Adding a mode is adding a row and its function.

#include <string>
#include <vector>

#include "renderer/image.h"

struct textureMode_t {
    const char* name;
    int wordCount;
    const char* usage;
    // Paints width x height pixels of the image from the words (already
    // counted); false with the reason in `error` when a word is out of range.
    bool (*paint)(qelImage& image, int width, int height, const std::vector<std::string>& words, std::string& error);
    // The word that names a file the mode reads (the caption's face), which
    // the output may never be; -1 for none.
    int inputWord = -1;
    const char* inputKind = nullptr;
};

// Every mode, in the order the usage lists them.
const std::vector<textureMode_t>& TextureModes();
const textureMode_t* FindTextureMode(const std::string& name);
// Fills the image's power-of-two padding beyond width x height with the
// picture's last column and row.
void PadTextureEdges(qelImage& image, int width, int height);
