// A static caster's shadow map (see shadowCapture.inc).

#include "shadowCapture.inc"
