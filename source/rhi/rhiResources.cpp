/*
 * Keeps live resources in one circular list per kind, joined and left by constructor and
 * destructor, and has a uniform block collect its member layout once when it is made.
 */
#include "rhi/rhiResources.h"

#include <cassert>

int32 qelRefResourceList::Count() const {
    int32 count = 0;
    for (const qelRefResourceLink* link = m_head.m_pNext; link != &m_head; link = link->m_pNext) count++;
    return count;
}

// The head has no owner, so an empty list gives null without a test; Next ends the same way.
qelRefResource* qelRefResourceList::First() const { return m_head.m_pNext->m_pOwner; }

qelRefResource* qelRefResourceList::Next(const qelRefResource* resource) const {
    return resource ? resource->Link().m_pNext->m_pOwner : nullptr;
}

qelRefResource::qelRefResource(qelRefResourceList& list) {
    qelRefResourceLink& head = list.Head();
    m_link.m_pOwner = this;
    m_link.m_ppPrevNext = &head.m_pNext;
    m_link.m_pNext = head.m_pNext;
    head.m_pNext = &m_link;
    m_link.m_pNext->m_ppPrevNext = &m_link.m_pNext;
}

qelRefResource::~qelRefResource() {
    // m_ppPrevNext addresses the word that points here, in the head or another link, so leaving
    // needs neither a search nor the list.
    m_link.m_pNext->m_ppPrevNext = m_link.m_ppPrevNext;
    *m_link.m_ppPrevNext = m_link.m_pNext;
    m_link.m_pNext = &m_link;
    m_link.m_ppPrevNext = &m_link.m_pNext;
}

qelRHIUniformBuffer::qelRHIUniformBuffer(const char* name, uint32 size, getMemberFunc_t pGetMemberFunc)
    : m_szStructName(name), m_dwSize(size) {
    assert(pGetMemberFunc);
    if (pGetMemberFunc) pGetMemberFunc(m_members);
}

qelRHIUniformBuffer::~qelRHIUniformBuffer() { m_pBuffer.Release(); }
