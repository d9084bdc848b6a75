#include "meshPrimitives.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "math/vector.h"

namespace {

using qelMeshFormat::skinnedVertex_t;

// Indices are 16 bits: one vertex more and they would wrap.
constexpr double MAX_MESH_VERTICES = 65536.0;
// How far a quad's corner may stand off its plane and still count as flat.
constexpr float PLANAR_TOLERANCE = 0.01f;
constexpr double STEP_SLACK = 1e-4;
constexpr float PI = 3.14159265358979323846f;

// Collects one primitive's vertices and triangles, and adds them to the
// section only when the whole primitive fits under the vertex limit.
class primitiveBuilder {
public:
    primitiveBuilder(const meshPrimitiveSettings_t& settings, const qelMeshDescription& mesh, uint16 node)
        : m_settings(settings), m_firstVertex(mesh.vertices.size()), m_node(node) {}

    bool TooLarge() const { return m_tooLarge; }

    // One planar face, counter-clockwise from its front, split into cells
    // no wider than the step.
    void Quad(const qelVec3& c0, const qelVec3& c1, const qelVec3& c2, const qelVec3& c3) {
        const double across = Cells(std::max(c0.Distance(c1), c3.Distance(c2)));
        const double up = Cells(std::max(c0.Distance(c3), c1.Distance(c2)));
        if (!Reserve((across + 1.0) * (up + 1.0))) return;
        const qelVec3 normal = FaceNormal(c2 - c0, c3 - c1);
        const int32 nu = static_cast<int32>(across), nv = static_cast<int32>(up);
        const size_t first = m_vertices.size();
        for (int32 j = 0; j <= nv; j++) {
            const float t = float(j) / float(nv);
            for (int32 i = 0; i <= nu; i++) {
                const float s = float(i) / float(nu);
                FlatVertex(qelVec3::Lerp(qelVec3::Lerp(c0, c1, s), qelVec3::Lerp(c3, c2, s), t), normal);
            }
        }
        GridTriangles(first, nu, nv);
    }

    // One flat triangle, counter-clockwise from its front, split into
    // triangles no wider than the step.
    void FlatTriangle(const qelVec3& a, const qelVec3& b, const qelVec3& c) {
        const double cells = Cells(std::max({a.Distance(b), b.Distance(c), c.Distance(a)}));
        if (!Reserve((cells + 1.0) * (cells + 2.0) / 2.0)) return;
        const qelVec3 normal = FaceNormal(b - a, c - a);
        const int32 n = static_cast<int32>(cells);
        std::vector<size_t> rowStart;
        for (int32 j = 0; j <= n; j++) {
            rowStart.push_back(m_vertices.size());
            for (int32 i = 0; i <= n - j; i++) {
                FlatVertex(a + (b - a) * (float(i) / float(n)) + (c - a) * (float(j) / float(n)), normal);
            }
        }
        for (int32 j = 0; j < n; j++) {
            for (int32 i = 0; i < n - j; i++) {
                const size_t here = rowStart[size_t(j)] + size_t(i);
                const size_t above = rowStart[size_t(j) + 1] + size_t(i);
                Triangle(here, here + 1, above);
                if (i < n - j - 1) Triangle(here + 1, above + 1, above);
            }
        }
    }

    // The smooth side of a cylinder: each vertex's normal points away from
    // the axis; texture coordinates run along the sides' chords and up.
    void CylinderSide(const qelVec3& base, float radius, float height, int32 sides) {
        const double rows = Cells(height);
        if (!Reserve((double(sides) + 1.0) * (rows + 1.0))) return;
        const int32 m = static_cast<int32>(rows);
        const float chord = 2.0f * radius * std::sin(PI / float(sides));
        const size_t first = m_vertices.size();
        for (int32 j = 0; j <= m; j++) {
            for (int32 k = 0; k <= sides; k++) {
                const qelVec3 out = RingDirection(k, sides);
                const qelVec3 xyz = base + out * radius + qelVec3(0.0f, 0.0f, height * float(j) / float(m));
                AddVertex(xyz, float(k) * chord / m_settings.texScale, xyz.z / m_settings.texScale, out);
            }
        }
        GridTriangles(first, sides, m);
    }

