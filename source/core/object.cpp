#include "core/object.h"

#include "core/memHeap.h"
#include "system/system.h"

qelRuntimeClass qelObject::s_runtimeClass("qelObject", nullptr, &qelObject::CreateInstance);

void* qelObject::operator new(std::size_t size) { return QEL_CALLOC(size, g_tagObject); }

void qelObject::operator delete(void* ptr) {
    if (ptr) QEL_FREE(ptr);
}

qelObject* qelObject::ConstructObject(const char* name) {
    const qelRuntimeClass* record = qelRuntimeClass::Find(name);
    return record ? record->m_pfnCreate() : nullptr;
}

qelObject* qelObject::ConstructObject(const qelRuntimeClass& record) {
    qelObject* object = record.m_pfnCreate ? record.m_pfnCreate() : nullptr;
    if (!object) g_pSystem->Error("qelObject::ConstructObject: could not construct object (\"%s\")\n", record.m_pName);
    return object;
}

const char* qelObject::GetParentClassName() const {
    const qelRuntimeClass* parent = GetClass()->m_pParent;
    return parent ? parent->m_pName : nullptr;
}

qelStr qelObject::GetParentClassNameStr() const {
    const char* parent = GetParentClassName();
    return parent ? qelStr(parent) : qelStr();
}
