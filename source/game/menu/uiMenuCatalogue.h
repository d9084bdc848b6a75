#pragma once
// The settings the server lists and the gallery keep between visits, made
// before any of those menus exists.

class qelCvar;

extern qelCvar mn_galleryviewitem;
extern qelCvar svlist_lanseachtimeout;
extern qelCvar svlist_listlocalversion;
extern qelCvar svlist_listcompatmodded;
extern qelCvar svlist_sortby;
