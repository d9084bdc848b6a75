#include "tools/obj/objImport.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "core/cmd.h"
#include "core/lexer.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "framework/binFile.h"
#include "framework/hashMap.h"
#include "math/vector.h"
#include "renderer/material.h"
#include "renderer/meshFormat.h"
#include "system/fileSystem.h"
#include "system/outputFile.h"
#include "system/system.h"
#include "tools/editor/editorShape.h"
#include "tools/obj/objExport.h"
#include "tools/obj/objProgress.h"

namespace {

// Position units per OBJ unit.
constexpr float POSITION_SCALE = 256.0f;

// The lexer keeps at most this many characters of one token; a longer run
// would end the program, so a file holding one is refused first.
constexpr int32 LONGEST_WORD = qelLexer::MAX_TOKEN - 1;

bool IsWordChar(uint8 c) {
    const qelParser::charClass_t cls = qelParser::CharClass(c);
    return cls == qelParser::CC_NUMBER || cls == qelParser::CC_IDENTIFIER;
}

// The line of the first word too long for the lexer, or 0 when there is none.
int32 LineOfOverlongWord(const char* text, int32 length) {
    int32 line = 1;
    int32 run = 0;
    for (int32 i = 0; i < length && text[i]; i++) {
        const uint8 c = static_cast<uint8>(text[i]);
        if (c == '\n') line++;
        run = IsWordChar(c) ? run + 1 : 0;
        if (run > LONGEST_WORD) return line;
    }
    return 0;
}

// A lexer over a text file of the package file system, without
// preprocessing; unknown symbols and quotes are plain tokens, since an OBJ
// or MTL file may hold any of them. Null, with the warning, when the file
// is missing or holds a word too long to read.
qelLexer* OpenText(const char* name) {
    void* data = nullptr;
    const int32 length = g_pPakFile->OpenFile(name, &data, g_tagFile);
    if (length < 0 || !data) {
        g_pSystem->Warning("qelParser::Open: %s not found\n", name);
        return nullptr;
    }
    if (const int32 line = LineOfOverlongWord(static_cast<const char*>(data), length)) {
        g_pSystem->Warning("convertobj: %s line %i: a word longer than %i characters\n", name, line, LONGEST_WORD);
        QEL_FREE(data);
        return nullptr;
    }
    qelLexer* lexer = g_parser.OpenBuffer(name, static_cast<char*>(data), length);
    lexer->SetFlags(LEXFL_UNKNOWN_SYMBOLS | LEXFL_QUOTE_CHAR);
    return lexer;
}

bool TokenIs(const qelLexer* lexer, const char* word) { return std::strcmp(lexer->GetToken(), word) == 0; }

// The name with '/' separators and one '/' at its end.
qelStr MaterialPrefix(const char* path) {
    qelStr prefix(path);
    prefix.ReplaceChars("\\", '/');
    prefix += '/';
    return prefix;
}

// The OBJ's name without the last extension of its file name, as a
// ".staticmesh" name beside it ("models/v1.0/chair.obj" gives
// "models/v1.0/chair.staticmesh"); "" when that leaves no file name or
// leads out of the base path.
qelStr OutputName(const char* objName) {
    qelStr name(objName);
    name.ReplaceChars("\\", '/');
    const int32 fileStart = name.LastIndexOf('/') + 1;
    const int32 dot = name.LastIndexOf('.');
    if (dot > fileStart) name.Truncate(dot);
    if (name.Length() == fileStart || dot == fileStart) return qelStr();
    name += ".staticmesh";
    return qelPakFile_StaysUnderBasePath(name.c_str()) ? name : qelStr();
}

// A folder on disk under the base path, or one the packages hold files below.
bool IsFolderName(const char* name) {
    if (Sys_DirectoryExists(qelStr::MakeBasePath(name).c_str())) return true;
    qelStr prefix(name);
    prefix.ReplaceChars("\\", '/');
    if (prefix.IsEmpty()) return false;
    if (prefix[prefix.Length() - 1] != '/') prefix += '/';
    qelArray<qelStr> below(4);
    g_pPakFile->GetFileList(below, prefix.c_str(), 1);
    return below.Length() > 0;
}

// The rest of the lexer's current line as it stands in the text, the lexer
// left at the start of the next line. Positions, coordinates, normals and
// faces are read from it rather than as tokens: the lexer would take "//"
// in "1//3" for a comment and split "1e-3" into three words.
qelStr RestOfLine(qelLexer* lexer) {
    qelStr line;
    for (;;) {
        const char c = lexer->GetChar();
        if (c == '\n' || c == '\0') break;
        line += c;
    }
    int32 number = 0;
    int32 column = 0;
    int32 position = 0;
    lexer->GetPosition(number, column, position);
    lexer->SetPosition(number + 1, 1, position);
    return line;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The words of a line, split at blanks, up to a '#' that starts a comment.
void SplitWords(const qelStr& line, qelArray<qelStr>& words) {
    words.Clear();
    const char* c = line.c_str();
    for (;;) {
        while (*c && IsBlank(*c)) c++;
        if (!*c || *c == '#') return;
        const char* start = c;
        while (*c && !IsBlank(*c)) c++;
        words.Push(qelStr(start, static_cast<int32>(c - start)));
    }
}

// The line's text up to a '#' that starts a comment, without the blanks
// around it: one name that may hold blanks of its own.
qelStr WholeName(const qelStr& line) {
    const char* start = line.c_str();
    while (*start && IsBlank(*start)) start++;
    const char* end = start;
    while (*end && *end != '#') end++;
    while (end > start && IsBlank(end[-1])) end--;
    return qelStr(start, static_cast<int32>(end - start));
}

// The folder of the OBJ, with its last separator.
qelStr FolderOf(const char* objName) {
    const char* slash = std::strrchr(objName, '/');
    const char* backslash = std::strrchr(objName, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last ? qelStr(objName, static_cast<int32>(last - objName + 1)) : qelStr();
}

}  // namespace

bool qelObjImport::Convert(const char* objName, const char* materialPath) {
    if (!materialPath[0]) {
        g_pSystem->Warning("convertobj: the material path is empty\n");
        return false;
    }
    if (IsFolderName(objName)) {
        g_pSystem->Warning("convertobj: %s is a folder, not an OBJ model\n", objName);
        return false;
    }
    const qelStr output = OutputName(objName);
    if (output.IsEmpty()) {
        g_pSystem->Warning("convertobj: \"%s\" does not name a mesh below the base path\n", objName);
        return false;
    }
    const qelStr path = qelStr::MakeBasePath(output.c_str());
    // Refused before the model is read: the reading may take long.
    if (!MayWrite(objName, path)) return false;
    qelLexer* lexer = OpenText(objName);
    if (!lexer) return false;

    m_objName = objName;
    m_materialPath = MaterialPrefix(materialPath);
    qelObjProgress progress;
    bool converted = ParseObj(lexer);
    g_parser.Close();
    if (converted && m_corners.Length() == 0) {
        g_pSystem->Warning("convertobj: %s has no faces; nothing is written\n", objName);
        converted = false;
    }
    converted = converted && PlanSections() && SplitSharedPositions();
    if (converted) {
        progress.Show(true, "Writing %s", output.c_str());
        converted = LayOutMesh() && MakeFolderOf(path) && Write(path);
    }
    if (converted) g_pSystem->Printf("convertobj: wrote %s\n", path.c_str());
    Clear();
    return converted;
}

// The mesh goes where the user may write, by the rule every tool keeps, and
// never over the model it is made from (an OBJ named "<name>.staticmesh").
bool qelObjImport::MayWrite(const char* objName, const qelStr& path) const {
    if (Sys_SameFile(qelStr::MakeBasePath(objName).c_str(), path.c_str())) {
        g_pSystem->Warning("convertobj: could not write %s: it is the OBJ model itself\n", path.c_str());
        return false;
    }
    const int32 refusal = Sys_OutputRefusal(path.c_str());
    if (refusal != 0) WarnNotWritten(path.c_str(), refusal);
    return refusal == 0;
}

// Written under a temporary name and renamed into place only when whole.
bool qelObjImport::Write(const qelStr& path) {
    const int32 failure = Sys_ReplaceFile(path.c_str(), [this](const char* written) {
        return WriteMesh(written);
    });
    if (failure != 0) WarnNotWritten(path.c_str(), failure);
    return failure == 0;
}

// The OBJ may come from a package, with no folder of its name on disk yet.
bool qelObjImport::MakeFolderOf(const qelStr& path) const {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path.c_str()).parent_path(), error);
    if (!error) return true;
    WarnNotWritten(path.c_str(), error.value());
    return false;
}

