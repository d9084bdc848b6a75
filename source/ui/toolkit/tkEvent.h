#pragma once
// Named events. An object keeps handlers by event name, each with arguments
// bound when it was installed; posting an event by name runs the object's
// handlers of that name in installation order. A handler reads its object
// (index 0), then the bound arguments, then the posted ones, each by index
// and typed by the letter of its format: "%p" pointer, "%i" int, "%f" float,
// "%s" text (not copied: it must outlive the handler or the post).

#include <cstdarg>
#include <cstddef>

#include "core/types.h"

class qelTkObject;

enum class qelTkArgType : uint8 { POINTER, INT, FLOAT, STRING };

struct qelTkArg {
    qelTkArgType type;
    union {
        void* p;
        int32 i;
        float f;
        const char* s;
    };
};

// A short list of typed arguments.
class qelTkArgs {
public:
    static constexpr int32 MAX = 16;

    int32 Count() const { return m_count; }
    const qelTkArg& operator[](int32 index) const { return m_args[index]; }
    // False (and nothing more taken) when the list is full.
    bool Push(const qelTkArg& arg);
    // Takes one value per "%x" of the format; a null format takes nothing.
    // False for a letter it does not know or more values than fit.
    bool PushFormat(const char* format, va_list values);
    bool PushAll(const qelTkArgs& other);

private:
    qelTkArg m_args[MAX];
    int32 m_count = 0;
};

// What a handler or a timer callback is given.
class qelTkEvent {
public:
    qelTkEvent(const char* name, qelTkObject* self, qelTkObject* sender);

    const char* GetName() const { return m_pName; }
    qelTkObject* GetSelf() const { return m_pSelf; }
    qelTkObject* GetSender() const { return m_pSender; }
    int32 Count() const { return m_args.Count(); }
    // Index 0 is the object; a wrong index or letter is a programming error
    // (an assertion) and reads 0.
    void* Ptr(int32 index) const;
    int32 Int(int32 index) const;
    float Float(int32 index) const;
    const char* String(int32 index) const;

    qelTkArgs& Args() { return m_args; }

private:
    const qelTkArg* Typed(int32 index, qelTkArgType type) const;

    const char* m_pName;
    qelTkObject* m_pSelf;
    qelTkObject* m_pSender;
    qelTkArgs m_args;
};

using qelTkEventFn = void (*)(const qelTkEvent& event);

class qelTkEventHandler {
public:
    static constexpr int32 NAME_SIZE = 48;

    static void* operator new(std::size_t size, const char* file, int line) noexcept;
    static void operator delete(void* block, const char* file, int line);
    static void operator delete(void* block);

    const char* GetName() const { return m_name; }
    bool IsDisabled() const { return m_bDisabled; }
    void SetDisabled(bool disabled) { m_bDisabled = disabled; }

private:
    friend class qelTkEvents;

    char m_name[NAME_SIZE] = {};
    qelTkEventFn m_fn = nullptr;
    qelTkArgs m_bound;
    bool m_bDisabled = false;
    bool m_bRemoved = false;  // waiting for the delivery that runs to end
    qelTkEventHandler* m_pNext = nullptr;
};

// The handlers of one object.
class qelTkEvents {
public:
    explicit qelTkEvents(qelTkObject& owner) : m_owner(owner) {}
    qelTkEvents(const qelTkEvents&) = delete;
    qelTkEvents& operator=(const qelTkEvents&) = delete;

    // Appends a handler; null when out of memory or the format is bad.
    qelTkEventHandler* Add(const char* name, qelTkEventFn fn, const char* format = nullptr, ...);
    qelTkEventHandler* AddV(const char* name, qelTkEventFn fn, const char* format, va_list values) {
        return Install(name, fn, format, values);
    }
    // Replaces the handlers of that name by this one.
    qelTkEventHandler* Set(const char* name, qelTkEventFn fn, const char* format = nullptr, ...);
    // The first live handler of that name.
    qelTkEventHandler* Find(const char* name) const;
    // A handler removed while a delivery runs is never called again and is
    // freed when the outermost delivery returns.
    void Remove(qelTkEventHandler* handler);
    void Unset(const char* name);
    // Disables or enables every handler of that name.
    void SetDisabled(const char* name, bool disabled);

    // Runs the object's handlers of that name with the posted values; the
    // number run. Nothing runs for an object being destroyed.
    int32 Post(qelTkObject* sender, const char* name, const char* format = nullptr, ...);
    int32 PostV(qelTkObject* sender, const char* name, const char* format, va_list values);

    int32 Count() const;
    // Frees the handlers that were removed during a delivery.
    void Sweep();
    void FreeAll();

private:
    qelTkEventHandler* Install(const char* name, qelTkEventFn fn, const char* format, va_list values);
    void Unlink(qelTkEventHandler* handler);

    qelTkObject& m_owner;
    qelTkEventHandler* m_pFirst = nullptr;
    qelTkEventHandler* m_pLast = nullptr;
};
