/*
 * Looks up textures by name, makes the built-in ones from pixels drawn in code, and holds the
 * shader programs by fixed index. A name hashes to one list of m_textures; a miss there decodes
 * the file, and a failure falls back on the default built-in, which needs no file and so ends the
 * chain. Shutdown gives up the registry's own references and the programs, while textures held
 * elsewhere stay in their lists and can be taken back. Restart drops all GPU data first and then
 * refills the same texture objects, so pointers held by others stay usable.
 */
#include "renderer/renderResourcesLocal.h"

#include <cstring>
#include <utility>

#include "core/pakFile.h"
#include "renderer/image.h"
#include "renderer/renderFont.h"
#include "rhi/rhi.h"
#include "system/system.h"

qelRenderResourcesLocal g_renderResourcesLocal;
qelRenderResources* g_pRenderResources = &g_renderResourcesLocal;

namespace {

// The position in this table is the index into m_programs. PROGRAM_DISTANCE_FIELD is 5 and must
// keep matching "progs/distanceField", so a name inserted earlier in the list shifts it.
constexpr const char* PROGRAM_NAMES[qelRenderResourcesLocal::NUM_PROGRAMS] = {
    "progs/blendVertexLighting", "progs/refraction", "progs/sunspot",           "progs/black",
    "progs/black_skinned",       "progs/distanceField", "progs/lightmap",       "progs/deferred_lighting",
    "progs/deferred_fog"};
constexpr const char* WORLD_PROGRAM_NAMES[qelRenderResourcesLocal::NUM_WORLD_PROGRAMS] = {
    "progs/world",
    "progs/world_deferred",
    "progs/world_preDepth",
    "progs/world_noColor",
    "progs/world_deferredNoColor",
    "progs/world_deferredMasked",
    "progs/world_deferredNoColorMasked",
    "progs/world_skinned",
    "progs/world_skinnedDeferred",
    "progs/world_skinnedPreDepth"};
// Fetched in this order; the refraction program comes first, then the
// texture units are reset.
constexpr int32 PROGRAM_FETCH_ORDER[qelRenderResourcesLocal::NUM_PROGRAMS] = {1, 0, 3, 4, 2, 5, 6, 7, 8};

// Indexed by builtIn_t, so both must keep the same order. The null slot is the refraction map,
// which has a real file path. Leaving it out keeps BuiltInByName from matching that path, so
// loading it goes on to the file instead of coming back to BuiltIn.
constexpr const char* BUILT_IN_NAMES[qelRenderResourcesLocal::BT_COUNT] = {
    TEXTURE_DEFAULT, TEXTURE_WHITE, TEXTURE_WIREFRAME, TEXTURE_WIREFRAME_SELECTED, nullptr, TEXTURE_SIMPLE_SHADOW};

constexpr int32 DEFAULT_SIZE = 64;
constexpr int32 PLAIN_SIZE = 4;
constexpr int32 SHADOW_SIZE = 16;

// A soft round blob, row by row from the top.
constexpr uint8 SHADOW_ALPHA[SHADOW_SIZE][SHADOW_SIZE] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 7, 17, 21, 21, 17, 7, 0, 0, 0, 0, 0},
    {0, 0, 0, 3, 21, 41, 54, 62, 62, 54, 40, 21, 3, 0, 0, 0},
    {0, 0, 3, 28, 53, 80, 98, 110, 110, 98, 80, 56, 28, 1, 0, 0},
    {0, 0, 23, 56, 88, 121, 145, 159, 158, 146, 121, 89, 54, 23, 0, 0},
    {0, 8, 40, 80, 121, 159, 189, 206, 206, 190, 159, 121, 78, 41, 8, 0},
    {0, 17, 54, 98, 145, 190, 223, 242, 242, 224, 189, 146, 98, 54, 16, 0},
    {0, 23, 62, 110, 159, 206, 242, 255, 255, 243, 206, 159, 109, 62, 21, 0},
    {0, 23, 61, 110, 161, 205, 242, 255, 255, 243, 206, 159, 109, 64, 23, 0},
    {0, 16, 54, 98, 146, 190, 223, 243, 242, 224, 190, 146, 98, 54, 17, 0},
    {0, 7, 40, 80, 121, 159, 189, 207, 206, 190, 159, 120, 78, 41, 7, 0},
    {0, 0, 23, 54, 89, 122, 146, 161, 159, 146, 121, 88, 54, 21, 0, 0},
    {0, 0, 3, 28, 54, 80, 100, 110, 110, 100, 78, 54, 28, 1, 0, 0},
    {0, 0, 0, 3, 21, 40, 54, 62, 61, 54, 40, 21, 3, 0, 0, 0},
    {0, 0, 0, 0, 0, 7, 16, 21, 21, 17, 7, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

void Fill(qelImage& image, int32 size, const qelColor4b& color) {
    image.Resize(size, size);
    for (int32 y = 0; y < image.m_height; y++) {
        for (int32 x = 0; x < image.m_width; x++) std::memcpy(image.Pixel(x, y), &color, 4);
    }
}

}  // namespace