void qelObjImport::WarnNotWritten(const char* path, int32 reason) {
    if (reason == 0) {
        g_pSystem->Warning("convertobj: could not write %s\n", path);
    } else {
        g_pSystem->Warning("convertobj: could not write %s: %s\n", path, Sys_FailureText(reason));
    }
}

void qelObjImport::Clear() {
    m_positions.Empty();
    m_coords.Empty();
    m_normals.Empty();
    m_corners.Empty();
    m_materialNames.Empty();
    m_textureNames.Empty();
    m_textureFiles.Empty();
    m_usedNames.Empty();
    m_usedIndex.Clear();
    m_materialIndex.Clear();
    m_libraryIndex.Clear();
    m_setApart.Empty();
    m_currentMaterial = 0;
    m_sections.Empty();
    m_indices.Empty();
    m_triangleCounts.Empty();
    m_vertexCorners.Empty();
}

// ---------------------------------------------------------------------------
// Reading the OBJ

bool qelObjImport::ParseObj(qelLexer* lexer) {
    m_currentMaterial = UseMaterial(qelStr(), 0);
    qelObjProgress progress;
    lexer->ReadToken();
    while (!lexer->IsEndToken()) {
        progress.Show(false, "Parsing .obj file line## %i", lexer->Line());
        bool read = true;
        if (lexer->GetTokenType() == TK_POUND || TokenIs(lexer, "s")) {
            lexer->SkipLine();
        } else if (TokenIs(lexer, "f")) {
            read = ReadFace(lexer);
        } else if (TokenIs(lexer, "mtllib")) {
            read = ReadLibraries(lexer);
        } else if (TokenIs(lexer, "usemtl")) {
            const int32 line = lexer->Line();
            m_currentMaterial = UseMaterial(lexer->GetLine(), line);
            read = m_currentMaterial >= 0;
        } else if (TokenIs(lexer, "v")) {
            vec3_t p;
            read = HasRoom(lexer, m_positions.Length(), "positions") && ReadFloats(lexer, &p.x, 3, POSITION_SCALE);
            if (read) m_positions.Push(p);
        } else if (TokenIs(lexer, "vt")) {
            vec2_t t;
            read = HasRoom(lexer, m_coords.Length(), "texture coordinates") && ReadFloats(lexer, &t.u, 2, 1.0f);
            if (read) m_coords.Push(t);
        } else if (TokenIs(lexer, "vn")) {
            vec3_t n;
            read = HasRoom(lexer, m_normals.Length(), "normals") && ReadFloats(lexer, &n.x, 3, 1.0f);
            if (read) m_normals.Push(n);
        } else {
            // "o", "g" and every other word: the names after it are not
            // read, so an object named "f" is not taken for a face.
            lexer->SkipLine();
        }
        if (!read) return false;
        lexer->ReadToken();
    }
    return true;
}

