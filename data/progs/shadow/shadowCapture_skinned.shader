// A skinned caster's shadow map (see shadowCapture.inc).

#define SHADOW_SKINNED
#include "shadowCapture.inc"
