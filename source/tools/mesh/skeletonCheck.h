#pragma once
// What the game's skinned-mesh reader refuses, found in the description
// before a mesh is written: a skeleton of no node or of more nodes than the
// pose has matrices for, a parent that is neither -1 (a root) nor a node, a
// chain of parents that comes back on itself, a vertex, hot point or head
// that names a node the skeleton does not have, and more vertices than a
// section's 16-bit indices can name beside their end mark (65,535).

#include <string>

#include "meshWriter.h"

// The first such fault, "line <n>: <what is wrong>", naming the line that
// gives the part at fault; empty when the reader takes the skeleton (and
// always for a static mesh).
std::string SkeletonProblem(const qelMeshDescription& mesh);
