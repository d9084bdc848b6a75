/*
 * Links each named resource into its manager's circular list on construction and out of it on
 * destruction, and finds one by walking from the head until it comes round again.
 */
#include "rhi/rhiNamedResource.h"

#include <cassert>
#include <cstring>

qelNamedResource::qelNamedResource(qelResourceNode& head, const char* name) : m_name(name) {
    m_node.m_pOwner = this;
    m_node.m_pPrev = &head;
    m_node.m_pNext = head.m_pNext;
    // Must run before head.m_pNext changes. In an empty list this sets the head's own m_pPrev.
    head.m_pNext->m_pPrev = &m_node;
    head.m_pNext = &m_node;
}

qelNamedResource::~qelNamedResource() {
    m_node.m_pPrev->m_pNext = m_node.m_pNext;
    m_node.m_pNext->m_pPrev = m_node.m_pPrev;
    m_node.m_pNext = &m_node;
    m_node.m_pPrev = &m_node;
}

// Of two resources with the same name the newer one is found.
qelNamedResource* qelResourceList::Find(const qelResourceNode& head, const char* name) {
    for (const qelResourceNode* node = head.m_pNext; node != &head; node = node->m_pNext) {
        assert(node->m_pOwner != nullptr && "it.Get() != NULL");
        if (node->m_pOwner && std::strcmp(node->m_pOwner->GetName(), name) == 0) return node->m_pOwner;
    }
    return nullptr;
}
