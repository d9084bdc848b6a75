#pragma once
// Named resources of the renderer (shaders among them). Each one sits in a
// circular list behind a sentinel head owned by its manager; the list is how
// a manager finds a resource by name.

#include "core/types.h"
#include "framework/kstring.h"

class qelResource;

// One node of a resource list. A head is a node without an owner; an empty
// head points to itself both ways.
struct qelResourceNode {
    qelResourceNode* m_pNext = this;
    qelResourceNode* m_pPrev = this;
    qelResource* m_pOwner = nullptr;

    qelResourceNode() = default;
    qelResourceNode(const qelResourceNode&) = delete;
    qelResourceNode& operator=(const qelResourceNode&) = delete;

    bool IsEmpty() const { return m_pNext == this; }
};

class qelResource {
public:
    // Joins the list right after the head.
    qelResource(qelResourceNode& head, const char* name);
    virtual ~qelResource();

    qelResource(const qelResource&) = delete;
    qelResource& operator=(const qelResource&) = delete;

    const char* GetName() const { return m_name.c_str(); }
    qelResourceNode& Node() { return m_node; }

    qelResourceNode m_node;
    uint8 m_bLoaded = 0;  // what "loaded" means is the derived class's business
    qelStr m_name;
};

namespace qelResourceList {

// The first resource after the head whose name matches byte for byte, or null.
qelResource* Find(const qelResourceNode& head, const char* name);

}  // namespace qelResourceList
