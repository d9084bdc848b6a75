#include "core/unsavedWork.h"

constinit qelUnsavedWork* g_pUnsavedWork = nullptr;

bool UnsavedWork_HoldsCommand() { return g_pUnsavedWork && g_pUnsavedWork->HoldsCommand(); }
