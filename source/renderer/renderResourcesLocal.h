#pragma once
// The registry's one implementation; the scene renderer reads its program
// pointers and tests read its tables.

#include "core/defManager.h"
#include "renderer/renderResources.h"

class qelRenderResourcesLocal final : public qelRenderResources {
public:
    static constexpr int32 TABLE_SIZE = 2048;
    static constexpr int32 NUM_PROGRAMS = 9;
    static constexpr int32 NUM_WORLD_PROGRAMS = 10;
    // Index of "progs/distanceField" among the programs.
    static constexpr int32 PROGRAM_DISTANCE_FIELD = 5;

    enum builtIn_t {
        BT_DEFAULT,
        BT_WHITE,
        BT_WIREFRAME,
        BT_WIREFRAME_SELECTED,
        BT_REFRACTION_MAP,
        BT_SIMPLE_SHADOW,
        BT_COUNT,
    };

    ~qelRenderResourcesLocal() override;

    void Init() override;
    void Clear() override;
    void Shutdown() override;
    void Restart() override;
    qelTexture* LoadTextureFromFile(const char* name, uint32 wrap, uint32 filter) override;
    qelTexture* CreateTexture(const qelImage& image, const char* name, uint32 wrap, uint32 filter) override;
    qelTexture* CreateEmptyTexture(const char* name, int32 width, int32 height, rhiDataFormat_t dataFormat,
                                   rhiPixelFormat_t pixelFormat, uint32 wrap, uint32 filter) override;
    qelStaticMesh* LoadStaticMesh(const char* name, rhiBufferUsage_t vertexUsage, bool fromDisk) override;
    qelSkinnedMesh* LoadSkinnedMesh(const char* name, bool fromDisk) override;
    int32 NumResources() const override;

    // The texture of that name in the table, newest first; null when none.
    qelTexture* FindTexture(const char* name) const;
    // h = h * 63 + c over the name's bytes, in 16 bits; the list is h & 2047.
    static uint32 NameList(const char* name);

    qelRefCountPtr<qelTexture> m_builtIns[BT_COUNT];
    qelRHIShader* m_programs[NUM_PROGRAMS] = {};
    qelRHIShader* m_worldPrograms[NUM_WORLD_PROGRAMS] = {};
    qelResourceNode m_textures[TABLE_SIZE];
    qelResourceNode m_staticMeshes[TABLE_SIZE];
    qelResourceNode m_skinnedMeshes[TABLE_SIZE];
    // Alternative meshes, by mesh file name; kept for the whole run (the
    // definitions' storage goes with the heap at exit).
    static qelDefManager& MeshSets();

private:
    // The built-in of the kind, made on the first request (the console asks
    // before Init runs).
    qelTexture* BuiltIn(builtIn_t kind);
    // The built-in's pixels as an image, or false for the refraction map,
    // which is a file.
    static bool BuiltInImage(builtIn_t kind, qelImage& image, uint32& filter);
    static int32 BuiltInByName(const char* name);
    void FetchPrograms();
    void DeletePrograms();
};

extern qelRenderResourcesLocal g_renderResourcesLocal;
