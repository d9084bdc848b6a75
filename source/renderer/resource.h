#pragma once
// Named resources of the renderer: textures, meshes and materials. The list
// they sit in is the rendering interface's, which names its shaders the same
// way.

#include "rhi/rhiNamedResource.h"

class qelResource : public qelNamedResource {
public:
    using qelNamedResource::qelNamedResource;
};
