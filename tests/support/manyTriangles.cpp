/*
 * Builds a synthetic mesh in memory: a grid of vertices, 256 to a row, then one index list per
 * section, all drawing on those same vertices.
 */
#include "support/manyTriangles.h"

#include <string>

qelMeshDescription ManyTriangles(int32 triangles, int32 sections, bool skinned) {
    qelMeshDescription mesh;
    mesh.skinned = skinned;
    // Integer division: 1000 triangles give 125 vertices, and fewer than 32 still give 3, which
    // also keeps the modulo below from dividing by zero.
    const int32 vertices = triangles / 8 > 3 ? triangles / 8 : 3;
    for (int32 v = 0; v < vertices; v++) {
        const float x = static_cast<float>(v % 256);
        const float y = static_cast<float>(v / 256);
        mesh.vertices.push_back({{x, y, static_cast<float>(v % 7)}, {x / 256, y / 256}, {0, 0, 1}, 0, 0});
    }
    if (skinned) {
        qelMeshFormat::skinnedNode_t root{};
        root.parent = -1;
        mesh.nodes = {root};
    }
    for (int32 s = 0; s < sections; s++) {
        mesh.sections.push_back({"materials/many/part" + std::to_string(s), {}});
        std::vector<uint16>& indices = mesh.sections.back().indices;
        for (int32 t = s; t < triangles; t += sections) {
            for (int32 k = 0; k < 3; k++) indices.push_back(static_cast<uint16>((t * 5 + k * 131) % vertices));
        }
    }
    return mesh;
}
