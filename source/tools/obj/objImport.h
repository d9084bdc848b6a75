#pragma once
// "convertobj <file.obj> <material path>": a Wavefront OBJ model with its MTL
// library becomes a static mesh (version 2) under the base path, named after
// the OBJ with ".staticmesh" in place of everything from its first '.'.
//
// What it takes: triangles whose corners name a position, a texture
// coordinate and a normal ("f 1/2/3 ..."; only the first three corners of a
// polygon), "v" positions (stored times 256), "vt", "vn", "usemtl" and the
// "newmtl" / "map_Kd" pairs of each "mtllib". Every "newmtl" is a section
// named <material path>/<texture name up to its first '.'>; a face whose
// material no "newmtl" gave is dropped.
//
// What it promises: the file has the static mesh reader's layout (every
// section's name, triangle count and indices, then one block of vertices,
// each section's indices offset into it; one section gives the classic
// single-section bytes). A position used with two texture coordinates or
// normals becomes two vertices. Input it cannot take (a corner missing an
// index, an index naming no entry read, unequal "newmtl" and "map_Kd" counts,
// more than MAX_ENTRIES of a list, more than MAX_VERTICES vertices, a missing
// library) is a warning naming the file, and nothing is written: the mesh is
// written under a temporary name and renamed only when whole.

#include "core/types.h"
#include "framework/array.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"

class qelLexer;

class qelObjImport {
public:
    // Entries each working list holds: positions (with those the split
    // adds), texture coordinates, normals and face corners.
    static constexpr uint32 MAX_ENTRIES = 300000;
    // Vertices a mesh may have: its indices are 16 bits.
    static constexpr uint32 MAX_VERTICES = 65536;
    // Bytes of a section name, NUL included, that the mesh reader takes.
    static constexpr int32 MAX_SECTION_NAME = 512;

    // The whole command; true when the mesh was written.
    bool Convert(const char* objName, const char* materialPath);

private:
    struct corner_t {
        int32 position;  // 1-based, as in the file
        int32 coord;
        int32 normal;
        int32 material;  // into m_usedNames
    };
    struct vec3_t {
        float x, y, z;
    };
    struct vec2_t {
        float u, v;
    };
    class cornerLists_t;

    bool ParseObj(qelLexer* lexer);
    bool ReadFace(qelLexer* lexer);
    bool ReadCorner(qelLexer* lexer, int32 line, corner_t& corner);
    bool ReadIndex(qelLexer* lexer, int32 line, uint32 entries, int32& index);
    bool ReadFloats(qelLexer* lexer, float* out, int32 count, float scale);
    bool ReadLibrary(const qelStr& libraryName, int32 line);
    bool ParseLibrary(qelLexer* lexer);
    bool HasRoom(qelLexer* lexer, uint32 length, const char* what);
    int32 UseMaterial(const qelStr& name);
    bool SplitSharedPositions();
    bool WriteMesh(const char* temporary, const char* path);
    void Clear();

    qelStr m_objName;
    qelArray<vec3_t> m_positions{4096};
    qelArray<vec2_t> m_coords{4096};
    qelArray<vec3_t> m_normals{4096};
    qelArray<corner_t> m_corners{4096};
    qelArray<qelStr> m_materialNames{64};
    qelArray<qelStr> m_textureNames{64};
    // Every name "usemtl" gave (the empty name first), kept once each.
    qelArray<qelStr> m_usedNames{64};
    qelHashMap<qelStr, int32> m_usedIndex;
    int32 m_currentMaterial = 0;
    qelStr m_materialPath;
};
