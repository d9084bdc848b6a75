/*
 * Supplies a do-nothing game, so the hook pointer starts out non-null.
 */
#include "renderer/renderGame.h"

namespace {

constinit qelRenderGame s_noGame;

}  // namespace

constinit qelRenderGame* g_pRenderGame = &s_noGame;
