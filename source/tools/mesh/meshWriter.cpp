/*
 * Turns the text of a mesh description into a qelMeshDescription and writes such a description as
 * a binary mesh file. Parsing goes line by line: a keyword goes either to the primitives or to
 * ParseLine, both add to the same description, and MarkLine then notes which line the new parts
 * came from. Writing is a separate step that picks the static or skinned layout by the skinned
 * flag and works out bounds and child lists on the way. Vertices are held in the skinned form for
 * both kinds and cut down only when a static file is written. Whether indices and node numbers
 * name something that exists is not checked here.
 */
#include "meshWriter.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>

#include "framework/binFile.h"
#include "meshPrimitives.h"

namespace {

using namespace qelMeshFormat;

void Widen(float* mins, float* maxs, const float* point) {
    for (int32 axis = 0; axis < 3; axis++) {
        mins[axis] = std::min(mins[axis], point[axis]);
        maxs[axis] = std::max(maxs[axis], point[axis]);
    }
}

void Bounds(const qelMeshDescription& mesh, float* mins, float* maxs) {
    // A mesh without vertices gets a box of zeros. Otherwise the box starts at the first vertex,
    // not at zero, which would pull the origin in: x values 5 and 9 give 5..9, not 0..9.
    for (int32 axis = 0; axis < 3; axis++) mins[axis] = maxs[axis] = 0.0f;
    if (mesh.vertices.empty()) return;
    for (int32 axis = 0; axis < 3; axis++) mins[axis] = maxs[axis] = mesh.vertices[0].xyz[axis];
    for (const skinnedVertex_t& v : mesh.vertices) Widen(mins, maxs, v.xyz);
}

bool WriteHeader(qelBinFile& file, const qelMeshDescription& mesh, int32 version) {
    float mins[3], maxs[3];
    Bounds(mesh, mins, maxs);
    // The result is gathered with &=, here and in the writers below, so later writes still run
    // after a failed one but cannot turn the result back to true.
    bool ok = file.Write32(static_cast<uint32>(version));
    for (float value : mins) ok &= file.WriteFloat(value);
    for (float value : maxs) ok &= file.WriteFloat(value);
    return ok;
}

staticVertex_t StaticVertex(const skinnedVertex_t& v) {
    staticVertex_t out;
    std::copy(v.xyz, v.xyz + 3, out.xyz);
    std::copy(v.st, v.st + 2, out.st);
    std::copy(v.normal, v.normal + 3, out.normal);
    return out;
}

bool WriteStatic(qelBinFile& file, const qelMeshDescription& mesh) {
    bool ok = WriteHeader(file, mesh, STATIC_MESH_VERSION);
    ok &= file.Write32(static_cast<uint32>(mesh.sections.size()));
    // The vertex block is written only when some section has an index. Without one the file ends
    // after the section list, with no vertex count, so the flag has to be gathered over all
    // sections first.
    bool anyIndex = false;
    for (const qelMeshDescription::section_t& section : mesh.sections) {
        ok &= WriteName(file, section.material.c_str());
        // Static sections store a triangle count ahead of their indices: 12 indices are written as
        // 4. Skinned sections store no count and use an end mark.
        ok &= file.Write32(static_cast<uint32>(section.indices.size() / 3));
        for (uint16 index : section.indices) ok &= file.Write16(index);
        anyIndex |= !section.indices.empty();
    }
    if (!anyIndex) return ok;
    ok &= file.Write32(static_cast<uint32>(mesh.vertices.size()));
    for (const skinnedVertex_t& v : mesh.vertices) ok &= WriteStaticVertex(file, StaticVertex(v));
    return ok;
}

std::vector<std::vector<uint16>> ChildLists(const qelMeshDescription& mesh) {
    // Lists given by hand go out unchanged, even where they disagree with the parents. Otherwise
    // parents -1, 0, 0, 1 give the lists {1, 2}, {3}, {} and {}, each in rising node order. A
    // root, or a parent out of range, adds no entry.
    if (!mesh.children.empty()) return mesh.children;
    std::vector<std::vector<uint16>> children(mesh.nodes.size());
    for (size_t n = 0; n < mesh.nodes.size(); n++) {
        const int32 parent = mesh.nodes[n].parent;
        if (parent >= 0 && static_cast<size_t>(parent) < children.size()) {
            children[static_cast<size_t>(parent)].push_back(static_cast<uint16>(n));
        }
    }
    return children;
}

// Each node's box holds the vertices that follow it.
std::vector<skinnedNode_t> NodesWithBounds(const qelMeshDescription& mesh) {
    std::vector<skinnedNode_t> nodes = mesh.nodes;
    // Marks the nodes that already have a vertex. The first vertex replaces the node's box and
    // later ones widen it; a node that no vertex follows keeps the box it came with, which is
    // zeros for a parsed node.
    std::vector<bool> any(nodes.size(), false);
    for (const skinnedVertex_t& v : mesh.vertices) {
        if (v.node >= nodes.size()) continue;
        skinnedNode_t& node = nodes[v.node];
        if (!any[v.node]) {
            std::copy(v.xyz, v.xyz + 3, node.mins);
            std::copy(v.xyz, v.xyz + 3, node.maxs);
            any[v.node] = true;
        }
        Widen(node.mins, node.maxs, v.xyz);
    }
    return nodes;
}

bool WriteSkinned(qelBinFile& file, const qelMeshDescription& mesh) {
    bool ok = WriteHeader(file, mesh, SKINNED_MESH_VERSION);
    // The head values are signed, and -1 is stored as the byte 255.
    for (int8 value : mesh.head) ok &= file.Write8(static_cast<uint8>(value));
    ok &= file.Write32(static_cast<uint32>(mesh.nodes.size()));
    for (const std::vector<uint16>& children : ChildLists(mesh)) {
        ok &= file.Write32(static_cast<uint32>(children.size()));
        for (uint16 child : children) ok &= file.Write16(child);
    }
    for (const skinnedNode_t& node : NodesWithBounds(mesh)) ok &= WriteNode(file, node);
    // A group count set by hand wins over the one derived from the points: with 0 the hot points
    // are left out of the file even if there are some.
    const int32 groups = mesh.hotPointGroups >= 0 ? mesh.hotPointGroups : (mesh.hotPoints.empty() ? 0 : 1);
    ok &= file.Write32(static_cast<uint32>(groups));
    if (groups >= 1) {
        ok &= file.Write32(static_cast<uint32>(mesh.hotPoints.size()));
        for (const hotPoint_t& point : mesh.hotPoints) ok &= WriteHotPoint(file, point);
    }
    ok &= file.Write32(0);
    ok &= file.Write32(static_cast<uint32>(mesh.sections.size()));
    for (const qelMeshDescription::section_t& section : mesh.sections) {
        ok &= WriteName(file, section.material.c_str());
        for (uint16 index : section.indices) ok &= file.Write16(index);
        // The mark is the only thing that tells where the section's indices stop, so it is written
        // for an empty section too.
        ok &= file.Write16(SECTION_END);
    }
    if (mesh.sections.empty()) return ok;
    ok &= file.Write32(static_cast<uint32>(mesh.vertices.size()));
    for (const skinnedVertex_t& v : mesh.vertices) ok &= WriteSkinnedVertex(file, v);
    return ok;
}

// The next whole number into a field; false when it is missing, not a whole
// number or outside the field's range (a value is never wrapped to fit).
template <typename T>
bool ReadInto(std::istringstream& in, T& out) {
    // Reading through a wide signed type makes the range test possible and keeps 8-bit fields from
    // being read as characters. For a uint16, 70000 and -1 are both refused, and the field is left
    // untouched.
    long long value = 0;
    if (!(in >> value)) return false;
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(value);
    return true;
}

// A trailing field that may be left out; when given, it must fit.
template <typename T>
bool ReadOptional(std::istringstream& in, T& out) {
    // At the end of the line the field keeps the value it had, so callers zero their struct first.
    // Several calls can follow one another, since each one after the end also succeeds.
    return (in >> std::ws).eof() || ReadInto(in, out);
}

bool ReadFloats(std::istringstream& in, float* out, int32 count) {
    for (int32 i = 0; i < count; i++) {
        if (!(in >> out[i])) return false;
    }
    return true;
}

bool ParseLine(const std::string& keyword, std::istringstream& in, qelMeshDescription& out) {
    if (keyword == "staticmesh" || keyword == "skinnedmesh") {
        out.skinned = keyword == "skinnedmesh";
        return true;
    }
    if (keyword == "section") {
        qelMeshDescription::section_t section;
        if (!(in >> section.material)) return false;
        out.sections.push_back(section);
        return true;
    }
    if (keyword == "tri") {
        // A triangle belongs to the latest section, so one must have been started. All three
        // indices are read before any is added, and they may name vertices that come further down
        // the text.
        if (out.sections.empty()) return false;
        uint16 index[3];
        for (uint16& i : index) {
            if (!ReadInto(in, i)) return false;
        }
        out.sections.back().indices.insert(out.sections.back().indices.end(), index, index + 3);
        return true;
    }
    if (keyword == "vertex") {
        skinnedVertex_t v{};
        if (!ReadFloats(in, v.xyz, 3) || !ReadFloats(in, v.st, 2) || !ReadFloats(in, v.normal, 3)) return false;
        if (!ReadOptional(in, v.node)) return false;
        out.vertices.push_back(v);
        return true;
    }
    if (keyword == "node") {
        skinnedNode_t node{};
        if (!ReadInto(in, node.kind) || !ReadInto(in, node.flags) || !ReadInto(in, node.parent)) return false;
        if (!ReadOptional(in, node.value) || !ReadOptional(in, node.partMask)) return false;
        // Nodes are numbered from 0 in the order of their lines, which is what parents, vertices
        // and hot points refer to. A parent may be a node given later.
        node.index = static_cast<int32>(out.nodes.size());
        out.nodes.push_back(node);
        return true;
    }
    if (keyword == "hotpoint") {
        hotPoint_t point{};
        if (!ReadInto(in, point.node) || !ReadFloats(in, point.xyz, 3)) return false;
        if (!ReadOptional(in, point.mask) || !ReadOptional(in, point.particle1) || !ReadOptional(in, point.particle2)) {
            return false;
        }
        out.hotPoints.push_back(point);
        return true;
    }
    if (keyword == "head") {
        return ReadInto(in, out.head[0]) && ReadInto(in, out.head[1]) && ReadInto(in, out.head[2]);
    }
    return false;
}

// Each part the line added is marked as the line's.
void MarkLine(qelMeshDescription& out, const std::string& keyword, int32 number) {
    qelMeshDescription::lines_t& lines = out.lines;
    if (keyword == "staticmesh" || keyword == "skinnedmesh") lines.kind = number;
    if (keyword == "head") lines.head = number;
    lines.nodes.resize(out.nodes.size(), number);
    lines.vertices.resize(out.vertices.size(), number);
    lines.hotPoints.resize(out.hotPoints.size(), number);
}

}  // namespace

