#pragma once
// The occlusion pass's two free helpers: the re-issue rule and the random
// draws it takes from the rendering interface's table.

#include "core/types.h"

class qelRHIOcclusionQuery;

// Whether to issue the query again this pass. An object last seen covering
// a share of the window at or above t = multiplier x unit (clamped to 0..1)
// is re-tested on about that share of passes; one seen smaller, or with no
// samples, every pass. Declining sets the query's reuse flag, so that its
// next verdict answers visible.
bool qelRenderScene_ShouldIssueQuery(qelRHIOcclusionQuery* query, float multiplier, float unit);

// The next entry of the random table.
float qelRenderScene_NextRandom();