// What Shutdown has not released is left to the process at exit: no GL
// context may be current any more.
qelRenderResourcesLocal::~qelRenderResourcesLocal() {
    // The array is allocated and never deleted, so the destructors of the references moved into it
    // do not run at exit.
    static auto* s_pAbandoned = new qelRefCountPtr<qelTexture>[BT_COUNT];
    for (int32 kind = 0; kind < BT_COUNT; kind++) s_pAbandoned[kind] = std::move(m_builtIns[kind]);
}

qelDefManager& qelRenderResourcesLocal::MeshSets() {
    // Made on the first call and never destroyed, so it can be used whatever the order in which
    // static objects are built or torn down.
    static auto* s_pMeshSets = new qelDefManager;
    return *s_pMeshSets;
}

// Picks the list for a name. For "ab", h is 97 after the first byte and 97 * 63 + 98 = 6209 after
// the second; 6209 & 2047 gives list 65. The mask works only while TABLE_SIZE is a power of two.
// The cast to unsigned char keeps bytes above 127 from being added as negative numbers. An empty
// name lands in list 0.
uint32 qelRenderResourcesLocal::NameList(const char* name) {
    uint16 h = 0;
    for (const char* c = name; *c; c++) h = static_cast<uint16>(h * 63 + static_cast<unsigned char>(*c));
    return h & (TABLE_SIZE - 1);
}

qelTexture* qelRenderResourcesLocal::FindTexture(const char* name) const {
    // The cast relies on m_textures holding nothing but qelTexture owners.
    return static_cast<qelTexture*>(qelResourceList::Find(m_textures[NameList(name)], name));
}

// Gives the builtIn_t of a name, or -1 when it is not a built-in; the null slot has to be skipped
// before strcmp.
int32 qelRenderResourcesLocal::BuiltInByName(const char* name) {
    for (int32 kind = 0; kind < BT_COUNT; kind++) {
        if (BUILT_IN_NAMES[kind] && std::strcmp(BUILT_IN_NAMES[kind], name) == 0) return kind;
    }
    return -1;
}

bool qelRenderResourcesLocal::BuiltInImage(builtIn_t kind, qelImage& image, uint32& filter) {
    filter = RTF_NEAREST;
    switch (kind) {
        case BT_DEFAULT: {
            // White with cyan top-left and bottom-right quadrants.
            image.Resize(DEFAULT_SIZE, DEFAULT_SIZE);
            const int32 half = DEFAULT_SIZE / 2;
            for (int32 y = 0; y < DEFAULT_SIZE; y++) {
                for (int32 x = 0; x < DEFAULT_SIZE; x++) {
                    // The quadrants are cyan where both comparisons agree. With half at 32, pixel
                    // (0, 0) gives true and true and is cyan, (40, 0) gives false and true and is
                    // white, and (40, 40) gives false and false and is cyan again.
                    const bool cyan = (x < half) == (y < half);
                    const qelColor4b color = cyan ? qelColor4b{0, 255, 255, 255} : qelColor4b{255, 255, 255, 255};
                    std::memcpy(image.Pixel(x, y), &color, 4);
                }
            }
            return true;
        }
        case BT_WHITE: Fill(image, PLAIN_SIZE, {255, 255, 255, 255}); return true;
        case BT_WIREFRAME: Fill(image, PLAIN_SIZE, {0, 128, 128, 255}); return true;
        case BT_WIREFRAME_SELECTED: Fill(image, PLAIN_SIZE, {0, 255, 255, 255}); return true;
        case BT_SIMPLE_SHADOW:
            image.Resize(SHADOW_SIZE, SHADOW_SIZE);
            for (int32 y = 0; y < SHADOW_SIZE; y++) {
                // Only the alpha byte is written here; the colour bytes stay as Resize left them.
                // The table is indexed row first, hence [y][x].
                for (int32 x = 0; x < SHADOW_SIZE; x++) image.Pixel(x, y)[3] = SHADOW_ALPHA[y][x];
            }
            filter = RTF_LINEAR;
            return true;
        default: return false;
    }
}