bool qelObjImport::HasRoom(qelLexer* lexer, uint32 length, const char* what) {
    if (length < MAX_ENTRIES) return true;
    g_pSystem->Warning("convertobj: %s line %i: more than %u %s\n", m_objName.c_str(), lexer->Line(), MAX_ENTRIES,
                       what);
    return false;
}

// The first `count` numbers of the rest of the line ("1e-3" and the like
// included), each times the scale; further words are ignored.
bool qelObjImport::ReadFloats(qelLexer* lexer, float* out, int32 count, float scale) {
    const int32 line = lexer->Line();
    qelArray<qelStr> words(8);
    SplitWords(RestOfLine(lexer), words);
    for (int32 i = 0; i < count; i++) {
        const char* word = i < static_cast<int32>(words.Length()) ? words[static_cast<uint32>(i)].c_str() : "";
        char* end = nullptr;
        const double read = std::strtod(word, &end);
        const double value = end != word && *end == '\0' ? read * scale : NAN;
        if (!(std::fabs(value) <= FLT_MAX)) {
            g_pSystem->Warning("convertobj: %s line %i: \"%s\" is not a number in range\n", m_objName.c_str(), line,
                               word);
            return false;
        }
        out[i] = static_cast<float>(value);
    }
    return true;
}

int32 qelObjImport::UseMaterial(const qelStr& name, int32 line) {
    if (const auto* found = m_usedIndex.Find(name)) return found->value;
    if (m_usedNames.Length() > MAX_MATERIALS) {
        g_pSystem->Warning("convertobj: %s line %i: more than %u material names\n", m_objName.c_str(), line,
                           MAX_MATERIALS);
        return -1;
    }
    m_usedNames.Push(name);
    const int32 index = static_cast<int32>(m_usedNames.Length() - 1);
    m_usedIndex.Add(name, index);
    return index;
}

// Every corner of the line, as triangles of the polygon they outline.
bool qelObjImport::ReadFace(qelLexer* lexer) {
    const int32 line = lexer->Line();
    qelArray<qelStr> words(8);
    SplitWords(RestOfLine(lexer), words);
    // A second "f" on the line is read over as well.
    const uint32 first = words.Length() > 0 && words[0] == "f" ? 1 : 0;
    qelArray<corner_t> polygon(8);
    for (uint32 w = first; w < words.Length(); w++) {
        corner_t corner;
        if (!ReadCorner(words[w].c_str(), line, corner)) return false;
        polygon.Push(corner);
    }
    if (polygon.Length() < 3) {
        g_pSystem->Warning("convertobj: %s line %i: a face of %u corners; a face needs at least 3\n",
                           m_objName.c_str(), line, polygon.Length());
        return false;
    }
    return AddPolygon(lexer, line, polygon);
}

// A convex polygon is a fan from its first corner; any other is cut along
// its outline. One that cannot be cut along its outline (it crosses itself,
// has no area or has two corners at one place) is cut into a fan all the
// same, with a warning naming its line and what is wrong with it.
bool qelObjImport::AddPolygon(qelLexer* lexer, int32 line, const qelArray<corner_t>& polygon) {
    qelArray<int32> order(16);
    const polygonCut_t cut = polygon.Length() > 3 ? CutPolygon(polygon, order) : polygonCut_t::FAN;
    if (cut == polygonCut_t::TOO_LARGE) {
        g_pSystem->Warning("convertobj: %s line %i: a polygon of %u corners is not convex; one of at most %u is cut\n",
                           m_objName.c_str(), line, polygon.Length(), MAX_CUT_CORNERS);
        return false;
    }
    const char* fault = nullptr;
    if (cut == polygonCut_t::CROSSES_ITSELF) fault = "crosses itself";
    if (cut == polygonCut_t::NO_AREA) fault = "has no area: its corners lie on one line";
    if (cut == polygonCut_t::REPEATED_CORNER) fault = "has no outline to follow: two of its corners are at one place";
    if (fault) {
        g_pSystem->Warning("convertobj: %s line %i: a polygon of %u corners %s; it is cut into triangles from its "
                           "first corner\n", m_objName.c_str(), line, polygon.Length(), fault);
    }
    if (order.Length() == 0) {
        for (uint32 k = 1; k + 1 < polygon.Length(); k++) {
            order.Push(0);
            order.Push(static_cast<int32>(k));
            order.Push(static_cast<int32>(k + 1));
        }
    }
    for (int32 k : order) {
        if (!HasRoom(lexer, m_corners.Length(), "face corners")) return false;
        m_corners.Push(polygon[uint32(k)]);
    }
    return true;
}

