// Class records of the actor tests' components.

#include "game/actorTestSupport.h"

QEL_DEFINE_CLASS(TestComponent, qelComponent);
QEL_DEFINE_CLASS(TestDerivedComponent, TestComponent);
QEL_DEFINE_CLASS(TestPlainComponent, qelComponent);
QEL_DEFINE_CLASS(TestDerivedLight, qelLightComponent);