    // The k-th of the ring's points, the last one the same as the first.
    static qelVec3 RingDirection(int32 k, int32 sides) {
        const float angle = 2.0f * PI * float(k % sides) / float(sides);
        return qelVec3(std::cos(angle), std::sin(angle), 0.0f);
    }

    void AddTo(qelMeshDescription& mesh) const {
        mesh.vertices.insert(mesh.vertices.end(), m_vertices.begin(), m_vertices.end());
        std::vector<uint16>& indices = mesh.sections.back().indices;
        for (size_t index : m_indices) indices.push_back(static_cast<uint16>(m_firstVertex + index));
    }

private:
    // A face a rounding error longer than a whole number of steps gets no
    // sliver of a cell.
    double Cells(float length) const {
        if (!(m_settings.step > 0.0f)) return 1.0;
        return std::max(1.0, std::ceil(double(length) / double(m_settings.step) - STEP_SLACK));
    }

    // Whether `count` more vertices still fit; counted before anything is
    // made, so a huge primitive never allocates.
    bool Reserve(double count) {
        if (m_tooLarge || double(m_firstVertex + m_vertices.size()) + count > MAX_MESH_VERTICES) m_tooLarge = true;
        return !m_tooLarge;
    }

    static qelVec3 FaceNormal(const qelVec3& a, const qelVec3& b) {
        qelVec3 normal = a.Cross(b);
        normal.NormalizeExact();
        return normal;
    }

    // A flat face's texture axes: the first runs level round the face (along
    // x on a level face), the second up it.
    void FlatVertex(const qelVec3& xyz, const qelVec3& normal) {
        qelVec3 across = qelVec3::vecUp.Cross(normal);
        if (!across.NormalizeExact()) across = qelVec3(1.0f, 0.0f, 0.0f);
        const qelVec3 up = normal.Cross(across);
        AddVertex(xyz, xyz.Dot(across) / m_settings.texScale, xyz.Dot(up) / m_settings.texScale, normal);
    }

    void AddVertex(const qelVec3& xyz, float s, float t, const qelVec3& normal) {
        skinnedVertex_t v{};
        v.xyz[0] = xyz.x, v.xyz[1] = xyz.y, v.xyz[2] = xyz.z;
        v.st[0] = s, v.st[1] = t;
        v.normal[0] = normal.x, v.normal[1] = normal.y, v.normal[2] = normal.z;
        v.node = m_node;
        m_vertices.push_back(v);
    }

    void Triangle(size_t a, size_t b, size_t c) { m_indices.insert(m_indices.end(), {a, b, c}); }

    // Two triangles a cell over a grid of (columns + 1) x (rows + 1) vertices
    // laid out row by row from `first`, wound as the grid's first cell.
    void GridTriangles(size_t first, int32 columns, int32 rows) {
        for (int32 j = 0; j < rows; j++) {
            for (int32 i = 0; i < columns; i++) {
                const size_t v00 = first + size_t(j * (columns + 1) + i);
                const size_t v01 = v00 + size_t(columns + 1);
                Triangle(v00, v00 + 1, v01 + 1);
                Triangle(v00, v01 + 1, v01);
            }
        }
    }

