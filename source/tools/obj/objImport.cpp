#include "tools/obj/objImport.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/cmd.h"
#include "core/lexer.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "framework/binFile.h"
#include "framework/hashMap.h"
#include "math/vector.h"
#include "renderer/meshFormat.h"
#include "system/system.h"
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

// The OBJ's name up to its first '.', as a ".staticmesh" name; "" when that
// leaves nothing or leads out of the base path.
qelStr OutputName(const char* objName) {
    qelStr name(objName);
    name.ReplaceChars("\\", '/');
    name.StripExtension();
    if (name.IsEmpty() || name[name.Length() - 1] == '/') return qelStr();
    name += ".staticmesh";
    return qelPakFile_StaysUnderBasePath(name.c_str()) ? name : qelStr();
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
    const qelStr output = OutputName(objName);
    if (output.IsEmpty()) {
        g_pSystem->Warning("convertobj: \"%s\" does not name a mesh below the base path\n", objName);
        return false;
    }
    qelLexer* lexer = OpenText(objName);
    if (!lexer) return false;

    m_objName = objName;
    m_materialPath = MaterialPrefix(materialPath);
    const qelStr path = qelStr::MakeBasePath(output.c_str());
    const qelStr temporary = path + ".tmp";
    qelObjProgress progress;
    bool converted = ParseObj(lexer);
    g_parser.Close();
    if (converted && m_corners.Length() == 0) {
        g_pSystem->Warning("convertobj: %s has no faces; nothing is written\n", objName);
        converted = false;
    }
    converted = converted && SplitSharedPositions();
    if (converted) {
        progress.Show(true, "Writing %s", output.c_str());
        converted = WriteMesh(temporary.c_str(), path.c_str());
        if (converted && std::rename(temporary.c_str(), path.c_str()) != 0) {
            g_pSystem->Warning("convertobj: could not write %s\n", path.c_str());
            converted = false;
        }
        if (!converted) std::remove(temporary.c_str());
    }
    Clear();
    return converted;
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
    m_currentMaterial = 0;
    m_bWarnedConcave = false;
}

// ---------------------------------------------------------------------------
// Reading the OBJ

bool qelObjImport::ParseObj(qelLexer* lexer) {
    m_currentMaterial = UseMaterial(qelStr());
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
            const int32 line = lexer->Line();
            read = ReadLibrary(lexer->GetLine(), line);
        } else if (TokenIs(lexer, "usemtl")) {
            m_currentMaterial = UseMaterial(lexer->GetLine());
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
        }
        // "o", "g" and every other word: the names after it are read as words.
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

int32 qelObjImport::UseMaterial(const qelStr& name) {
    if (const auto* found = m_usedIndex.Find(name)) return found->value;
    m_usedNames.Push(name);
    const int32 index = static_cast<int32>(m_usedNames.Length() - 1);
    m_usedIndex.Add(name, index);
    return index;
}

// Every corner of the line; a polygon of more than three becomes a fan of
// triangles from its first corner, and one that is not convex is named in a
// warning (once per file), as the fan may then cover more than the polygon.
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
        g_pSystem->Warning("convertobj: %s line %i: a face corner needs a position, texture coordinate and normal "
                           "index\n", m_objName.c_str(), line);
        return false;
    }
    if (!m_bWarnedConcave && !IsConvex(polygon)) {
        g_pSystem->Warning("convertobj: %s line %i: a polygon of %u corners is not convex; it is cut into triangles "
                           "from its first corner all the same\n", m_objName.c_str(), line, polygon.Length());
        m_bWarnedConcave = true;
    }
    for (uint32 k = 1; k + 1 < polygon.Length(); k++) {
        for (const corner_t* corner : {&polygon[0], &polygon[k], &polygon[k + 1]}) {
            if (!HasRoom(lexer, m_corners.Length(), "face corners")) return false;
            m_corners.Push(*corner);
        }
    }
    return true;
}

