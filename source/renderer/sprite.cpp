#include "renderer/sprite.h"

#include <cstring>
#include <limits>

#include "core/lexer.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "framework/hashList.h"
#include "renderer/renderResources.h"

namespace {

constexpr const char* SPRITE_FOLDER = "sprites/";
constexpr const char* SPRITE_SUFFIX = "_sprite.";

// The sprites live for the whole run, like the heap entries that hold them.
qelHashList<qelSprite>& Sprites() {
    static auto* s_pSprites = new qelHashList<qelSprite>;
    return *s_pSprites;
}

qelTexture* DefaultTexture() {
    return g_pRenderResources->LoadTextureFromFile(TEXTURE_DEFAULT, RTW_CLAMP, RTF_NEAREST);
}

}  // namespace

qelStr qelSprite::KeyOf(const char* name) {
    // A name without the folder is a key already.
    const char* folder = std::strstr(name, SPRITE_FOLDER);
    qelStr key(folder ? folder + std::strlen(SPRITE_FOLDER) : name);
    const int32 suffix = key.IndexOf(SPRITE_SUFFIX);
    if (suffix >= 0) key.Truncate(suffix);
    return key;
}

void qelSprite::Init() { Default(); }

qelSprite* qelSprite::Default() {
    qelSprite* sprite = Sprites().Find(SPRITE_DEFAULT);
    if (sprite && !sprite->m_bFreed) return sprite;
    if (!sprite) sprite = Sprites().Add(SPRITE_DEFAULT);
    sprite->m_bFreed = false;
    sprite->m_texture = DefaultTexture();
    sprite->m_textureName = TEXTURE_DEFAULT;
    frame_t* frame = sprite->m_frames.PushNew();
    frame->width = sprite->m_texture->m_pictureWidth;
    frame->height = sprite->m_texture->m_pictureHeight;
    frame->u1 = frame->v1 = 1.0f;
    return sprite;
}

qelSprite* qelSprite::Get(const char* name) {
    qelSprite* found = Sprites().Find(name);
    if (found && !found->m_bFreed) return found;
    if (qelSprite* loaded = Load(name)) return loaded;
    return Default();
}

qelSprite* qelSprite::Load(const char* name) {
    const qelStr key = KeyOf(name);
    qelSprite* sprite = Sprites().Find(key.c_str());
    if (sprite && !sprite->m_bFreed) return sprite;
    qelStr file(name);
    if (file.IndexOf(SPRITE_SUFFIX) < 0) file += "_sprite.txt";
    if (!g_pPakFile || !g_pPakFile->FileExists(file.c_str())) return nullptr;
    qelLexer* lexer = g_parser.Open(file.c_str());
    if (!lexer) return nullptr;
    // A sprite freed at a renderer shutdown is read again into its own record,
    // so that whoever kept it from before holds a working sprite.
    if (!sprite) sprite = Sprites().Add(key.c_str());
    sprite->m_bFreed = false;
    sprite->Parse(lexer);
    g_parser.Close();
    return sprite;
}

void qelSprite::Parse(qelLexer* lexer) {
    while (g_parser.TokensLeft(lexer)) {
        lexer->Find();
        if (lexer->IsEndToken()) break;
        if (std::strcmp(lexer->GetToken(), "texture") == 0) {
            lexer->ExpectString();
            m_textureName = lexer->GetToken();
            m_texture = g_pRenderResources->LoadTextureFromFile(m_textureName.c_str(), RTW_CLAMP, RTF_LINEAR);
        } else if (std::strcmp(lexer->GetToken(), "sprite") == 0) {
            int32 numbers[5];
            for (int32& number : numbers) number = lexer->GetNumber();
            RefuseUnreachableEdges(numbers);
            AddFrame(numbers);
        }
    }
}

// A frame's right and bottom edges (x + width, y + height) are computed in
// 32 bits: a rectangle whose edge lies beyond them is no frame of a texture.
void qelSprite::RefuseUnreachableEdges(const int32 (&numbers)[5]) {
    const int64 right = static_cast<int64>(numbers[1]) + numbers[3];
    const int64 bottom = static_cast<int64>(numbers[2]) + numbers[4];
    const auto outside = [](int64 edge) {
        return edge < std::numeric_limits<int32>::min() || edge > std::numeric_limits<int32>::max();
    };
    if (outside(right) || outside(bottom)) {
        g_parser.Error("sprite %i: the rectangle %i %i %i %i reaches beyond the number range", numbers[0], numbers[1],
                       numbers[2], numbers[3], numbers[4]);
    }
}

void qelSprite::AddFrame(const int32 (&numbers)[5]) {
    // A frame before any texture maps into the default texture.
    if (!m_texture.IsValid()) m_texture = DefaultTexture();
    if (m_texture->m_width == 0 || m_texture->m_height == 0) {
        m_texture = DefaultTexture();
        m_frames.Push(Default()->m_frames[0]);
        return;
    }
    frame_t* frame = m_frames.PushNew();
    frame->number = numbers[0];
    frame->x = numbers[1];
    frame->y = numbers[2];
    frame->width = numbers[3];
    frame->height = numbers[4];
    const float w = static_cast<float>(m_texture->m_width);
    const float h = static_cast<float>(m_texture->m_height);
    frame->u0 = static_cast<float>(frame->x) / w;
    frame->u1 = static_cast<float>(frame->x + frame->width) / w;
    frame->v0 = static_cast<float>(frame->y) / h;
    frame->v1 = static_cast<float>(frame->y + frame->height) / h;
}

// The records stay, as pointers to them are kept (particle definitions hold
// theirs); their frames and textures belong to this renderer run.
void qelSprite::FreeAll() {
    for (int32 bucket = 0; bucket < qelHashList<qelSprite>::NUM_BUCKETS; bucket++) {
        for (auto* key = Sprites().GetBucket(bucket); key; key = key->next) key->value.Free();
    }
}

void qelSprite::Free() {
    m_frames.Resize(0);
    m_texture.Release();
    m_bFreed = true;
}
