/*
 * Gives the online service's objects an allocator that draws on g_tagOnline.
 */
#include "social/online/socialOnlineHeapObject.h"

qelHeapTag g_tagOnline("online");

void* qelOnlineHeapObject::operator new(std::size_t size) { return QEL_CALLOC(size, g_tagOnline); }

void qelOnlineHeapObject::operator delete(void* ptr) {
    if (ptr) QEL_FREE(ptr);
}