    const meshPrimitiveSettings_t& m_settings;
    size_t m_firstVertex;
    uint16 m_node;
    bool m_tooLarge = false;
    std::vector<skinnedVertex_t> m_vertices;
    std::vector<size_t> m_indices;
};

bool ReadVec(std::istringstream& in, qelVec3& out) {
    return static_cast<bool>(in >> out.x >> out.y >> out.z) && std::isfinite(out.x) && std::isfinite(out.y) &&
           std::isfinite(out.z);
}

bool ReadFinite(std::istringstream& in, float& out) { return (in >> out) && std::isfinite(out); }

// A trailing node, as on a vertex line; 0 when left out.
bool ReadNode(std::istringstream& in, uint16& node) {
    node = 0;
    if ((in >> std::ws).eof()) return true;
    long long value = 0;
    if (!(in >> value) || value < 0 || value > std::numeric_limits<uint16>::max()) return false;
    node = static_cast<uint16>(value);
    return true;
}

// The point at fractions (fx, fy, fz) of the box from mins to maxs.
qelVec3 InBox(const qelVec3& mins, const qelVec3& maxs, float fx, float fy, float fz) {
    return qelVec3(mins.x + (maxs.x - mins.x) * fx, mins.y + (maxs.y - mins.y) * fy, mins.z + (maxs.z - mins.z) * fz);
}

bool ReadBox(std::istringstream& in, qelVec3& mins, qelVec3& maxs, std::string& reason) {
    if (!ReadVec(in, mins) || !ReadVec(in, maxs)) return false;
    if (mins.x < maxs.x && mins.y < maxs.y && mins.z < maxs.z) return true;
    reason = "the size is zero or negative";
    return false;
}

// A box's six faces, each given by its corners as fractions of the box,
// counter-clockwise seen from outside.
constexpr float BOX_FACES[6][4][3] = {
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
};

void AddBox(primitiveBuilder& builder, const qelVec3& mins, const qelVec3& maxs) {
    for (const auto& face : BOX_FACES) {
        qelVec3 c[4];
        for (int32 i = 0; i < 4; i++) c[i] = InBox(mins, maxs, face[i][0], face[i][1], face[i][2]);
        builder.Quad(c[0], c[1], c[2], c[3]);
    }
}

// A ramp is made rising toward +x in fractions (u across the rise, v along
// it) and turned a quarter at a time for the other sides: a turn keeps the
// winding, a mirror would not.
struct rampTurn_t {
    const char* side;
    int32 quarterTurns;
};
constexpr rampTurn_t RAMP_TURNS[] = {{"+x", 0}, {"+y", 1}, {"-x", 2}, {"-y", 3}};

qelVec3 RampPoint(const qelVec3& mins, const qelVec3& maxs, int32 turns, float u, float v, float w) {
    for (int32 t = 0; t < turns; t++) {
        const float turnedU = 1.0f - v;
        v = u;
        u = turnedU;
    }
    return InBox(mins, maxs, u, v, w);
}

void AddRamp(primitiveBuilder& builder, const qelVec3& mins, const qelVec3& maxs, int32 turns) {
    auto p = [&](float u, float v, float w) { return RampPoint(mins, maxs, turns, u, v, w); };
    builder.Quad(p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0));  // floor
    builder.Quad(p(0, 0, 0), p(1, 0, 1), p(1, 1, 1), p(0, 1, 0));  // slope
    builder.Quad(p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1));  // high end
    builder.FlatTriangle(p(0, 0, 0), p(1, 0, 0), p(1, 0, 1));
    builder.FlatTriangle(p(0, 1, 0), p(1, 1, 1), p(1, 1, 0));
}

bool CheckQuad(const qelVec3 c[4], std::string& reason) {
    const qelVec3 area = (c[2] - c[0]).Cross(c[3] - c[1]);
    if (!(area.Unit() > 1e-6f)) {
        reason = "the quad has no area";
        return false;
    }
    const qelVec3 normal = area / area.Unit();
    const qelVec3 centre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
    for (int32 i = 0; i < 4; i++) {
        if (std::fabs((c[i] - centre).Dot(normal)) > PLANAR_TOLERANCE) {
            reason = "the quad's corners do not lie in one plane";
            return false;
        }
    }
    return true;
}

void AddCylinder(primitiveBuilder& builder, const qelVec3& base, float radius, float height, int32 sides) {
    builder.CylinderSide(base, radius, height, sides);
    const qelVec3 top = base + qelVec3(0.0f, 0.0f, height);
    for (int32 k = 0; k < sides && !builder.TooLarge(); k++) {
        const qelVec3 here = primitiveBuilder::RingDirection(k, sides) * radius;
        const qelVec3 next = primitiveBuilder::RingDirection(k + 1, sides) * radius;
        builder.FlatTriangle(top, top + here, top + next);
        builder.FlatTriangle(base, base + next, base + here);
    }
}

