// qelmesh <description.txt> <output>: writes the mesh a text description
// names (see meshWriter.h) as a ".staticmesh" or ".skinnedmesh" file. A
// description that cannot be read (a folder among them), or that gives no
// triangle (an empty or comment-only one, a kind alone, sections without
// triangles), a triangle naming a vertex it does not give, or a skeleton
// the game's reader would refuse (skeletonCheck.h: a skinned mesh of more
// than 65,535 vertices among them), fails naming the fault
// (and the line at fault) and leaves the output as it was. The output is written by the
// rule every tool keeps (system/outputFile.h): never over the description,
// a folder or a file the user may not write, and under a temporary name
// renamed into place, so a failed write (a full disk) keeps the old mesh.

#include <cstdio>
#include <cstring>
#include <string>

#include "meshWriter.h"
#include "skeletonCheck.h"
#include "system/outputFile.h"

namespace {

// Why the description makes no mesh worth writing; empty when it does.
std::string EmptyMeshProblem(const qelMeshDescription& mesh) {
    if (mesh.sections.empty()) return "no section: the description gives no triangle";
    for (const qelMeshDescription::section_t& section : mesh.sections) {
        if (!section.indices.empty()) return {};
    }
    return "no section holds a triangle";
}

// The first triangle that names a vertex the description does not give;
// empty when every one names its own. The loader refuses such a mesh.
std::string MissingVertexProblem(const qelMeshDescription& mesh) {
    const size_t vertices = mesh.vertices.size();
    for (const qelMeshDescription::section_t& section : mesh.sections) {
        for (size_t i = 0; i < section.indices.size(); i++) {
            if (section.indices[i] < vertices) continue;
            return "section " + section.material + ": triangle " + std::to_string(i / 3 + 1) + " names vertex " +
                   std::to_string(section.indices[i]) + ", but the description gives " + std::to_string(vertices) +
                   (vertices == 1 ? " vertex" : " vertices");
        }
    }
    return {};
}

int Fail(const std::string& fault) {
    std::fprintf(stderr, "qelmesh: %s\n", fault.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qelmesh <description.txt> <output>\n");
        return 2;
    }
    const char* descriptionPath = argv[1];
    const char* output = argv[2];
    // An output the rule refuses (a FIFO among them) is named before the
    // description is read.
    if (const int32 refusal = Sys_OutputRefusal(output)) {
        return Fail(std::string("cannot write ") + output + ": " + Sys_FailureText(refusal) + "; it is left as it was");
    }
    std::string text;
    std::string fault;
    if (!Sys_ReadToolInput(descriptionPath, "a description", text, fault)) return Fail(fault);
    qelMeshDescription mesh;
    if (!ParseMeshDescription(text, mesh, fault)) return Fail(std::string(descriptionPath) + ": " + fault);
    std::string problem = EmptyMeshProblem(mesh);
    if (problem.empty()) problem = MissingVertexProblem(mesh);
    if (problem.empty()) problem = SkeletonProblem(mesh);
    if (!problem.empty()) {
        return Fail(std::string(descriptionPath) + ": " + problem + "; " + output + " is left as it was");
    }
    if (Sys_SameFile(descriptionPath, output)) {
        return Fail(std::string("cannot write ") + output + ": it is the description; it is left as it was");
    }
    const int32 failure = Sys_ReplaceFile(output, [&mesh](const char* written) {
        return WriteMeshFile(mesh, written);
    });
    if (failure != 0) {
        return Fail(std::string("cannot write ") + output + ": " + Sys_FailureText(failure) + "; it is left as it was");
    }
    return 0;
}
