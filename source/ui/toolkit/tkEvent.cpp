/*
 * Keeps an object's handlers in a singly linked list in installation order and runs those whose
 * name equals a posted one. Install turns a format and its values into a handler's bound
 * arguments; PostV parses the posted values once, then builds a fresh qelTkEvent for each handler
 * it runs from the object, the bound and the posted arguments. Handlers may add or remove handlers
 * while that loop walks the list, so Remove then only flags them and asks the owner for a sweep,
 * and Sweep later unlinks and frees what was flagged.
 */
#include "ui/toolkit/tkEvent.h"

#include <cstring>

#include "core/assert.h"
#include "framework/kstring.h"
#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkCore.h"
#include "ui/toolkit/tkObject.h"

bool qelTkArgs::Push(const qelTkArg& arg) {
    if (m_count >= MAX) return false;
    m_args[m_count++] = arg;
    return true;
}

// Walks the format and the va_list in step: "%p %i" takes one pointer and one int, and spaces are
// skipped. On failure the arguments taken so far stay in the list, so callers drop the whole list.
bool qelTkArgs::PushFormat(const char* format, va_list values) {
    if (!format) return true;
    for (const char* at = format; *at; at++) {
        if (*at == ' ') continue;
        if (at[0] != '%' || at[1] == '\0') return false;
        qelTkArg arg{};
        switch (*++at) {
            case 'p':
                arg.type = qelTkArgType::POINTER;
                arg.p = va_arg(values, void*);
                break;
            case 'i':
                arg.type = qelTkArgType::INT;
                arg.i = va_arg(values, int);
                break;
            case 'f':
                arg.type = qelTkArgType::FLOAT;
                // A float passed through "..." arrives as a double and must be read as one.
                arg.f = static_cast<float>(va_arg(values, double));
                break;
            case 's':
                arg.type = qelTkArgType::STRING;
                arg.s = va_arg(values, const char*);
                break;
            default:
                return false;
        }
        if (!Push(arg)) return false;
    }
    return true;
}

bool qelTkArgs::PushAll(const qelTkArgs& other) {
    for (int32 i = 0; i < other.Count(); i++) {
        if (!Push(other[i])) return false;
    }
    return true;
}

qelTkEvent::qelTkEvent(const char* name, qelTkObject* self, qelTkObject* sender)
    : m_pName(name), m_pSelf(self), m_pSender(sender) {
    qelTkArg arg{};
    arg.type = qelTkArgType::POINTER;
    arg.p = self;
    m_args.Push(arg);
}

// All typed reads go through here. The range is tested before the type, so a bad index never
// touches m_args. The type must match exactly: an INT read through Float gives 0.0f, not a
// converted value.
const qelTkArg* qelTkEvent::Typed(int32 index, qelTkArgType type) const {
    const bool fits = index >= 0 && index < m_args.Count() && m_args[index].type == type;
    qelAssert(fits);
    return fits ? &m_args[index] : nullptr;
}

void* qelTkEvent::Ptr(int32 index) const {
    const qelTkArg* arg = Typed(index, qelTkArgType::POINTER);
    return arg ? arg->p : nullptr;
}

int32 qelTkEvent::Int(int32 index) const {
    const qelTkArg* arg = Typed(index, qelTkArgType::INT);
    return arg ? arg->i : 0;
}

float qelTkEvent::Float(int32 index) const {
    const qelTkArg* arg = Typed(index, qelTkArgType::FLOAT);
    return arg ? arg->f : 0.0f;
}

const char* qelTkEvent::String(int32 index) const {
    const qelTkArg* arg = Typed(index, qelTkArgType::STRING);
    return arg ? arg->s : nullptr;
}

// Being noexcept, a null return makes the new expression skip the constructor and yield null,
// which Install tests for.
void* qelTkEventHandler::operator new(std::size_t size, const char* file, int line) noexcept {
    return qelTkMalloc(size, file, line);
}

void qelTkEventHandler::operator delete(void* block, const char*, int) { qelTkFree(block); }

void qelTkEventHandler::operator delete(void* block) { qelTkFree(block); }

// The handler is linked only after its format has parsed, so a bad format can delete it without
// touching the list. The name may have at most 47 characters, leaving one byte of NAME_SIZE for
// the terminator.
qelTkEventHandler* qelTkEvents::Install(const char* name, qelTkEventFn fn, const char* format, va_list values) {
    qelAssert(name && std::strlen(name) < qelTkEventHandler::NAME_SIZE);
    auto* handler = QEL_TK_NEW(qelTkEventHandler)();
    if (!handler) return nullptr;
    if (!handler->m_bound.PushFormat(format, values)) {
        qelTkSetError("Bad argument format \"%s\" for \"%s\"", format, name);
        delete handler;
        return nullptr;
    }
    qelStr::Copy(handler->m_name, name, sizeof(handler->m_name));
    handler->m_fn = fn;
    // m_pLast is null exactly when the list is empty; Unlink and FreeAll keep it so.
    if (m_pLast) {
        m_pLast->m_pNext = handler;
    } else {
        m_pFirst = handler;
    }
    m_pLast = handler;
    return handler;
}

qelTkEventHandler* qelTkEvents::Add(const char* name, qelTkEventFn fn, const char* format, ...) {
    va_list values;
    va_start(values, format);
    qelTkEventHandler* handler = Install(name, fn, format, values);
    va_end(values);
    return handler;
}