// How a polygon of more than three corners is to be cut. The faults are
// looked for before the convex shortcut: a polygon whose turns all go one
// way may still cross itself (a star, an outline wound twice), and one
// whose corners are out of order (a bow-tie) has no normal to turn about.
qelObjImport::polygonCut_t qelObjImport::CutPolygon(const qelArray<corner_t>& polygon, qelArray<int32>& order) const {
    if (HasRepeatedCorner(polygon)) return polygonCut_t::REPEATED_CORNER;
    qelArray<qelVec2> outline(16);
    bool reversed = false;
    if (!Project(polygon, outline, reversed)) return polygonCut_t::NO_AREA;
    const int32 windings = ConvexWindings(outline);
    if (windings == 1) return polygonCut_t::FAN;
    if (windings > 1) return polygonCut_t::CROSSES_ITSELF;
    if (polygon.Length() > MAX_CUT_CORNERS) return polygonCut_t::TOO_LARGE;
    qelArray<editorShapeTriangle_t> triangles(16);
    if (!EditorShape_Triangulate(outline, triangles)) {
        return EditorShape_Check(outline) == editorShapeFault::NO_AREA ? polygonCut_t::NO_AREA
                                                                       : polygonCut_t::CROSSES_ITSELF;
    }
    for (const editorShapeTriangle_t& t : triangles) {
        order.Push(t.a);
        order.Push(reversed ? t.c : t.b);
        order.Push(reversed ? t.b : t.c);
    }
    return polygonCut_t::CUT;
}

// Two corners at the same place, found by sorting the corners by position
// so that a polygon of many corners costs no more than the sort.
bool qelObjImport::HasRepeatedCorner(const qelArray<corner_t>& polygon) const {
    qelArray<uint32> sorted(16);
    for (uint32 i = 0; i < polygon.Length(); i++) sorted.Push(uint32(polygon[i].position - 1));
    auto less = [&](uint32 a, uint32 b) {
        const vec3_t& p = m_positions[a];
        const vec3_t& q = m_positions[b];
        if (p.x != q.x) return p.x < q.x;
        if (p.y != q.y) return p.y < q.y;
        return p.z < q.z;
    };
    std::sort(sorted.Data(), sorted.Data() + sorted.Length(), less);
    for (uint32 i = 1; i < sorted.Length(); i++) {
        if (!less(sorted[i - 1], sorted[i])) return true;
    }
    return false;
}

