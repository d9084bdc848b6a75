#pragma once
// "convertobj <file.obj> <material path>": a Wavefront OBJ model with its MTL
// library becomes a static mesh (version 2) under the base path, beside the
// OBJ and named after it with ".staticmesh" in place of its file name's last
// extension ("models/v1.0/chair.obj" gives "models/v1.0/chair.staticmesh").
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
// may have; a library named again is not read again. Every "newmtl" is a
// section: one already named under the material path keeps its name (the
// game's own, as "exportobj" writes them; "<name>@<number>" loses the mark
// and number only where "exportobj" set a repeated name apart, that is where
// its library declared <name> before it), any other is named <material
// path>/<texture name up to its first '.'>, or after itself when untextured. No face is dropped: faces before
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
// more than MAX_MATERIALS materials, more than MAX_VERTICES vertices, a
// missing library, no face at all) is a warning naming the file, its line
// and what is wrong, and nothing is written; so is a folder given for the
// OBJ. The mesh is written by the rule every tool keeps
// (system/outputFile.h): under a temporary name renamed only when whole,
// never over the OBJ itself, a folder or a file the user may not write (a
// refusal comes before the model is read, naming the reason).

#include "core/types.h"
#include "framework/array.h"
#include "framework/hashMap.h"
#include "framework/keyedHash.h"
#include "framework/kstring.h"
#include "math/vector.h"

class qelLexer;

class qelObjImport {
public:
    // Entries each working list holds: positions (with those the split
    // adds), texture coordinates, normals and face corners.
    static constexpr uint32 MAX_ENTRIES = 300000;
    // Materials the MTL libraries may declare: a mesh has no more sections
    // that could each draw a vertex of their own.
    static constexpr uint32 MAX_MATERIALS = 65536;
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
    // `objLine` is the OBJ's "mtllib" line that names the library.
    bool ParseLibrary(qelLexer* lexer, const qelStr& libraryName, int32 objLine);
    // A "newmtl"; `declaredHere` holds the names its library declared before.
    void AddMaterial(const qelStr& name, qelHashMap<qelOutsideName, int32>& declaredHere);
    void WarnOfMissingTextures(uint32 firstMaterial) const;
    qelStr SectionName(const qelStr& material, const qelStr& texture, bool setApart) const;
    bool PlanSections();
    bool HasRoom(qelLexer* lexer, uint32 length, const char* what);
    // The index of a "usemtl" name (of the line given); -1, with the
    // warning, past MAX_MATERIALS.
    int32 UseMaterial(const qelStr& name, int32 line);
    bool SplitSharedPositions();
    bool MayWrite(const char* objName, const qelStr& path) const;
    bool MakeFolderOf(const qelStr& path) const;
    static void WarnNotWritten(const char* path, int32 reason);
    // Each section's vertex numbers and the corners that give the vertices;
    // false, with the warning, past MAX_VERTICES.
    bool LayOutMesh();
    bool Write(const qelStr& path);
    // False with errno saying why.
    bool WriteMesh(const char* temporary) const;
    void Clear();

    qelStr m_objName;
    qelArray<vec3_t> m_positions{4096};
    qelArray<vec2_t> m_coords{4096};
    qelArray<vec3_t> m_normals{4096};
    qelArray<corner_t> m_corners{4096};
    // The lists that grow with the materials take steps as large as the
    // others': a list grows by whole steps, so small ones would cost time
    // growing with the square of the materials.
    qelArray<qelStr> m_materialNames{4096};
    // Each material name's first declaration, and whether "exportobj" set
    // a material's name apart from an earlier one of its library. The name
    // tables hash under the run's key: a file cannot aim many names at one
    // bucket.
    qelHashMap<qelOutsideName, int32> m_materialIndex;
    qelArray<bool> m_setApart{4096};
    // The libraries read, by their names in lower case.
    qelHashMap<qelOutsideName, int32> m_libraryIndex;
    // Per material: its texture up to the first '.' and the whole file
    // name, both empty for an untextured one.
    qelArray<qelStr> m_textureNames{4096};
    qelArray<qelStr> m_textureFiles{4096};
    // Every name "usemtl" gave (the empty name first), kept once each.
    qelArray<qelStr> m_usedNames{4096};
    qelHashMap<qelOutsideName, int32> m_usedIndex;
    int32 m_currentMaterial = 0;
    qelStr m_materialPath;
    qelArray<section_t> m_sections{4096};
    // The mesh as LayOutMesh lays it out.
    qelArray<uint16> m_indices{4096};
    qelArray<uint32> m_triangleCounts{4096};
    qelArray<uint32> m_vertexCorners{4096};
};
