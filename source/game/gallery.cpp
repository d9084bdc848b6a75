/*
 * Defines one static gallery and the global pointer aimed at it.
 */
#include "game/gallery.h"

static qelGallery s_gallery;
qelGallery* g_pGallery = &s_gallery;
