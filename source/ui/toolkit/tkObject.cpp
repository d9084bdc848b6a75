/*
 * Builds, links and tears down the object tree, and puts off destruction and handler sweeping
 * while events or timers are being delivered. New takes a zero-filled block, runs the init
 * operations and then attaches the object to its parent. Destroy unlinks at once, then either
 * tears the subtree down or, inside a delivery, marks it dying and queues it. The delivery guards
 * share a depth counter and two lists threaded through the objects themselves, which the outermost
 * guard drains as it ends.
 */
#include "ui/toolkit/tkObject.h"

#include <cstring>
#include <new>

#include "core/assert.h"
#include "framework/kstring.h"
#include "ui/toolkit/tkAlloc.h"

namespace {

constinit int32 s_deliveryDepth = 0;
constinit bool s_bFinishing = false;
constinit qelTkObject* s_pFirstDoomed = nullptr;
constinit qelTkObject* s_pFirstToSweep = nullptr;

// The class's registered line, outermost first: at most one init per level.
constexpr int32 MAX_CLASS_DEPTH = 16;

// Fills the line from the class outwards, so line[0] is the most derived: destruction reads it
// forwards and InitClass backwards. In a chain deeper than 16 the outermost levels are left out.
int32 ClassLine(const qelTkClass& cls, const qelTkClass* (&line)[MAX_CLASS_DEPTH]) {
    int32 count = 0;
    for (const qelTkClass* at = &cls; at && count < MAX_CLASS_DEPTH; at = qelTkSuperClass(*at)) line[count++] = at;
    return count;
}

}  // namespace

// Being noexcept, a null return makes a new expression yield null without running the constructor,
// which is what callers of QEL_TK_NEW test for.
void* qelTkObject::operator new(std::size_t size, const char* file, int line) noexcept {
    void* block = qelTkMalloc(size, file, line);
    if (block) std::memset(block, 0, size);
    return block;
}

void qelTkObject::operator delete(void* block, const char*, int) { qelTkFree(block); }

void qelTkObject::operator delete(void* block) { qelTkFree(block); }

// Constructs just the base object in a block of cls.size bytes; the bytes past it stay zero until
// an init operation fills them. A dying parent refuses the attach, and the object then comes back
// without a parent.
qelTkObject* qelTkObject::New(qelTkObject* parent, const char* name, const qelTkClass& cls, const char* file,
                              int line) {
    qelAssert(cls.size >= sizeof(qelTkObject));
    void* block = operator new(cls.size, file, line);
    if (!block) return nullptr;
    auto* object = ::new (block) qelTkObject();
    object->InitClass(cls);
    if (name) object->SetName(name);
    if (parent) parent->Attach(object);
    return object;
}

qelTkObject::qelTkObject() : m_pClass(&g_tkObjectClass), m_vars(*this), m_events(*this), m_timers(*this) {}

qelTkObject::~qelTkObject() {
    // Normally empty by now (DestroyNow); an object deleted directly still
    // leaves nothing behind.
    m_timers.RemoveAll();
    m_events.FreeAll();
    m_vars.FreeAll();
}

void qelTkObject::InitClass(const qelTkClass& cls) {
    m_pClass = &cls;
    const qelTkClass* line[MAX_CLASS_DEPTH];
    for (int32 i = ClassLine(cls, line) - 1; i >= 0; i--) {
        if (line[i]->init) line[i]->init(this);
    }
}

void qelTkObject::SetName(const char* name) { qelStr::Copy(m_name, name ? name : "", sizeof(m_name)); }

int32 qelTkObject::ChildCount() const {
    int32 count = 0;
    for (qelTkObject* child = m_pFirstChild; child; child = child->m_pNextSibling) count++;
    return count;
}

qelTkObject* qelTkObject::GetRoot() {
    qelTkObject* root = this;
    while (root->m_pParent) root = root->m_pParent;
    return root;
}

bool qelTkObject::Attach(qelTkObject* child) {
    if (!child || m_bDying || child->m_bDying) return false;
    // Looks for the child among this object and its ancestors, since a cycle would keep GetRoot
    // from ending. It comes before Unlink so that a refused child stays where it was. Attaching to
    // the same parent again moves the child to the end.
    for (qelTkObject* at = this; at; at = at->m_pParent) {
        if (at == child) return false;
    }
    child->Unlink();
    child->m_pParent = this;
    child->m_pPrevSibling = m_pLastChild;
    if (m_pLastChild) {
        m_pLastChild->m_pNextSibling = child;
    } else {
        m_pFirstChild = child;
    }
    m_pLastChild = child;
    // Called once the links are complete, so an override can already use the new parent and
    // siblings.
    child->Attached();
    return true;
}

void qelTkObject::Detach() { Unlink(); }

void qelTkObject::Unlink() {
    if (!m_pParent) return;
    if (m_pPrevSibling) {
        m_pPrevSibling->m_pNextSibling = m_pNextSibling;
    } else {
        m_pParent->m_pFirstChild = m_pNextSibling;
    }
    if (m_pNextSibling) {
        m_pNextSibling->m_pPrevSibling = m_pPrevSibling;
    } else {
        m_pParent->m_pLastChild = m_pPrevSibling;
    }
    m_pParent = nullptr;
    m_pPrevSibling = nullptr;
    m_pNextSibling = nullptr;
}

