// An actor's map over the scene (see shadowProject.inc).

#include "shadowProject.inc"