// Returns the cached reference if there is one; otherwise it loads, takes back or makes the
// texture and stores it in m_builtIns, which holds the registry's own reference.
qelTexture* qelRenderResourcesLocal::BuiltIn(builtIn_t kind) {
    if (m_builtIns[kind].IsValid()) return m_builtIns[kind].Get();
    // The one built-in read from a file. If it cannot be decoded, LoadTextureFromFile returns the
    // default texture, and this slot then holds a second reference to that object.
    if (kind == BT_REFRACTION_MAP) {
        m_builtIns[kind] = LoadTextureFromFile(TEXTURE_REFRACTION_MAP, RTW_REPEAT, RTF_LINEAR);
        return m_builtIns[kind].Get();
    }
    qelImage image;
    uint32 filter = RTF_NEAREST;
    BuiltInImage(kind, image, filter);
    const char* name = BUILT_IN_NAMES[kind];
    // One released by Shutdown but still held elsewhere is taken back.
    if (qelTexture* held = FindTexture(name)) {
        // Pixels are sent again only if the object has lost its GPU texture. It keeps its own wrap
        // mode, while the filter comes from the built-in.
        if (!held->m_pTexture.IsValid()) held->Upload(image, held->Wrap(), filter);
        m_builtIns[kind] = held;
        return held;
    }
    m_builtIns[kind] = new qelTexture(image, RTW_CLAMP, filter, m_textures[NameList(name)], name);
    return m_builtIns[kind].Get();
}

void qelRenderResourcesLocal::Init() {
    for (int32 kind = 0; kind < BT_COUNT; kind++) BuiltIn(static_cast<builtIn_t>(kind));
    FetchPrograms();
    MeshSets().LoadFile(MESH_SET_FILE);
}

void qelRenderResourcesLocal::FetchPrograms() {
    // Without a shader manager the program pointers stay as they are, which is null at the start
    // and after DeletePrograms.
    if (!qelRHI::cShaderManager) return;
    for (int32 i = 0; i < NUM_PROGRAMS; i++) {
        const int32 program = PROGRAM_FETCH_ORDER[i];
        m_programs[program] = qelRHI::cShaderManager->FindShader(PROGRAM_NAMES[program]);
        if (i == 0 && qelRHI::cState) qelRHI::cState->ResetTextureUnits();
    }
    for (int32 i = 0; i < NUM_WORLD_PROGRAMS; i++) {
        m_worldPrograms[i] = qelRHI::cShaderManager->FindShader(WORLD_PROGRAM_NAMES[i]);
    }
}

// The programs leave the shader manager's table with their GPU objects: a
// program only emptied would still be found by name and draw nothing.
void qelRenderResourcesLocal::DeletePrograms() {
    // Iterating by reference lets the null reach the array itself. Deleting null does nothing, so
    // a second Shutdown, or a Clear after it, is harmless here.
    for (qelRHIShader*& program : m_programs) {
        delete program;
        program = nullptr;
    }
    for (qelRHIShader*& program : m_worldPrograms) {
        delete program;
        program = nullptr;
    }
}

void qelRenderResourcesLocal::Clear() { Shutdown(); }

void qelRenderResourcesLocal::Shutdown() {
    // This drops only the registry's reference. A built-in that someone else still holds stays in
    // its name list, where BuiltIn finds it on the next request.
    for (qelRefCountPtr<qelTexture>& texture : m_builtIns) texture.Release();
    DeletePrograms();
}

