// Draws like the default program until the scene renderer gives this pass
// its own shading: the vertex colour times texture unit 0.

#include "default.shader"