// "position/coordinate/normal" or "position//normal" (no coordinate: it
// reads as 0 0).
bool qelObjImport::ReadCorner(const char* word, int32 line, corner_t& corner) {
    corner.material = m_currentMaterial;
    corner.coord = NO_COORD;
    const char* rest = word;
    if (!ReadIndex(rest, line, m_positions.Length(), corner.position)) return false;
    if (*rest != '/') return MissingIndex(line);
    rest++;
    if (*rest != '/' && !ReadIndex(rest, line, m_coords.Length(), corner.coord)) return false;
    if (*rest != '/') return MissingIndex(line);
    rest++;
    if (!ReadIndex(rest, line, m_normals.Length(), corner.normal)) return false;
    return *rest == '\0' || MissingIndex(line);
}

bool qelObjImport::MissingIndex(int32 line) const {
    g_pSystem->Warning("convertobj: %s line %i: a face corner needs a position, texture coordinate and normal "
                       "index\n", m_objName.c_str(), line);
    return false;
}

// The decimal number at `text` as an index into a list of `entries` read so
// far; `text` is left after it.
bool qelObjImport::ReadIndex(const char*& text, int32 line, uint32 entries, int32& index) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text) return MissingIndex(line);
    if (value < 1 || value > static_cast<long>(entries)) {
        const qelStr written(text, static_cast<int32>(end - text));
        g_pSystem->Warning("convertobj: %s line %i: index %s names none of the %u entries read\n", m_objName.c_str(),
                           line, written.c_str(), entries);
        return false;
    }
    text = end;
    index = static_cast<int32>(value);
    return true;
}

