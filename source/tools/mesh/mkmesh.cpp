// qelmesh <description.txt> <output>: writes the mesh a text description
// names (see meshWriter.h) as a ".staticmesh" or ".skinnedmesh" file. A
// description that cannot be read, or that gives no triangle (an empty or
// comment-only one, a kind alone, sections without triangles), fails naming
// the fault and leaves the output as it was.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "meshWriter.h"

namespace {

// Why the description makes no mesh worth writing; empty when it does.
std::string EmptyMeshProblem(const qelMeshDescription& mesh) {
    if (mesh.sections.empty()) return "no section: the description gives no triangle";
    for (const qelMeshDescription::section_t& section : mesh.sections) {
        if (!section.indices.empty()) return {};
    }
    return "no section holds a triangle";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qelmesh <description.txt> <output>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "qelmesh: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    qelMeshDescription mesh;
    std::string error;
    if (!ParseMeshDescription(text.str(), mesh, error)) {
        std::fprintf(stderr, "qelmesh: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string problem = EmptyMeshProblem(mesh);
    if (!problem.empty()) {
        std::fprintf(stderr, "qelmesh: %s: %s; %s is left as it was\n", argv[1], problem.c_str(), argv[2]);
        return 1;
    }
    if (!WriteMeshFile(mesh, argv[2])) {
        std::fprintf(stderr, "qelmesh: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