// The polygon seen along the axis its normal is nearest to, the two other
// axes in turn after it, so that the outline runs counter-clockwise there
// unless `reversed`. The normal is Newell's; for an outline whose parts
// wind opposite ways (a bow-tie) that sum is next to nothing, and the
// largest turn between two edges gives the plane instead. False when every
// turn is none: the corners lie on one line.
bool qelObjImport::Project(const qelArray<corner_t>& polygon, qelArray<qelVec2>& outline, bool& reversed) const {
    const uint32 count = polygon.Length();
    auto at = [&](uint32 i) -> const vec3_t& { return m_positions[uint32(polygon[i % count].position - 1)]; };
    double newell[3] = {0.0, 0.0, 0.0};
    double turn[3] = {0.0, 0.0, 0.0};
    double largestTurn = 0.0;
    for (uint32 i = 0; i < count; i++) {
        const vec3_t& p = at(i);
        const vec3_t& q = at(i + 1);
        const vec3_t& r = at(i + 2);
        newell[0] += (double(p.y) - q.y) * (double(p.z) + q.z);
        newell[1] += (double(p.z) - q.z) * (double(p.x) + q.x);
        newell[2] += (double(p.x) - q.x) * (double(p.y) + q.y);
        const double e[3] = {double(q.x) - p.x, double(q.y) - p.y, double(q.z) - p.z};
        const double f[3] = {double(r.x) - q.x, double(r.y) - q.y, double(r.z) - q.z};
        const double c[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
        const double size = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
        if (size > largestTurn) {
            largestTurn = size;
            for (int32 k = 0; k < 3; k++) turn[k] = c[k];
        }
    }
    if (largestTurn == 0.0) return false;
    const double newellSize = newell[0] * newell[0] + newell[1] * newell[1] + newell[2] * newell[2];
    const double* normal = newellSize > 1e-12 * largestTurn ? newell : turn;
    int32 axis = 2;
    if (std::fabs(normal[0]) >= std::fabs(normal[1]) && std::fabs(normal[0]) >= std::fabs(normal[2])) {
        axis = 0;
    } else if (std::fabs(normal[1]) >= std::fabs(normal[2])) {
        axis = 1;
    }
    for (uint32 i = 0; i < count; i++) {
        const vec3_t& p = at(i);
        const float xyz[3] = {p.x, p.y, p.z};
        outline.Push(qelVec2(xyz[(axis + 1) % 3], xyz[(axis + 2) % 3]));
    }
    reversed = normal[axis] < 0.0;
    return true;
}

// For an outline whose every turn goes the same way (or straight on), how
// many times it winds round; 0 when its turns go both ways or one turns
// straight back.
int32 qelObjImport::ConvexWindings(const qelArray<qelVec2>& outline) {
    const uint32 count = outline.Length();
    int32 side = 0;
    double turned = 0.0;
    for (uint32 i = 0; i < count; i++) {
        const qelVec2& p = outline[i];
        const qelVec2& q = outline[(i + 1) % count];
        const qelVec2& r = outline[(i + 2) % count];
        const double ex = double(q.x) - p.x;
        const double ey = double(q.y) - p.y;
        const double fx = double(r.x) - q.x;
        const double fy = double(r.y) - q.y;
        const double cross = ex * fy - ey * fx;
        const double dot = ex * fx + ey * fy;
        if (cross == 0.0 && dot < 0.0) return 0;
        const int32 sign = (cross > 0.0) - (cross < 0.0);
        if (sign != 0 && side != 0 && sign != side) return 0;
        if (sign != 0) side = sign;
        turned += std::atan2(cross, dot);
    }
    return static_cast<int32>(std::lround(std::fabs(turned) / (2.0 * M_PI)));
}

// "position/coordinate/normal" or "position//normal" (no coordinate: it
// reads as 0 0).
bool qelObjImport::ReadCorner(const char* word, int32 line, corner_t& corner) {
    corner.material = m_currentMaterial;
    corner.coord = NO_COORD;
    const char* rest = word;
    if (!ReadIndex(rest, word, line, m_positions.Length(), corner.position)) return false;
    if (*rest != '/') return RefuseCorner(word, line, "has no normal index");
    rest++;
    if (*rest != '/' && !ReadIndex(rest, word, line, m_coords.Length(), corner.coord)) return false;
    if (*rest != '/') return RefuseCorner(word, line, "has no normal index");
    rest++;
    if (!ReadIndex(rest, word, line, m_normals.Length(), corner.normal)) return false;
    return *rest == '\0' || RefuseCorner(word, line, "has more after its normal index");
}

bool qelObjImport::RefuseCorner(const char* word, int32 line, const char* fault) const {
    g_pSystem->Warning("convertobj: %s line %i: the face corner \"%s\" %s\n", m_objName.c_str(), line, word,
                       fault);
    return false;
}

// The decimal number at `text` as an index into a list of `entries` read so
// far, 1-based, or counted back from the last entry read when below 0;
// `text` is left after it.
bool qelObjImport::ReadIndex(const char*& text, const char* word, int32 line, uint32 entries, int32& index) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text) {
        if (text == word) return RefuseCorner(word, line, "does not start with a position index");
        return RefuseCorner(word, line, *text ? "has something other than a number for an index"
                                              : "has no normal index");
    }
    const long named = value < 0 ? static_cast<long>(entries) + 1 + value : value;
    if (named < 1 || named > static_cast<long>(entries)) {
        const qelStr written(text, static_cast<int32>(end - text));
        g_pSystem->Warning("convertobj: %s line %i: index %s names none of the %u entries read\n", m_objName.c_str(),
                           line, written.c_str(), entries);
        return false;
    }
    text = end;
    index = static_cast<int32>(named);
    return true;
}

// ---------------------------------------------------------------------------
// The MTL library

// Every library the line names, in turn; one already read is not read again.
bool qelObjImport::ReadLibraries(qelLexer* lexer) {
    const int32 line = lexer->Line();
    const qelStr text = RestOfLine(lexer);
    qelArray<qelStr> names(4);
    SplitWords(text, names);
    if (names.Length() == 0) {
        g_pSystem->Warning("convertobj: %s line %i: \"mtllib\" names no library\n", m_objName.c_str(), line);
        return false;
    }
    // The export writes "mtllib my crate.mtl" for a mesh named with a
    // blank: a whole line that names a library is that one library, and
    // only otherwise are its words several.
    const qelStr whole = WholeName(text);
    if (names.Length() > 1 && g_pPakFile->FileExists((FolderOf(m_objName.c_str()) + whole).c_str())) {
        return ReadLibrary(whole, line);
    }
    for (const qelStr& name : names) {
        if (!ReadLibrary(name, line)) return false;
    }
    return true;
}