bool ParseMeshDescription(const std::string& text, qelMeshDescription& out, std::string& error) {
    out = qelMeshDescription();
    std::istringstream lines(text);
    std::string line;
    // Kept outside the loop so that a texscale or step line holds for the primitives after it.
    meshPrimitiveSettings_t settings;
    for (int32 number = 1; std::getline(lines, line); number++) {
        // Comments are cut off before reading. Blank and comment-only lines are skipped but still
        // counted, so the numbers match the text.
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string keyword;
        if (!(in >> keyword)) continue;
        std::string reason;
        const bool read = IsMeshPrimitiveLine(keyword) ? ParseMeshPrimitive(keyword, in, settings, out, reason)
                                                       : ParseLine(keyword, in, out);
        // A line is read whole: anything left after its fields is an error too.
        if (!read || !(in >> std::ws).eof()) {
            const std::string quoted = "\"" + line + "\"";
            error = "line " + std::to_string(number) + ": " + (reason.empty() ? "cannot read " : reason + ": ") + quoted;
            return false;
        }
        MarkLine(out, keyword, number);
    }
    return true;
}

bool WriteMeshFile(const qelMeshDescription& mesh, const char* path) {
    qelBinFile file;
    if (!file.Create(path)) return false;
    // A failed write does not remove the file, so a partly written one can stay at the path.
    const bool ok = mesh.skinned ? WriteSkinned(file, mesh) : WriteStatic(file, mesh);
    // What stdio still holds may be what a full disk refuses.
    return file.CloseWritten() && ok;
}
