#pragma once
// Lens flares: a row of textured squares drawn in screen space from a bright
// point towards and past the centre of the screen, fading near the edges of
// the view. Definitions are ".qlf" files under "lensflares/", loaded once and
// kept by file name.

#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "renderer/material.h"

class qelLexer;
class qelRenderView;
class qelVec3;

class qelLensFlares {
public:
    struct element_t {
        qelRefCountPtr<qelMaterial> material;
        float scale = 0.0f;
        float offset = 0.0f;  // kept with the element; the drawing does not use it
    };

    // Where one element is drawn: its centre in pixels and its alpha.
    struct placement_t {
        float x = 0.0f;
        float y = 0.0f;
        int32 alpha = 0;
    };

    qelLensFlares() : m_elements(64) {}

    // Loads every ".qlf" file under "lensflares/".
    static void LoadAll();
    // The definition of a file name, loaded on first use; never null.
    static qelLensFlares* Parse(const char* name);
    // Empties every definition's elements (at renderer shutdown).
    static void FreeAll();

    // Draws the flare of one world point as seen from the view. The caller
    // sets up 2D drawing first (the orthographic matrix in the model-view,
    // the projection identity): the squares are given in window pixels.
    void Draw(const qelRenderView& view, const qelVec3& point);
    // Where the elements go for a window of that size; false when the point
    // lies outside the tested planes and nothing is drawn.
    bool Place(const qelRenderView& view, const qelVec3& point, float width, float height,
               qelArray<placement_t>& out) const;

    qelStr m_name;
    qelArray<element_t> m_elements;
    bool m_bLoaded = false;

private:
    void Read(qelLexer* lexer);
    void ReadElement(qelLexer* lexer);
};