bool qelObjImport::ReadLibrary(const qelStr& libraryName, int32 line) {
    const qelStr fullName = FolderOf(m_objName.c_str()) + libraryName;
    // The package file system matches names whatever their letter case.
    qelStr key = fullName;
    key.ToLower();
    if (m_libraryIndex.Find(key)) return true;
    m_libraryIndex.Add(key, 0);
    if (!g_pPakFile->FileExists(fullName.c_str())) {
        g_pSystem->Warning("qelParser::Open: %s not found\n", fullName.c_str());
        g_pSystem->Warning("convertobj: %s line %i: %s not found\n", m_objName.c_str(), line, libraryName.c_str());
        return false;
    }
    qelLexer* lexer = OpenText(fullName.c_str());
    if (!lexer) return false;
    const uint32 materialsBefore = m_materialNames.Length();
    const bool parsed = ParseLibrary(lexer, fullName, line);
    g_parser.Close();
    if (!parsed) return false;
    WarnOfMissingTextures(materialsBefore);
    return true;
}

// Each "map_Kd" belongs to the "newmtl" before it; a material without one
// is untextured. False, with the warning, for a "map_Kd" that no "newmtl"
// comes before and for a material past MAX_MATERIALS.
bool qelObjImport::ParseLibrary(qelLexer* lexer, const qelStr& libraryName, int32 objLine) {
    const uint32 materialsBefore = m_materialNames.Length();
    // The names this library declared so far: "exportobj" sets a repeated
    // name apart only after the name itself.
    qelHashMap<qelOutsideName, int32> declaredHere;
    lexer->ReadToken();
    while (!lexer->IsEndToken()) {
        if (lexer->GetTokenType() == TK_POUND) {
            lexer->SkipLine();
        } else if (TokenIs(lexer, "newmtl")) {
            if (m_materialNames.Length() >= MAX_MATERIALS) {
                g_pSystem->Warning("convertobj: %s line %i: more than %u materials\n", libraryName.c_str(),
                                   lexer->Line(), MAX_MATERIALS);
                return false;
            }
            qelStr name = lexer->GetLine();
            const int32 repeated = name.IndexOf("newmtl");
            if (repeated >= 0) name.Remove(0, repeated + 6);
            AddMaterial(name, declaredHere);
        } else if (TokenIs(lexer, "map_Kd")) {
            if (m_materialNames.Length() == materialsBefore) {
                g_pSystem->Warning("convertobj: %s line %i: %s has a \"map_Kd\" line before any \"newmtl\"\n",
                                   m_objName.c_str(), objLine, libraryName.c_str());
                return false;
            }
            const qelStr file = lexer->GetLine();
            qelStr texture = file;
            texture.StripExtension();
            m_textureNames.Last() = texture;
            m_textureFiles.Last() = file;
        }
        lexer->ReadToken();
    }
    return true;
}

void qelObjImport::AddMaterial(const qelStr& name, qelHashMap<qelOutsideName, int32>& declaredHere) {
    const int32 index = static_cast<int32>(m_materialNames.Length());
    const qelStr shared = qelObjExport::SharedName(name);
    m_setApart.Push(shared != name && declaredHere.Find(shared) != nullptr);
    if (!declaredHere.Find(name)) declaredHere.Add(name, index);
    if (!m_materialIndex.Find(name)) m_materialIndex.Add(name, index);
    m_materialNames.Push(name);
    m_textureNames.Push(qelStr());
    m_textureFiles.Push(qelStr());
}

// A texture the package file system does not hold next to the OBJ: the mesh
// is still written, but it would draw with the default texture.
void qelObjImport::WarnOfMissingTextures(uint32 firstMaterial) const {
    for (uint32 n = firstMaterial; n < m_materialNames.Length(); n++) {
        if (m_textureFiles[n].IsEmpty()) continue;
        const qelStr path = FolderOf(m_objName.c_str()) + m_textureFiles[n];
        if (g_pPakFile->FileExists(path.c_str())) continue;
        g_pSystem->Warning("convertobj: %s: the texture %s of material %s is not found\n", m_objName.c_str(),
                           path.c_str(), m_materialNames[n].c_str());
    }
}

// A material already named under the material path (as "exportobj" writes
// the game's own) keeps its name, without the number "exportobj" sets a
// repeated name apart with where it did so (`setApart`); any other is named
// after its texture, or after itself when it has none.
qelStr qelObjImport::SectionName(const qelStr& material, const qelStr& texture, bool setApart) const {
    if (strncasecmp(material.c_str(), m_materialPath.c_str(), size_t(m_materialPath.Length())) == 0 &&
        material.Length() > m_materialPath.Length()) {
        return setApart ? qelObjExport::SharedName(material) : material;
    }
    if (!texture.IsEmpty()) return m_materialPath + texture;
    return m_materialPath + material;
}

