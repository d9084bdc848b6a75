#pragma once
// A large mesh for timing the loaders: the triangles dealt round-robin over
// a few sections, one vertex for every eight triangles, the indices spread
// over the whole vertex array; a skinned one has a single root node.

#include "meshWriter.h"

qelMeshDescription ManyTriangles(int32 triangles, int32 sections, bool skinned);