void qelTkObject::Destroy() {
    // Already on its way out: it goes with the object that was destroyed.
    if (m_bDying) return;
    Unlink();
    if (qelTkDelivery::Running()) {
        // The whole subtree is marked, so a later Destroy on a descendant returns early and it is
        // not queued a second time beside its ancestor.
        MarkDying();
        qelTkDelivery::HoldBackDestruction(*this);
        return;
    }
    m_bDying = true;
    DestroyNow();
}

void qelTkObject::MarkDying() {
    WalkDepthFirst([](qelTkObject& object) {
        object.m_bDying = true;
        return true;
    });
}

void qelTkObject::DestroyNow() {
    m_bDying = true;
    // Takes the first child afresh on each pass, because a child's destroy operation may change
    // the list.
    while (qelTkObject* child = m_pFirstChild) {
        child->Unlink();
        child->DestroyNow();
    }
    const qelTkClass* line[MAX_CLASS_DEPTH];
    const int32 depth = ClassLine(*m_pClass, line);
    // The destroy operations run while the handlers, timers and variables still exist, so they may
    // still use them.
    for (int32 i = 0; i < depth; i++) {
        if (line[i]->destroy) line[i]->destroy(this);
    }
    // Must come before the delete, or the sweep list would keep a pointer to freed memory.
    if (m_bNeedsSweep) qelTkDelivery::ForgetSweep(*this);
    m_events.FreeAll();
    m_timers.RemoveAll();
    m_vars.FreeAll();
    delete this;
}

qelTkObject* qelTkObject::FindChild(const char* name) const {
    for (qelTkObject* child = m_pFirstChild; child; child = child->m_pNextSibling) {
        if (std::strcmp(child->m_name, name) == 0) return child;
    }
    return nullptr;
}

// For "a/b" the first pass copies "a" and moves the path on by 2, the second copies "b" and
// reaches the end. An empty path leaves the walk on this object and gives null. An element of 128
// bytes or more cannot match, as names hold 127 at most.
qelTkObject* qelTkObject::Find(const char* path) const {
    const qelTkObject* at = this;
    char element[NAME_SIZE];
    while (at && *path) {
        const char* slash = std::strchr(path, '/');
        const std::size_t length = slash ? static_cast<std::size_t>(slash - path) : std::strlen(path);
        if (length >= sizeof(element)) return nullptr;
        std::memcpy(element, path, length);
        element[length] = '\0';
        at = at->FindChild(element);
        path += slash ? length + 1 : length;
    }
    return const_cast<qelTkObject*>(at == this ? nullptr : at);
}

void qelTkObject::NeedSweep() {
    // The flag keeps an object on the list once; pushing it again would overwrite its link and
    // corrupt the list.
    if (m_bNeedsSweep) return;
    m_bNeedsSweep = true;
    qelTkDelivery::HoldBackSweep(*this);
}

qelTkDelivery::qelTkDelivery() { s_deliveryDepth++; }

qelTkDelivery::~qelTkDelivery() {
    if (--s_deliveryDepth == 0) Finish();
}

bool qelTkDelivery::Running() { return s_deliveryDepth > 0; }

void qelTkDelivery::HoldBackDestruction(qelTkObject& object) {
    object.m_pNextDoomed = s_pFirstDoomed;
    s_pFirstDoomed = &object;
}

void qelTkDelivery::HoldBackSweep(qelTkObject& object) {
    object.m_pNextSweep = s_pFirstToSweep;
    s_pFirstToSweep = &object;
}

// Sweeping runs no outside code, so it is done whole before each
// destruction; a destroy operation may post events, whose handlers may
// remove handlers or destroy further objects for this loop to take.
void qelTkDelivery::Finish() {
    // A delivery begun by a destroy operation also ends at depth 0 and arrives here; it returns,
    // and the loop already running takes whatever it queued.
    if (s_bFinishing) return;
    s_bFinishing = true;
    while (s_pFirstToSweep || s_pFirstDoomed) {
        while (qelTkObject* object = s_pFirstToSweep) {
            s_pFirstToSweep = object->m_pNextSweep;
            object->m_pNextSweep = nullptr;
            object->m_bNeedsSweep = false;
            object->m_events.Sweep();
        }
        // One destruction per pass, so handlers it leaves to sweep are swept before the next
        // object goes.
        if (qelTkObject* object = s_pFirstDoomed) {
            s_pFirstDoomed = object->m_pNextDoomed;
            object->m_pNextDoomed = nullptr;
            object->DestroyNow();
        }
    }
    s_bFinishing = false;
}

void qelTkDelivery::ForgetSweep(qelTkObject& object) {
    // Walks the links rather than the objects, so removing the head needs no case of its own.
    for (qelTkObject** link = &s_pFirstToSweep; *link; link = &(*link)->m_pNextSweep) {
        if (*link == &object) {
            *link = object.m_pNextSweep;
            break;
        }
    }
    object.m_pNextSweep = nullptr;
    object.m_bNeedsSweep = false;
}
