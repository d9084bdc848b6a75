// Static surfaces drawn forward, lit by their vertex colours and fogged.

#include "world.inc"
