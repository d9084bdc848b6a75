#pragma once
// Mesh primitives: one description line that expands into the vertices and
// triangles of the current section (see meshWriter.h for the lines).
//
//   box <min x y z> <max x y z> [node]
//   ramp <min x y z> <max x y z> <+x|-x|+y|-y> [node]   a wedge rising toward that side
//   quad <x y z> <x y z> <x y z> <x y z> [node]        one planar face, counter-clockwise from its front
//   cylinder <base centre x y z> <radius> <height> <sides> [node]   smooth sides, flat caps
//   texscale <units>       texture coordinates are world units over this (default 128)
//   step <units> | none    faces split into cells no wider than this (default none)
//
// Flat faces have flat normals and every face winds outward. Texture
// coordinates run along each face's own axes, measured from the world origin
// so that neighbouring faces and meshes line up.

#include <sstream>
#include <string>

#include "meshWriter.h"

struct meshPrimitiveSettings_t {
    float texScale = 128.0f;
    float step = 0.0f;  // 0: faces stay whole
};

bool IsMeshPrimitiveLine(const std::string& keyword);
// Reads the line's fields and adds the primitive or changes the settings;
// false with the reason when a field is missing or a size is not sound.
bool ParseMeshPrimitive(const std::string& keyword, std::istringstream& in, meshPrimitiveSettings_t& settings,
                        qelMeshDescription& out, std::string& reason);
