#pragma once
// What the two ambient-occlusion passes share: the tail that takes the occlusion they drew to the
// deferred lighting's shadow buffer.

#include "core/types.h"
#include "framework/refCount.h"

class qelRHIRenderTarget;

// Scales the drawn occlusion to the scene size, blurs it (unless
// "r_aoDisableBlur" is set) and writes it over the shadow buffer; returns
// the drawn target and the scaled one to the cache.
void AmbientOcclusion_Resolve(qelRefCountPtr<qelRHIRenderTarget>& drawn, int32 blurLevel, float blurStrides);
