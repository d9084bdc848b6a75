// The outline mask of an actor's static mesh (see outlineDepth.inc).

#include "outlineDepth.inc"
