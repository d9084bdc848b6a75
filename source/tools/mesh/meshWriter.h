#pragma once
// The mesh writer: a small text description of a static or skinned mesh,
// parsed into a description and written as ".staticmesh" (version 2) or
// ".skinnedmesh" (version 3) with the same record functions the loaders use.
//
// Description lines ('#' starts a comment):
//   staticmesh | skinnedmesh            the kind, first
//   section <material>                  starts a section
//   tri <a> <b> <c>                     a triangle of the current section
//   vertex <x y z> <u v> <nx ny nz> [node]
//   node <kind> <flags> <parent> [value [partmask]]   skinned: the next node
//   hotpoint <node> <x y z> [mask [particle1 [particle2]]]
//   head <first> <last> <count>          skinned: the head nodes
//   box, ramp, quad, cylinder, texscale, step   primitives (meshPrimitives.h)
// Node bounds come from the vertices that follow each node; child lists from
// the parents.

#include <string>
#include <vector>

#include "renderer/meshFormat.h"

struct qelMeshDescription {
    struct section_t {
        std::string material;
        std::vector<uint16> indices;
    };

    bool skinned = false;
    std::vector<section_t> sections;
    std::vector<qelMeshFormat::skinnedVertex_t> vertices;  // node unused in a static mesh
    std::vector<qelMeshFormat::skinnedNode_t> nodes;
    // Left empty, the child lists are made from the parents.
    std::vector<std::vector<uint16>> children;
    std::vector<qelMeshFormat::hotPoint_t> hotPoints;
    // -1: one group when there are hot points, else none.
    int32 hotPointGroups = -1;
    int8 head[3] = {-1, -1, 0};

    // The description lines the parts came from, counted from 1 (0 for a
    // part made in code), so that a check can name the line at fault.
    struct lines_t {
        int32 kind = 0;
        int32 head = 0;
        std::vector<int32> nodes;
        std::vector<int32> vertices;  // a primitive's line for each of its vertices
        std::vector<int32> hotPoints;
    };
    lines_t lines;
};

// False with a message naming the line when the text is not a description:
// an unknown keyword, a missing field, a value outside its field's range
// (never wrapped), or anything left over on the line.
bool ParseMeshDescription(const std::string& text, qelMeshDescription& out, std::string& error);
// Writes what it is given, checks nothing: tests write damaged files with it.
bool WriteMeshFile(const qelMeshDescription& mesh, const char* path);
