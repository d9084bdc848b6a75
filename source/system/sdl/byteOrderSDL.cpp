/*
 * Converts integers between host order and a named order; converting to the host's own order
 * changes nothing.
 */
#include "system/sdl/byteOrderSDL.h"

#include <SDL2/SDL_endian.h>

constinit qelEndianSDL g_endianSDL;
// Constant initialisation lets other files' static constructors already use g_pEndian.
constinit qelEndian* g_pEndian = &g_endianSDL;

uint16 qelEndianSDL::SwapLE16(uint16 value) { return SDL_SwapLE16(value); }

uint16 qelEndianSDL::SwapBE16(uint16 value) { return SDL_SwapBE16(value); }

uint32 qelEndianSDL::SwapLE32(uint32 value) { return SDL_SwapLE32(value); }

uint32 qelEndianSDL::SwapBE32(uint32 value) { return SDL_SwapBE32(value); }

uint64 qelEndianSDL::SwapLE64(uint64 value) { return SDL_SwapLE64(value); }

uint64 qelEndianSDL::SwapBE64(uint64 value) { return SDL_SwapBE64(value); }
