#pragma once
// The objects of the online service (its listeners, the peer-to-peer socket
// and packet) live in a heap tag of their own, "online". The system purges
// the tag "static" at exit before it shuts the service down, last of all:
// the service must still find what it frees then.

#include <cstddef>

#include "core/memHeap.h"

extern qelHeapTag g_tagOnline;

class qelOnlineHeapObject : public qelHeapObject {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* ptr);
};