// Whether every turn of the polygon goes the same way about its normal
// (Newell's, which also holds for a polygon whose first corners are in line).
bool qelObjImport::IsConvex(const qelArray<corner_t>& polygon) const {
    const uint32 count = polygon.Length();
    if (count <= 3) return true;
    auto at = [&](uint32 i) {
        const vec3_t& p = m_positions[uint32(polygon[i % count].position - 1)];
        return qelVec3(p.x, p.y, p.z);
    };
    qelVec3 normal(0, 0, 0);
    for (uint32 i = 0; i < count; i++) {
        const qelVec3 a = at(i);
        const qelVec3 b = at(i + 1);
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
    }
    for (uint32 i = 0; i < count; i++) {
        const qelVec3 turn = (at(i + 1) - at(i)).Cross(at(i + 2) - at(i + 1));
        if (turn.Dot(normal) < 0.0f) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The MTL library

bool qelObjImport::ReadLibrary(const qelStr& libraryName, int32 line) {
    const qelStr fullName = FolderOf(m_objName.c_str()) + libraryName;
    if (!g_pPakFile->FileExists(fullName.c_str())) {
        g_pSystem->Warning("qelParser::Open: %s not found\n", fullName.c_str());
        g_pSystem->Warning("%s not found\n", libraryName.c_str());
        return false;
    }
    qelLexer* lexer = OpenText(fullName.c_str());
    if (!lexer) return false;
    const uint32 materialsBefore = m_materialNames.Length();
    const bool parsed = ParseLibrary(lexer);
    g_parser.Close();
    if (!parsed) {
        g_pSystem->Warning("convertobj: %s line %i: %s has a \"map_Kd\" line before any \"newmtl\"\n",
                           m_objName.c_str(), line, fullName.c_str());
        return false;
    }
    WarnOfMissingTextures(materialsBefore);
    return true;
}

// Each "map_Kd" belongs to the "newmtl" before it; a material without one
// is untextured. False for a "map_Kd" that no "newmtl" comes before.
bool qelObjImport::ParseLibrary(qelLexer* lexer) {
    const uint32 materialsBefore = m_materialNames.Length();
    lexer->ReadToken();
    while (!lexer->IsEndToken()) {
        if (lexer->GetTokenType() == TK_POUND) {
            lexer->SkipLine();
        } else if (TokenIs(lexer, "newmtl")) {
            qelStr name = lexer->GetLine();
            const int32 repeated = name.IndexOf("newmtl");
            if (repeated >= 0) name.Remove(0, repeated + 6);
            m_materialNames.Push(name);
            m_textureNames.Push(qelStr());
            m_textureFiles.Push(qelStr());
        } else if (TokenIs(lexer, "map_Kd")) {
            if (m_materialNames.Length() == materialsBefore) return false;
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
// the game's own) keeps its name; any other is named after its texture, or
// after itself when it has none.
qelStr qelObjImport::SectionName(uint32 section) const {
    const qelStr& material = m_materialNames[section];
    if (strncasecmp(material.c_str(), m_materialPath.c_str(), size_t(m_materialPath.Length())) == 0 &&
        material.Length() > m_materialPath.Length()) {
        return material;
    }
    if (!m_textureNames[section].IsEmpty()) return m_materialPath + m_textureNames[section];
    return m_materialPath + material;
}

// ---------------------------------------------------------------------------
// Shared positions

// The corners of each position, in corner order, as linked lists.
class qelObjImport::cornerLists_t {
public:
    cornerLists_t(uint32 positions, qelArray<corner_t>& corners) : m_corners(corners) {
        m_first.Resize(positions + 1);
        m_last.Resize(positions + 1);
        m_next.Resize(corners.Length() + 1);
        for (uint32 p = 0; p < positions; p++) AddPosition();
        for (uint32 c = 0; c < corners.Length(); c++) {
            m_next.Push(-1);
            Append(corners[c].position, static_cast<int32>(c));
        }
    }

    int32 First(int32 position) const { return m_first[uint32(position - 1)]; }
    int32 Next(int32 corner) const { return m_next[uint32(corner)]; }

    // An empty list for a position appended; its 1-based index.
    int32 AddPosition() {
        m_first.Push(-1);
        m_last.Push(-1);
        return static_cast<int32>(m_first.Length());
    }

    // Moves the corners of `from` that `change` changes to the end of `to`,
    // keeping their order.
    template <typename change_t>
    void MoveMatching(int32 from, int32 to, change_t change) {
        int32 previous = -1;
        for (int32 c = First(from); c >= 0;) {
            const int32 next = Next(c);
            if (change(m_corners[uint32(c)])) {
                Unlink(from, previous, c);
                Append(to, c);
            } else {
                previous = c;
            }
            c = next;
        }
    }

private:
    void Append(int32 position, int32 corner) {
        int32& last = m_last[uint32(position - 1)];
        if (last >= 0) {
            m_next[uint32(last)] = corner;
        } else {
            m_first[uint32(position - 1)] = corner;
        }
        last = corner;
        m_next[uint32(corner)] = -1;
    }

    void Unlink(int32 position, int32 previous, int32 corner) {
        const int32 next = m_next[uint32(corner)];
        if (previous >= 0) {
            m_next[uint32(previous)] = next;
        } else {
            m_first[uint32(position - 1)] = next;
        }
        if (m_last[uint32(position - 1)] == corner) m_last[uint32(position - 1)] = previous;
    }

    qelArray<corner_t>& m_corners;
    qelArray<int32> m_first{4096};
    qelArray<int32> m_last{4096};
    qelArray<int32> m_next{4096};
};

// A position used with two texture coordinates or normals becomes two: for
// each corner in order, the first other corner on its position with another
// combination moves, with every corner of that combination, to a copy of
// it. Afterwards a position index stands for one vertex. The corners of each
// position are kept in a list in corner order, so the search reads only the
// corners of one position rather than all of them.
bool qelObjImport::SplitSharedPositions() {
    cornerLists_t lists(m_positions.Length(), m_corners);
    qelObjProgress progress;
    const uint32 count = m_corners.Length();
    for (uint32 r = 0; r < count; r++) {
        progress.Show(false, "Checking face## %04u/%04u for shared indexes", r + 1, count);
        const corner_t& mine = m_corners[r];
        int32 s = lists.First(mine.position);
        for (; s >= 0; s = lists.Next(s)) {
            const corner_t& other = m_corners[uint32(s)];
            if (uint32(s) != r && (other.coord != mine.coord || other.normal != mine.normal)) break;
        }
        if (s < 0) continue;
        if (m_positions.Length() >= MAX_ENTRIES || m_coords.Length() >= MAX_ENTRIES ||
            m_normals.Length() >= MAX_ENTRIES) {
            g_pSystem->Warning("convertobj: %s: more than %u entries after splitting shared positions\n",
                               m_objName.c_str(), MAX_ENTRIES);
            return false;
        }
        const corner_t old = m_corners[uint32(s)];
        m_positions.Push(m_positions[uint32(old.position - 1)]);
        if (old.coord != NO_COORD) m_coords.Push(m_coords[uint32(old.coord - 1)]);
        m_normals.Push(m_normals[uint32(old.normal - 1)]);
        const int32 moved = lists.AddPosition();
        const int32 movedCoord = old.coord != NO_COORD ? static_cast<int32>(m_coords.Length()) : NO_COORD;
        lists.MoveMatching(old.position, moved, [&](corner_t& c) {
            if (c.coord != old.coord || c.normal != old.normal) return false;
            c.position = moved;
            c.coord = movedCoord;
            c.normal = static_cast<int32>(m_normals.Length());
            return true;
        });
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writing the mesh

bool qelObjImport::WriteMesh(const char* temporary, const char* path) {
    const uint32 sections = m_materialNames.Length();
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
    qelArray<uint16> indices(4096);
    qelArray<uint32> triangleCounts(64);
    qelArray<uint32> vertexCorners(4096);
    qelArray<int32> vertexOfPosition(4096);
    vertexOfPosition.Resize(m_positions.Length() + 1);
    for (uint32 p = 0; p < m_positions.Length(); p++) vertexOfPosition.Push(-1);
    for (uint32 n = 0; n < sections; n++) {
        const qelStr name = SectionName(n);
        if (name.Length() >= MAX_SECTION_NAME) {
            g_pSystem->Warning("convertobj: %s: the section name %s is longer than %i characters\n", m_objName.c_str(),
                               name.c_str(), MAX_SECTION_NAME - 1);
            return false;
        }
        const auto* used = m_usedIndex.Find(m_materialNames[n]);
        const uint32 from = used ? firstOfName[uint32(used->value)] : 0;
        const uint32 to = used ? firstOfName[uint32(used->value) + 1] : 0;
        const uint32 sectionStart = vertexCorners.Length();
        for (uint32 i = from; i < to; i++) {
            const uint32 c = cornersByName[i];
            int32& vertex = vertexOfPosition[uint32(m_corners[c].position - 1)];
            if (vertex < 0) {
                if (vertexCorners.Length() >= MAX_VERTICES) {
                    g_pSystem->Warning("convertobj: %s: the mesh needs more than %u vertices\n", m_objName.c_str(),
                                       MAX_VERTICES);
                    return false;
                }
                vertex = static_cast<int32>(vertexCorners.Length());
                vertexCorners.Push(c);
            }
            indices.Push(static_cast<uint16>(vertex));
        }
        triangleCounts.Push((to - from) / 3);
        // A section's vertices are its own: the next one starts afresh.
        for (uint32 v = sectionStart; v < vertexCorners.Length(); v++) {
            vertexOfPosition[uint32(m_corners[vertexCorners[v]].position - 1)] = -1;
        }
    }

    qelBinFile file;
    if (!file.Create(temporary)) {
        g_pSystem->Warning("convertobj: could not write %s\n", path);
        return false;
    }
    file.Write32(qelMeshFormat::STATIC_MESH_VERSION);
    for (int32 i = 0; i < 6; i++) file.WriteFloat(0.0f);
    file.Write32(sections);
    uint32 nextIndex = 0;
    for (uint32 n = 0; n < sections; n++) {
        qelMeshFormat::WriteName(file, SectionName(n).c_str());
        file.Write32(triangleCounts[n]);
        for (uint32 i = 0; i < triangleCounts[n] * 3; i++) file.Write16(indices[nextIndex++]);
    }
    file.Write32(vertexCorners.Length());
    for (uint32 corner : vertexCorners) {
        const corner_t& c = m_corners[corner];
        const vec3_t& p = m_positions[uint32(c.position - 1)];
        const vec2_t t = c.coord != NO_COORD ? m_coords[uint32(c.coord - 1)] : vec2_t{0.0f, 0.0f};
        const vec3_t& n = m_normals[uint32(c.normal - 1)];
        qelMeshFormat::WriteStaticVertex(file, {{p.x, p.y, p.z}, {t.u, t.v}, {n.x, n.y, n.z}});
    }
    const bool written = !file.HasError();
    file.Close();
    if (!written) g_pSystem->Warning("convertobj: could not write %s\n", path);
    return written;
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
