#pragma once
// "convertobj <file.obj> <material path>": a Wavefront OBJ model with its MTL
// library becomes a static mesh (version 2) under the base path, named after
// the OBJ with ".staticmesh" in place of everything from its first '.'.
//
// What it takes: polygons whose corners name a position, a texture
// coordinate and a normal ("f 1/2/3 ...", or "f 1//3 ..." with no texture
// coordinate, which reads as 0 0); an index below 0 counts back from the
// last entry read (-1 is the last). A convex polygon of more than three
// corners becomes a fan of triangles from its first corner; any other is
// cut by the editor's shape triangulation, in the plane it faces most, into
// triangles that cover exactly its outline. One that has no outline to
// follow (it crosses itself, as a bow-tie, a star or an outline wound twice
// does; its corners lie on one line; two of its corners are at one place)
// is cut into a fan all the same, with a warning for each such face naming
// its line and what is wrong with it. "v" positions (stored times
// 256), "vt", "vn" (numbers in any form strtod reads, exponents included),
// "usemtl" and the "newmtl" entries of each "mtllib" with the "map_Kd" each
// may have. Every "newmtl" is a section: one already named under the
// material path keeps its name (the game's own, as "exportobj" writes
// them), any other is named <material path>/<texture name up to its first
// '.'>, or after itself when untextured. No face is dropped: faces before
// any "usemtl" (or in an OBJ without "mtllib") go into a section of the
// default material, and faces of a material no "newmtl" declares into a
// section named as an untextured one; each is a warning. A texture not
// found next to the OBJ is a warning.
//
// What it promises: the file has the static mesh reader's layout (every
// section's name, triangle count and indices, then one block of vertices,
// each section's indices offset into it; one section gives the classic
// single-section bytes). A position used with two texture coordinates or
// normals becomes two vertices; the split costs time in proportion to the
// corners. Input it cannot take (a face of fewer than three corners, a
// corner without a position or normal index, a polygon that is not convex
// of more than MAX_CUT_CORNERS corners, an index naming no entry
// read, a "map_Kd" before any "newmtl", more than MAX_ENTRIES of a list,
// more than MAX_VERTICES vertices, a missing library, no face at all) is a
// warning naming the file, its line and what is wrong, and nothing is
// written: the mesh is written under a temporary name and renamed only
// when whole.

#include "core/types.h"
#include "framework/array.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "math/vector.h"

class qelLexer;

class qelObjImport {
public:
    // Entries each working list holds: positions (with those the split
    // adds), texture coordinates, normals and face corners.
    static constexpr uint32 MAX_ENTRIES = 300000;
    // Vertices a mesh may have: its indices are 16 bits.
    static constexpr uint32 MAX_VERTICES = 65536;
    // Corners of the largest polygon that is not convex: its cut takes time
    // growing with the cube of its corners at worst.
    static constexpr uint32 MAX_CUT_CORNERS = 256;
    // Bytes of a section name, NUL included, that the mesh reader takes.
    static constexpr int32 MAX_SECTION_NAME = 512;

    // The whole command; true when the mesh was written.
    bool Convert(const char* objName, const char* materialPath);

private:
    // A corner written "position//normal" has no texture coordinate.
    static constexpr int32 NO_COORD = 0;

    struct corner_t {
        int32 position;  // 1-based, as in the file
        int32 coord;     // NO_COORD when the corner names none
        int32 normal;
        int32 material;  // into m_usedNames
    };
    struct vec3_t {
        float x, y, z;
    };
    struct vec2_t {
        float u, v;
    };
    // A section of the mesh: its name as written and the "usemtl" name
    // (into m_usedNames) whose faces it holds, -1 for none.
    struct section_t {
        qelStr name;
        int32 usedName;
    };

    bool ParseObj(qelLexer* lexer);
    bool ReadFace(qelLexer* lexer);
    // How a polygon of more than three corners becomes triangles.
    enum class polygonCut_t { FAN, CUT, TOO_LARGE, CROSSES_ITSELF, NO_AREA, REPEATED_CORNER };

    bool AddPolygon(qelLexer* lexer, int32 line, const qelArray<corner_t>& polygon);
    polygonCut_t CutPolygon(const qelArray<corner_t>& polygon, qelArray<int32>& order) const;
    bool HasRepeatedCorner(const qelArray<corner_t>& polygon) const;
    bool Project(const qelArray<corner_t>& polygon, qelArray<qelVec2>& outline, bool& reversed) const;
    static int32 ConvexWindings(const qelArray<qelVec2>& outline);
    bool ReadCorner(const char* word, int32 line, corner_t& corner);
    bool ReadIndex(const char*& text, const char* word, int32 line, uint32 entries, int32& index);
    bool RefuseCorner(const char* word, int32 line, const char* fault) const;
    bool ReadFloats(qelLexer* lexer, float* out, int32 count, float scale);
    bool ReadLibraries(qelLexer* lexer);
    bool ReadLibrary(const qelStr& libraryName, int32 line);
    bool ParseLibrary(qelLexer* lexer);
    void WarnOfMissingTextures(uint32 firstMaterial) const;
    qelStr SectionName(const qelStr& material, const qelStr& texture) const;
    bool PlanSections();
    bool DeclaredBefore(uint32 material) const;
    bool HasRoom(qelLexer* lexer, uint32 length, const char* what);
    int32 UseMaterial(const qelStr& name);
    bool SplitSharedPositions();
    bool MakeFolderOf(const qelStr& path) const;
    static void WarnNotWritten(const char* path, int32 reason);
    bool WriteMesh(const char* temporary, const char* path);
    void Clear();

    qelStr m_objName;
    qelArray<vec3_t> m_positions{4096};
    qelArray<vec2_t> m_coords{4096};
    qelArray<vec3_t> m_normals{4096};
    qelArray<corner_t> m_corners{4096};
    qelArray<qelStr> m_materialNames{64};
    // Per material: its texture up to the first '.' and the whole file
    // name, both empty for an untextured one.
    qelArray<qelStr> m_textureNames{64};
    qelArray<qelStr> m_textureFiles{64};
    // Every name "usemtl" gave (the empty name first), kept once each.
    qelArray<qelStr> m_usedNames{64};
    qelHashMap<qelStr, int32> m_usedIndex;
    int32 m_currentMaterial = 0;
    qelStr m_materialPath;
    qelArray<section_t> m_sections{64};
};
