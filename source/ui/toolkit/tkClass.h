#pragma once
// Toolkit classes: static records named by their hierarchy, registered at
// start-up and found by name.
//
// A hierarchy lists a class's ancestors, outermost first, separated by ':'.
// It is written either in the namespace form, "Agar(Widget:Box:QelHotBox)",
// or in the prefixed form, "AG_Widget:AG_Box:AG_QelHotBox"; both name one
// hierarchy. A class answers either spelling whole, its last element (with or
// without the prefix) and patterns over its ancestors: "AG_Widget:AG_Box:*"
// is the box and every class below it.

#include <cstddef>

#include "core/types.h"

class qelTkObject;

struct qelTkSizeRequest {
    int32 w;
    int32 h;
};

struct qelTkSizeAllocation {
    int32 x;
    int32 y;
    int32 w;
    int32 h;
};

struct qelTkClass {
    static constexpr int32 HIERARCHY_SIZE = 128;
    static constexpr int32 NAME_SIZE = 64;

    const char* hierarchy;  // either spelling
    std::size_t size;       // the instance's size, at least the base object's
    // Run base class first after construction; destroy runs most derived
    // first. Any of the operations may be null.
    void (*init)(qelTkObject* object);
    void (*destroy)(qelTkObject* object);
    void (*draw)(qelTkObject* object);
    void (*sizeRequest)(qelTkObject* object, qelTkSizeRequest* request);
    int32 (*sizeAllocate)(qelTkObject* object, const qelTkSizeAllocation* allocation);

    // Filled by registration.
    char prefixed[HIERARCHY_SIZE];  // "AG_Widget:AG_Box:AG_QelHotBox"
    char name[NAME_SIZE];           // "AG_QelHotBox"
    qelTkClass* next;
};

// False, with the error text, for a hierarchy that cannot be read, is too
// long or is registered already (in either spelling).
bool qelTkRegisterClass(qelTkClass* cls);
void qelTkUnregisterClass(qelTkClass* cls);
// By either spelling of the hierarchy or by its last element; null when
// nothing registered answers.
const qelTkClass* qelTkLookupClass(const char* name);
// Whether a class answers a name or a pattern (see above).
bool qelTkClassMatches(const qelTkClass& cls, const char* pattern);
// The nearest registered ancestor, null for a class below none.
const qelTkClass* qelTkSuperClass(const qelTkClass& cls);

// The base of every object, "AG_Object": registered by the core itself.
extern qelTkClass g_tkObjectClass;
