#pragma once
// Named resources (shaders here, textures, meshes and materials in the
// renderer). Each one sits in a circular list behind a sentinel head owned by
// its manager; the list is how a manager finds a resource by name.

#include "core/types.h"
#include "framework/kstring.h"

class qelNamedResource;

// One node of a resource list. A head is a node without an owner; an empty
// head points to itself both ways.
struct qelResourceNode {
    qelResourceNode* m_pNext = this;
    qelResourceNode* m_pPrev = this;
    qelNamedResource* m_pOwner = nullptr;

    qelResourceNode() = default;
    qelResourceNode(const qelResourceNode&) = delete;
    qelResourceNode& operator=(const qelResourceNode&) = delete;

    bool IsEmpty() const { return m_pNext == this; }
};

class qelNamedResource {
public:
    // Joins the list right after the head.
    qelNamedResource(qelResourceNode& head, const char* name);
    virtual ~qelNamedResource();

    qelNamedResource(const qelNamedResource&) = delete;
    qelNamedResource& operator=(const qelNamedResource&) = delete;

    const char* GetName() const { return m_name.c_str(); }
    qelResourceNode& Node() { return m_node; }

    qelResourceNode m_node;
    uint8 m_bLoaded = 0;  // what "loaded" means is the derived class's business
    qelStr m_name;
};

namespace qelResourceList {

// The first resource after the head whose name matches byte for byte, or null.
qelNamedResource* Find(const qelResourceNode& head, const char* name);

}  // namespace qelResourceList
