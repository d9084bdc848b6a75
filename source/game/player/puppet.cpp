#include "game/player/puppet.h"

QEL_DEFINE_CLASS(qelPuppet, qelActor);
