// The skinned casters' own pixels (see shadowMask.inc).

#define SHADOW_SKINNED
#include "shadowMask.inc"
