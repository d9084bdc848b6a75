/*
 * Defines the server lists' four saved settings and the gallery's hidden one as static objects,
 * and adds a console command that has the menu manager open the quick-warp menu by class name.
 */
#include "game/menu/uiMenuCatalogue.h"

#include "core/cmd.h"
#include "core/cvar.h"
#include "game/menu/uiMenuManager.h"

// Unlike the svlist settings it lacks CVF_SAVED and is marked hidden.
qelCvar mn_galleryviewitem("mn_galleryviewitem", "0", "Gallery view item", CVF_INT | CVF_HIDDEN, 0.0f, 0.0f);
qelCvar svlist_lanseachtimeout("svlist_lanseachtimeout", "5000", "The timeout time for searching for LAN servers",
                               CVF_INT | CVF_SAVED);
qelCvar svlist_listlocalversion("svlist_listlocalversion", "1", "List only servers with compatible versions",
                                CVF_BOOL | CVF_SAVED);
qelCvar svlist_listcompatmodded("svlist_listcompatmodded", "0", "List only servers with compatible mods",
                                CVF_BOOL | CVF_SAVED);
qelCvar svlist_sortby("svlist_sortby", "0", "The method in which to sort all listed servers", CVF_INT | CVF_SAVED);

namespace {

// A developer's way into the quick-warp list without a save hub.
void UI_TestQuickWarp_f() { g_pMenuManager->Open("qelUIQuickWarpInstance"); }

qelCommand s_testQuickWarpCommand("testquickwarp", UI_TestQuickWarp_f);

}  // namespace
