// qelmesh <description.txt> <output>: writes the mesh a text description
// names (see meshWriter.h) as a ".staticmesh" or ".skinnedmesh" file.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "meshWriter.h"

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
    if (!WriteMeshFile(mesh, argv[2])) {
        std::fprintf(stderr, "qelmesh: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