// A setting's value: a number above 0 (or "none" for the step).
bool ReadSetting(std::istringstream& in, float& value, bool noneAllowed, std::string& reason) {
    std::string word;
    if (!(in >> word)) return false;
    if (noneAllowed && word == "none") {
        value = 0.0f;
        return true;
    }
    char* end = nullptr;
    const float read = std::strtof(word.c_str(), &end);
    if (*end != '\0') return false;
    if (std::isfinite(read) && read > 0.0f) {
        value = read;
        return true;
    }
    reason = "the value must be a number above 0";
    return false;
}

// The primitive's fields into the builder; false when one is missing or unsound.
bool BuildPrimitive(const std::string& keyword, std::istringstream& in, primitiveBuilder& builder,
                    std::string& reason) {
    if (keyword == "box" || keyword == "ramp") {
        qelVec3 mins, maxs;
        if (!ReadBox(in, mins, maxs, reason)) return false;
        if (keyword == "box") {
            AddBox(builder, mins, maxs);
            return true;
        }
        std::string side;
        if (!(in >> side)) return false;
        for (const rampTurn_t& turn : RAMP_TURNS) {
            if (side != turn.side) continue;
            AddRamp(builder, mins, maxs, turn.quarterTurns);
            return true;
        }
        reason = "a ramp rises toward +x, -x, +y or -y";
        return false;
    }
    if (keyword == "quad") {
        qelVec3 c[4];
        for (qelVec3& corner : c) {
            if (!ReadVec(in, corner)) return false;
        }
        if (!CheckQuad(c, reason)) return false;
        builder.Quad(c[0], c[1], c[2], c[3]);
        return true;
    }
    qelVec3 base;
    float radius = 0.0f, height = 0.0f;
    long long sides = 0;
    if (!ReadVec(in, base) || !ReadFinite(in, radius) || !ReadFinite(in, height) || !(in >> sides)) return false;
    if (!(radius > 0.0f) || !(height > 0.0f)) {
        reason = "the size is zero or negative";
        return false;
    }
    if (sides < 3 || sides > static_cast<long long>(MAX_MESH_VERTICES)) {
        reason = sides < 3 ? "a cylinder needs at least 3 sides" : "the primitive takes its section past 65536 vertices";
        return false;
    }
    AddCylinder(builder, base, radius, height, static_cast<int32>(sides));
    return true;
}

// Reads everything before the trailing node, which the builder needs first.
std::istringstream SplitTrailingNode(const std::string& keyword, std::istringstream& in, uint16& node, bool& ok) {
    static constexpr struct {
        const char* keyword;
        int32 fields;
    } FIELD_COUNTS[] = {{"box", 6}, {"ramp", 7}, {"quad", 12}, {"cylinder", 6}};
    std::string fields, word;
    int32 wanted = 0;
    for (const auto& entry : FIELD_COUNTS) {
        if (keyword == entry.keyword) wanted = entry.fields;
    }
    for (int32 i = 0; i < wanted && in >> word; i++) fields += word + " ";
    ok = ReadNode(in, node);
    return std::istringstream(fields);
}

}  // namespace

bool IsMeshPrimitiveLine(const std::string& keyword) {
    return keyword == "box" || keyword == "ramp" || keyword == "quad" || keyword == "cylinder" ||
           keyword == "texscale" || keyword == "step";
}

bool ParseMeshPrimitive(const std::string& keyword, std::istringstream& in, meshPrimitiveSettings_t& settings,
                        qelMeshDescription& out, std::string& reason) {
    if (keyword == "texscale") return ReadSetting(in, settings.texScale, false, reason);
    if (keyword == "step") return ReadSetting(in, settings.step, true, reason);
    if (out.sections.empty()) {
        reason = "a primitive needs a section first";
        return false;
    }
    uint16 node = 0;
    bool nodeOk = true;
    std::istringstream fields = SplitTrailingNode(keyword, in, node, nodeOk);
    if (!nodeOk) return false;
    primitiveBuilder builder(settings, out, node);
    if (!BuildPrimitive(keyword, fields, builder, reason)) return false;
    if (!(fields >> std::ws).eof()) return false;
    if (builder.TooLarge()) {
        reason = "the primitive takes its section past 65536 vertices";
        return false;
    }
    builder.AddTo(out);
    return true;
}
