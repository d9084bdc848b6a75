#pragma once
// Sprites: one texture with rectangular frames cut out of it, defined by a
// text file under "sprites/" ("<name>_sprite.txt"). A sprite that cannot be
// loaded is the default sprite, the default texture whole.

#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "renderer/texture.h"

class qelLexer;

class qelSprite {
public:
    struct frame_t {
        int32 number = 0;  // as written in the file
        int32 x = 0, y = 0, width = 0, height = 0;  // texture pixels
        int32 unused = 0;
        float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    };

    qelSprite() : m_frames(64) {}

    // Makes the default sprite.
    static void Init();
    // The sprite of that key or name, loaded on first use; never null.
    static qelSprite* Get(const char* name);
    // Null when the definition file cannot be opened.
    static qelSprite* Load(const char* name);
    // Frees every sprite's frames and texture (at renderer shutdown); the
    // sprites stay, and the next request reads a freed one again in place.
    static void FreeAll();
    // The key a name is kept under: the text after "sprites/", cut before "_sprite.".
    static qelStr KeyOf(const char* name);
    static qelSprite* Default();

    qelRefCountPtr<qelTexture> m_texture;
    qelStr m_textureName;
    qelArray<frame_t> m_frames;
    bool m_bFreed = false;

private:
    void Free();
    void Parse(qelLexer* lexer);
    static void RefuseUnreachableEdges(const int32 (&numbers)[5]);
    void AddFrame(const int32 (&numbers)[5]);
};

constexpr const char* SPRITE_DEFAULT = "sprites/_default";
