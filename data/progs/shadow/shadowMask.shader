// The static casters' own pixels (see shadowMask.inc).

#include "shadowMask.inc"