// A section for each "newmtl", in the library's order, then one for each
// other name faces were read under, in the order of first use: the faces
// before any "usemtl" under the default material, those of a name no
// "newmtl" declares under that name, as for an untextured material.
bool qelObjImport::PlanSections() {
    qelArray<uint32> cornersOfName(64);
    cornersOfName.Resize(m_usedNames.Length() + 1);
    for (uint32 u = 0; u < m_usedNames.Length(); u++) cornersOfName.Push(0);
    for (const corner_t& corner : m_corners) cornersOfName[uint32(corner.material)]++;
    qelArray<bool> declared(64);
    declared.Resize(m_usedNames.Length() + 1);
    for (uint32 u = 0; u < m_usedNames.Length(); u++) declared.Push(false);
    for (uint32 n = 0; n < m_materialNames.Length(); n++) {
        if (m_materialIndex.Find(m_materialNames[n])->value != static_cast<int32>(n)) {
            g_pSystem->Warning("convertobj: %s: \"newmtl\" declares the material %s again; its faces are in the "
                               "section of the first\n", m_objName.c_str(), m_materialNames[n].c_str());
            continue;
        }
        const auto* used = m_usedIndex.Find(m_materialNames[n]);
        if (used) declared[uint32(used->value)] = true;
        m_sections.Push({SectionName(m_materialNames[n], m_textureNames[n], m_setApart[n]), used ? used->value : -1});
    }
    for (uint32 u = 0; u < m_usedNames.Length(); u++) {
        if (declared[u] || cornersOfName[u] == 0) continue;
        const uint32 triangles = cornersOfName[u] / 3;
        if (m_usedNames[u].IsEmpty()) {
            g_pSystem->Warning("convertobj: %s: %u %s no material; %s given \"%s\"\n", m_objName.c_str(),
                               triangles, triangles == 1 ? "triangle has" : "triangles have",
                               triangles == 1 ? "it is" : "they are", MATERIAL_DEFAULT);
            m_sections.Push({qelStr(MATERIAL_DEFAULT), static_cast<int32>(u)});
        } else {
            g_pSystem->Warning("convertobj: %s: no \"newmtl\" declares the material %s; its %u %s that name\n",
                               m_objName.c_str(), m_usedNames[u].c_str(), triangles,
                               triangles == 1 ? "triangle keeps" : "triangles keep");
            m_sections.Push({SectionName(m_usedNames[u], qelStr(), false), static_cast<int32>(u)});
        }
    }
    for (const section_t& section : m_sections) {
        if (section.name.Length() < MAX_SECTION_NAME) continue;
        g_pSystem->Warning("convertobj: %s: the section name %s is longer than %i characters\n", m_objName.c_str(),
                           section.name.c_str(), MAX_SECTION_NAME - 1);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Shared positions

// A position used with two texture coordinates or normals becomes two: the
// combination a position's first corner has keeps the position's index, and
// each other one gets a copy of the position of its own. Afterwards a
// position index stands for one vertex. The corners are sorted by their
// three indices (a stable counting sort on each, normal, coordinate, then
// position), so that equal combinations lie side by side and the work
// grows with the corners, however many share a position.
bool qelObjImport::SplitSharedPositions() {
    qelObjProgress progress;
    const uint32 count = m_corners.Length();
    qelArray<uint32> orders[2] = {qelArray<uint32>(4096), qelArray<uint32>(4096)};
    for (qelArray<uint32>& order : orders) {
        order.Resize(count + 1);
        for (uint32 c = 0; c < count; c++) order.Push(c);
    }
    // Each pass reads one order and writes the other.
    uint32 current = 0;
    qelArray<uint32> starts(4096);
    auto sortBy = [&](uint32 values, auto key) {
        starts.Empty();
        starts.Resize(values + 2);
        for (uint32 v = 0; v <= values + 1; v++) starts.Push(0);
        for (uint32 c = 0; c < count; c++) starts[key(m_corners[c]) + 1]++;
        for (uint32 v = 1; v <= values + 1; v++) starts[v] += starts[v - 1];
        const qelArray<uint32>& from = orders[current];
        qelArray<uint32>& to = orders[1 - current];
        for (uint32 i = 0; i < count; i++) to[starts[key(m_corners[from[i]])]++] = from[i];
        current = 1 - current;
    };
    sortBy(m_normals.Length(), [](const corner_t& c) { return uint32(c.normal); });
    sortBy(m_coords.Length(), [](const corner_t& c) { return uint32(c.coord); });
    sortBy(m_positions.Length(), [](const corner_t& c) { return uint32(c.position); });
    const qelArray<uint32>& sorted = orders[current];

    auto sameCombination = [&](uint32 a, uint32 b) {
        const corner_t& x = m_corners[a];
        const corner_t& y = m_corners[b];
        return x.position == y.position && x.coord == y.coord && x.normal == y.normal;
    };
    for (uint32 start = 0; start < count;) {
        progress.Show(false, "Checking face## %04u/%04u for shared indexes", start + 1, count);
        // The corners of one position: [start, end); the combination whose
        // first corner comes first in the file stays.
        const int32 position = m_corners[sorted[start]].position;
        uint32 end = start;
        uint32 kept = start;
        while (end < count && m_corners[sorted[end]].position == position) {
            if (sorted[end] < sorted[kept]) kept = end;
            end++;
        }
        for (uint32 run = start; run < end;) {
            uint32 runEnd = run + 1;
            while (runEnd < end && sameCombination(sorted[run], sorted[runEnd])) runEnd++;
            if (!sameCombination(sorted[run], sorted[kept])) {
                if (m_positions.Length() >= MAX_ENTRIES) {
                    g_pSystem->Warning("convertobj: %s: more than %u entries after splitting shared positions\n",
                                       m_objName.c_str(), MAX_ENTRIES);
                    return false;
                }
                m_positions.Push(m_positions[uint32(position - 1)]);
                const int32 copy = static_cast<int32>(m_positions.Length());
                for (uint32 i = run; i < runEnd; i++) m_corners[sorted[i]].position = copy;
            }
            run = runEnd;
        }
        start = end;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writing the mesh

bool qelObjImport::LayOutMesh() {
    const uint32 sections = m_sections.Length();
    // The corners of each material name, in order: a counting sort.
    qelArray<uint32> firstOfName(64);
    qelArray<uint32> cornersByName(4096);
    firstOfName.Resize(m_usedNames.Length() + 2);
    for (uint32 u = 0; u <= m_usedNames.Length(); u++) firstOfName.Push(0);
    for (const corner_t& corner : m_corners) firstOfName[uint32(corner.material) + 1]++;
    for (uint32 u = 1; u <= m_usedNames.Length(); u++) firstOfName[u] += firstOfName[u - 1];
    cornersByName.Resize(m_corners.Length() + 1);
    for (uint32 c = 0; c < m_corners.Length(); c++) cornersByName.Push(0);
    {
        qelArray<uint32> filled(firstOfName);
        for (uint32 c = 0; c < m_corners.Length(); c++) cornersByName[filled[uint32(m_corners[c].material)]++] = c;
    }

    // Per section, the corners' vertex numbers; then every section's vertices
    // in one block, each a position whose first corner gives the rest.
    qelArray<int32> vertexOfPosition(4096);
    vertexOfPosition.Resize(m_positions.Length() + 1);
    for (uint32 p = 0; p < m_positions.Length(); p++) vertexOfPosition.Push(-1);
    for (uint32 n = 0; n < sections; n++) {
        const int32 used = m_sections[n].usedName;
        const uint32 from = used >= 0 ? firstOfName[uint32(used)] : 0;
        const uint32 to = used >= 0 ? firstOfName[uint32(used) + 1] : 0;
        const uint32 sectionStart = m_vertexCorners.Length();
        for (uint32 i = from; i < to; i++) {
            const uint32 c = cornersByName[i];
            int32& vertex = vertexOfPosition[uint32(m_corners[c].position - 1)];
            if (vertex < 0) {
                if (m_vertexCorners.Length() >= MAX_VERTICES) {
                    g_pSystem->Warning("convertobj: %s: the mesh needs more than %u vertices\n", m_objName.c_str(),
                                       MAX_VERTICES);
                    return false;
                }
                vertex = static_cast<int32>(m_vertexCorners.Length());
                m_vertexCorners.Push(c);
            }
            m_indices.Push(static_cast<uint16>(vertex));
        }
        m_triangleCounts.Push((to - from) / 3);
        // A section's vertices are its own: the next one starts afresh.
        for (uint32 v = sectionStart; v < m_vertexCorners.Length(); v++) {
            vertexOfPosition[uint32(m_corners[m_vertexCorners[v]].position - 1)] = -1;
        }
    }
    return true;
}

bool qelObjImport::WriteMesh(const char* temporary) const {
    qelBinFile file;
    if (!file.Create(temporary)) return false;
    file.Write32(qelMeshFormat::STATIC_MESH_VERSION);
    for (int32 i = 0; i < 6; i++) file.WriteFloat(0.0f);
    file.Write32(m_sections.Length());
    uint32 nextIndex = 0;
    for (uint32 n = 0; n < m_sections.Length(); n++) {
        qelMeshFormat::WriteName(file, m_sections[n].name.c_str());
        file.Write32(m_triangleCounts[n]);
        for (uint32 i = 0; i < m_triangleCounts[n] * 3; i++) file.Write16(m_indices[nextIndex++]);
    }
    file.Write32(m_vertexCorners.Length());
    for (uint32 corner : m_vertexCorners) {
        const corner_t& c = m_corners[corner];
        const vec3_t& p = m_positions[uint32(c.position - 1)];
        const vec2_t t = c.coord != NO_COORD ? m_coords[uint32(c.coord - 1)] : vec2_t{0.0f, 0.0f};
        const vec3_t& n = m_normals[uint32(c.normal - 1)];
        qelMeshFormat::WriteStaticVertex(file, {{p.x, p.y, p.z}, {t.u, t.v}, {n.x, n.y, n.z}});
    }
    // What stdio still holds may be what a full disk refuses.
    return file.CloseWritten();
}

namespace {

void ConvertObj_f() {
    if (Cmd_Argc() != 3) {
        g_pSystem->Printf("convertobj <file.obj> <material path>\n");
        return;
    }
    qelObjImport importer;
    importer.Convert(Cmd_Argv(1), Cmd_Argv(2));
}

qelCommand s_convertObj("convertobj", ConvertObj_f);

}  // namespace