qelTkEventHandler* qelTkEvents::Set(const char* name, qelTkEventFn fn, const char* format, ...) {
    // The old handlers go before the new one is made, so a null return leaves the name without a
    // live handler.
    Unset(name);
    va_list values;
    va_start(values, format);
    qelTkEventHandler* handler = Install(name, fn, format, values);
    va_end(values);
    return handler;
}

qelTkEventHandler* qelTkEvents::Find(const char* name) const {
    for (qelTkEventHandler* handler = m_pFirst; handler; handler = handler->m_pNext) {
        // A disabled handler is still found; only a removed one is passed over.
        if (!handler->m_bRemoved && std::strcmp(handler->m_name, name) == 0) return handler;
    }
    return nullptr;
}

// While a delivery runs the handler stays linked, flagged, so that a loop
// walking the list never steps onto freed memory.
void qelTkEvents::Remove(qelTkEventHandler* handler) {
    bool found = false;
    // Compares addresses only, so a null or unlisted pointer is dismissed before anything is read
    // through it.
    for (qelTkEventHandler* at = m_pFirst; at && !found; at = at->m_pNext) found = at == handler;
    if (!found || handler->m_bRemoved) return;
    if (qelTkDelivery::Running()) {
        handler->m_bRemoved = true;
        m_owner.NeedSweep();
        return;
    }
    Unlink(handler);
    delete handler;
}

void qelTkEvents::Unset(const char* name) {
    qelTkEventHandler* handler = m_pFirst;
    while (handler) {
        // Read first, because Remove may free the handler at once.
        qelTkEventHandler* next = handler->m_pNext;
        if (std::strcmp(handler->m_name, name) == 0) Remove(handler);
        handler = next;
    }
}

void qelTkEvents::SetDisabled(const char* name, bool disabled) {
    for (qelTkEventHandler* handler = m_pFirst; handler; handler = handler->m_pNext) {
        if (std::strcmp(handler->m_name, name) == 0) handler->m_bDisabled = disabled;
    }
}

int32 qelTkEvents::Post(qelTkObject* sender, const char* name, const char* format, ...) {
    va_list values;
    va_start(values, format);
    const int32 count = PostV(sender, name, format, values);
    va_end(values);
    return count;
}

int32 qelTkEvents::PostV(qelTkObject* sender, const char* name, const char* format, va_list values) {
    if (m_owner.IsDying()) return 0;
    // A va_list can be walked only once, so the values are parsed here and copied into each
    // handler's event.
    qelTkArgs posted;
    if (!posted.PushFormat(format, values)) {
        qelAssert(!"bad event argument format");
        return 0;
    }
    // Lives until the function returns, past the last step of the loop. Remove asks for a running
    // delivery and then leaves handlers linked, which keeps m_pNext readable after each call.
    qelTkDelivery delivery;
    // Handlers installed by the handlers wait for the next post: a handler
    // that installs itself again must not run for ever.
    qelTkEventHandler* const last = m_pLast;
    int32 count = 0;
    // The owner is asked again before each handler, since the one just run may have begun its
    // destruction.
    for (qelTkEventHandler* handler = m_pFirst; handler && !m_owner.IsDying(); handler = handler->m_pNext) {
        if (!handler->m_bRemoved && !handler->m_bDisabled && std::strcmp(handler->m_name, name) == 0) {
            qelTkEvent event(name, &m_owner, sender);
            // The object, bound and posted arguments share 16 places. With "%p %i" bound and "%i"
            // posted, the handler reads the object at 0, the bound values at 1 and 2, and the
            // posted one at 3.
            const bool fits = event.Args().PushAll(handler->m_bound) && event.Args().PushAll(posted);
            qelAssert(fits);
            handler->m_fn(event);
            count++;
        }
        // Reached even if that handler removed itself, as it stays linked during the delivery.
        if (handler == last) break;
    }
    return count;
}

int32 qelTkEvents::Count() const {
    int32 count = 0;
    for (qelTkEventHandler* handler = m_pFirst; handler; handler = handler->m_pNext) {
        if (!handler->m_bRemoved) count++;
    }
    return count;
}

// Must not run while a loop still walks the list, since it frees handlers at once.
void qelTkEvents::Sweep() {
    qelTkEventHandler* handler = m_pFirst;
    while (handler) {
        qelTkEventHandler* next = handler->m_pNext;
        if (handler->m_bRemoved) {
            Unlink(handler);
            delete handler;
        }
        handler = next;
    }
}

void qelTkEvents::FreeAll() {
    while (qelTkEventHandler* handler = m_pFirst) {
        m_pFirst = handler->m_pNext;
        delete handler;
    }
    m_pLast = nullptr;
}

void qelTkEvents::Unlink(qelTkEventHandler* handler) {
    qelTkEventHandler* previous = nullptr;
    for (qelTkEventHandler* at = m_pFirst; at; previous = at, at = at->m_pNext) {
        if (at != handler) continue;
        if (previous) {
            previous->m_pNext = at->m_pNext;
        } else {
            m_pFirst = at->m_pNext;
        }
        // Removing the tail moves m_pLast back by one, or to null when it was the only handler.
        if (m_pLast == at) m_pLast = previous;
        return;
    }
}
