#pragma once
// The render-resources registry: every texture of the program keyed by file
// name, the renderer's built-in textures, and the shader programs the scene
// renderer draws with. A name is loaded once and shared; the registry hands
// a resource out without taking a reference for the caller, and an entry
// leaves its table only when its last reference is released.

#include "renderer/resource.h"
#include "renderer/texture.h"

class qelImage;
class qelRHIShader;
class qelStaticMesh;
class qelSkinnedMesh;

class qelRenderResources {
public:
    virtual ~qelRenderResources() = default;

    // Built-in textures and programs.
    virtual void Init() = 0;
    virtual void Clear() = 0;
    // Releases the built-in textures and deletes the programs; cached
    // textures stay in their table.
    virtual void Shutdown() = 0;
    // Makes every GPU texture and program again, with the same texture objects.
    virtual void Restart() = 0;
    // Never null: a file that cannot be decoded gives the default texture.
    virtual qelTexture* LoadTextureFromFile(const char* name, uint32 wrap, uint32 filter) = 0;
    // A new entry under the name, found before any older one.
    virtual qelTexture* CreateTexture(const qelImage& image, const char* name, uint32 wrap, uint32 filter) = 0;
    virtual qelTexture* CreateEmptyTexture(const char* name, int32 width, int32 height, rhiDataFormat_t dataFormat,
                                           rhiPixelFormat_t pixelFormat, uint32 wrap, uint32 filter) = 0;
    // Null when the file cannot be read or does not hold a whole mesh (a
    // damaged one is a warning naming the file).
    virtual qelStaticMesh* LoadStaticMesh(const char* name, rhiBufferUsage_t vertexUsage, bool fromDisk) = 0;
    virtual qelSkinnedMesh* LoadSkinnedMesh(const char* name, bool fromDisk) = 0;
    // Entries of the static-mesh table.
    virtual int32 NumResources() const = 0;
};

extern qelRenderResources* g_pRenderResources;

// Built-in texture names.
constexpr const char* TEXTURE_DEFAULT = "_default";
constexpr const char* TEXTURE_WHITE = "_white";
constexpr const char* TEXTURE_WIREFRAME = "_wireframeMesh";
constexpr const char* TEXTURE_WIREFRAME_SELECTED = "_wireframeMeshSelected";
constexpr const char* TEXTURE_SIMPLE_SHADOW = "_simpleShadow";
constexpr const char* TEXTURE_REFRACTION_MAP = "textures/special/refractionmap.png";
// Alternative meshes of skinned meshes, one block per mesh file name.
constexpr const char* MESH_SET_FILE = "defs/skinnedMeshSetInfo.txt";
