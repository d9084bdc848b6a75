/*
 * Looks through a parsed skinned mesh for references and counts that its skeleton cannot bear, and
 * returns the first fault as a message with its line number. SkeletonProblem runs the checks in a
 * fixed order, each returning an empty string when it finds nothing. The order matters: the node
 * count is settled before anything is compared with it. Nothing is changed in the mesh; the line
 * numbers come from the record the parser keeps beside the parts.
 */
#include "skeletonCheck.h"

#include <cstddef>
#include <vector>

namespace {

using qelMeshFormat::MAX_SKIN_NODES;

std::string AtLine(int32 line, const std::string& fault) { return "line " + std::to_string(line) + ": " + fault; }

// A part made in code has no line: 0.
int32 LineOf(const std::vector<int32>& lines, size_t part) { return part < lines.size() ? lines[part] : 0; }

std::string Nodes(size_t count) { return std::to_string(count) + (count == 1 ? " node" : " nodes"); }

// With 3 nodes, 0 to 2 pass and 3 does not. -1 is refused as well, so callers that allow it as a
// root or as no head test for it first.
bool NamesANode(int32 node, size_t count) { return node >= 0 && static_cast<size_t>(node) < count; }

std::string NodeCountProblem(const qelMeshDescription& mesh) {
    const size_t count = mesh.nodes.size();
    // There is no node line to name, so the message points at the line that made the mesh skinned.
    if (count == 0) return AtLine(mesh.lines.kind, "a skinned mesh needs a \"node\" line, and there is none");
    if (count < static_cast<size_t>(MAX_SKIN_NODES)) return {};
    // Indices count from 0, so node MAX_SKIN_NODES - 1 is the first beyond the limit, and its line
    // is the one named.
    return AtLine(LineOf(mesh.lines.nodes, MAX_SKIN_NODES - 1), "node " + std::to_string(MAX_SKIN_NODES - 1) +
                                                                    " is one too many: a skeleton holds at most " +
                                                                    Nodes(MAX_SKIN_NODES - 1));
}

std::string ParentProblem(const qelMeshDescription& mesh) {
    const size_t count = mesh.nodes.size();
    // This pass must come first: the walk below uses each parent as an index without testing it.
    for (size_t n = 0; n < count; n++) {
        const int32 parent = mesh.nodes[n].parent;
        if (parent == -1 || NamesANode(parent, count)) continue;
        return AtLine(LineOf(mesh.lines.nodes, n), "node " + std::to_string(n) + " has parent " +
                                                       std::to_string(parent) + ", but the skeleton has " +
                                                       Nodes(count) + " (a root has -1)");
    }
    // Parents in range: a chain longer than the skeleton has come round.
    for (size_t n = 0; n < count; n++) {
        size_t node = n;
        size_t steps = 0;
        // A chain that ends takes fewer steps than there are nodes. One that takes more than count
        // steps is going round, and by then the walk is inside the loop, so the message names a
        // node on the loop and not one that merely leads to it. With parents 1, 2, 1, the walk
        // from node 0 visits 1, 2, 1, 2 and reports node 2.
        for (; mesh.nodes[node].parent != -1 && steps <= count; steps++) node = size_t(mesh.nodes[node].parent);
        if (steps <= count) continue;
        return AtLine(LineOf(mesh.lines.nodes, node),
                      "the parents of node " + std::to_string(node) +
                          " lead back to it; every chain of parents must end at a root (-1)");
    }
    return {};
}

std::string HeadProblem(const qelMeshDescription& mesh) {
    // Only the first two head values name nodes; the third is not looked at. Without a head line
    // both are -1 and pass.
    for (int32 i = 0; i < 2; i++) {
        const int32 node = mesh.head[i];
        if (node == -1 || NamesANode(node, mesh.nodes.size())) continue;
        return AtLine(mesh.lines.head, "head node " + std::to_string(node) + ", but the skeleton has " +
                                           Nodes(mesh.nodes.size()) + " (no head is -1)");
    }
    return {};
}

std::string HotPointProblem(const qelMeshDescription& mesh) {
    for (size_t i = 0; i < mesh.hotPoints.size(); i++) {
        const int32 node = mesh.hotPoints[i].node;
        if (NamesANode(node, mesh.nodes.size())) continue;
        return AtLine(LineOf(mesh.lines.hotPoints, i), "hot point on node " + std::to_string(node) +
                                                           ", but the skeleton has " + Nodes(mesh.nodes.size()));
    }
    return {};
}

std::string VertexProblem(const qelMeshDescription& mesh) {
    for (size_t i = 0; i < mesh.vertices.size(); i++) {
        // A vertex line that leaves out its node has node 0, which passes as soon as the skeleton
        // has a node.
        const int32 node = mesh.vertices[i].node;
        if (NamesANode(node, mesh.nodes.size())) continue;
        return AtLine(LineOf(mesh.lines.vertices, i),
                      "vertex on node " + std::to_string(node) + ", but the skeleton has " + Nodes(mesh.nodes.size()));
    }
    return {};
}

// Index 65535 ends a section's run in the file, so the last vertex a
// triangle can name is 65534; a mesh past that is read as damaged.
std::string VertexCountProblem(const qelMeshDescription& mesh) {
    constexpr size_t MOST_VERTICES = qelMeshFormat::SECTION_END;
    // 65,535 vertices, numbered 0 to 65534, pass. With 65,536 the fault is put on vertex 65535,
    // the first one too many.
    if (mesh.vertices.size() <= MOST_VERTICES) return {};
    return AtLine(LineOf(mesh.lines.vertices, MOST_VERTICES),
                  "vertex " + std::to_string(MOST_VERTICES) + " is one too many: a skinned mesh holds at most " +
                      std::to_string(MOST_VERTICES) + " vertices (index " + std::to_string(MOST_VERTICES) +
                      " ends a section), and this one has " + std::to_string(mesh.vertices.size()));
}

}  // namespace

std::string SkeletonProblem(const qelMeshDescription& mesh) {
    if (!mesh.skinned) return {};
    // The node count goes first so that a mesh without nodes is told just that, and not that some
    // vertex names a missing node. It also bounds the walks in ParentProblem, which can take about
    // count steps for each node.
    for (auto check : {NodeCountProblem, ParentProblem, HeadProblem, HotPointProblem, VertexCountProblem,
                       VertexProblem}) {
        std::string problem = check(mesh);
        if (!problem.empty()) return problem;
    }
    return {};
}