void qelRenderResourcesLocal::Restart() {
    DeletePrograms();
    for (qelResourceNode& list : m_textures) {
        // Each list is a ring closed by its head node, so an empty list ends the loop at once. The
        // head is not a texture and must not be cast to one.
        for (qelResourceNode* node = list.m_pNext; node != &list; node = node->m_pNext) {
            static_cast<qelTexture*>(node->m_pOwner)->DropGPUTexture();
        }
    }
    // The built-ins keep their objects: whoever holds one keeps a usable texture.
    for (int32 kind = 0; kind < BT_COUNT; kind++) {
        qelImage image;
        uint32 filter = RTF_NEAREST;
        // The refraction map has no drawn pixels, so it takes the other branch. If its slot is
        // filled, BuiltIn returns at once and the file pass below sends its pixels again.
        if (m_builtIns[kind].IsValid() && BuiltInImage(static_cast<builtIn_t>(kind), image, filter)) {
            m_builtIns[kind]->Upload(image, m_builtIns[kind]->Wrap(), filter);
        } else {
            BuiltIn(static_cast<builtIn_t>(kind));
        }
    }
    // Textures read from files are read again; empty ones are made again.
    // Glyph atlases are rasterised again by the font rebuild below.
    for (qelResourceNode& list : m_textures) {
        for (qelResourceNode* node = list.m_pNext; node != &list; node = node->m_pNext) {
            auto* texture = static_cast<qelTexture*>(node->m_pOwner);
            // Built-ins refilled above, and files that BuiltIn has just loaded, already have their
            // GPU texture and are passed over.
            if (texture->m_pTexture.IsValid()) continue;
            if (texture->IsEmptyTexture()) {
                texture->UploadEmpty();
                continue;
            }
            if (BuiltInByName(texture->GetName()) >= 0) continue;
            if (!g_pPakFile || !g_pPakFile->FileExists(texture->GetName())) continue;
            qelImage image;
            image.LoadFromFile(texture->GetName());
            // The object's own wrap and filter are reused, since the table does not know what the
            // first caller asked for.
            if (!image.IsEmpty()) texture->Upload(image, texture->Wrap(), texture->Filter());
        }
    }
    qelFont::RebuildTrueTypeFonts();
    FetchPrograms();
    if (qelRHI::cShaderManager) qelRHI::cShaderManager->ReloadShaders();
}

// Tries the built-ins, then the name's list, then the file. Wrap and filter count only when the
// texture is first made: a later request for the same name gets the existing object with its old
// settings.
qelTexture* qelRenderResourcesLocal::LoadTextureFromFile(const char* name, uint32 wrap, uint32 filter) {
    // A built-in that outlived Shutdown in another holder is taken back, so
    // that the one handed out stays alive when that holder lets go.
    const int32 builtIn = BuiltInByName(name);
    if (builtIn >= 0) return BuiltIn(static_cast<builtIn_t>(builtIn));
    if (qelTexture* found = FindTexture(name)) return found;

    qelImage image;
    image.LoadFromFile(name);
    // The default texture is not entered under the requested name, so each later request for a
    // missing file tries to read it again.
    if (image.IsEmpty()) {
        g_pSystem->DPrintf("qelRenderResourcesLocal::LoadTextureFromFile: %s not found, using default texture\n",
                           name);
        return BuiltIn(BT_DEFAULT);
    }
    auto* texture = new qelTexture(image, wrap, filter, m_textures[NameList(name)], name);
    if (!texture->m_pTexture.IsValid()) {
        g_pSystem->DPrintf(
            "qelRenderResourcesLocal::LoadTextureFromFile: allocation for %s failed, using default texture\n", name);
        // The failed object must go, or FindTexture would keep returning a texture with no GPU
        // data for this name.
        delete texture;
        return BuiltIn(BT_DEFAULT);
    }
    return texture;
}

qelTexture* qelRenderResourcesLocal::CreateTexture(const qelImage& image, const char* name, uint32 wrap,
                                                   uint32 filter) {
    // No search is made for an existing entry, so two calls with one name leave two separate
    // textures in the same list.
    return new qelTexture(image, wrap, filter, m_textures[NameList(name)], name);
}

qelTexture* qelRenderResourcesLocal::CreateEmptyTexture(const char* name, int32 width, int32 height,
                                                        rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat,
                                                        uint32 wrap, uint32 filter) {
    return new qelTexture(width, height, dataFormat, pixelFormat, wrap, filter, m_textures[NameList(name)], name);
}
