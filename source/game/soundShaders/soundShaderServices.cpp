/*
 * Sends sound warnings to the system's printer through the overridable VWarning, and supplies the
 * default services object that g_pSoundGameServices initially points to.
 */
#include "game/soundShaders/soundShaderServices.h"

#include "system/system.h"

void qelSoundGameServices::VWarning(const char* format, va_list args) { g_pSystem->VWarning(format, args); }

void qelSoundGameServices::Warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VWarning(format, args);
    va_end(args);
}

static qelSoundGameServices s_soundGameServices;
qelSoundGameServices* g_pSoundGameServices = &s_soundGameServices;
