#pragma once
// Object variables by name: values of their own (int, unsigned, float,
// double, pointer, text) or bindings to outside storage (int, unsigned,
// float, 8-, 16- and 32-bit unsigned, one bit of a 32-bit flag word). Writing
// a bound variable writes the outside value, converted to its width (300
// through an 8-bit binding stores 44); writing one of a value type makes it
// that type. A numeric read converts; a missing variable reads 0 or null.

#include <cstddef>

#include "core/types.h"

class qelTkObject;
class qelTkTimer;

enum class qelTkVarType : uint8 {
    INT,
    UINT,
    FLOAT,
    DOUBLE,
    POINTER,
    STRING,
    BOUND_INT,
    BOUND_UINT,
    BOUND_FLOAT,
    BOUND_UINT8,
    BOUND_UINT16,
    BOUND_UINT32,
    BOUND_FLAG,
};

class qelTkVariable {
public:
    static constexpr int32 NAME_SIZE = 64;

    static void* operator new(std::size_t size, const char* file, int line) noexcept;
    static void operator delete(void* block, const char* file, int line);
    static void operator delete(void* block);

    const char* GetName() const { return m_name; }
    qelTkVarType GetType() const { return m_type; }
    bool IsBound() const { return m_type >= qelTkVarType::BOUND_INT; }
    bool IsNumeric() const { return m_type != qelTkVarType::POINTER && m_type != qelTkVarType::STRING; }
    // Whether the value (or the bound storage) is an integer type.
    bool IsIntegral() const;
    // The numeric value; 0 for a pointer or a text.
    int64 ReadInteger() const;
    double ReadReal() const;

private:
    friend class qelTkVariables;

    // Through the binding, converted to its width.
    void WriteBound(bool integral, int64 integer, double real);

    char m_name[NAME_SIZE] = {};
    qelTkVarType m_type = qelTkVarType::INT;
    union {
        int32 i;
        uint32 u;
        float f;
        double d;
        void* p;
        char* s;  // owned, from the allocation hooks
    } m_value = {};
    uint32 m_mask = 0;  // the bit of a flag binding
    qelTkVariable* m_pNext = nullptr;
};

// A variable name from a format ("qelMenuItemHK_%p"), cut to the longest
// name a variable keeps.
class qelTkVarName {
public:
    explicit qelTkVarName(const char* format, ...) __attribute__((format(printf, 2, 3)));
    operator const char*() const { return m_text; }

private:
    char m_text[qelTkVariable::NAME_SIZE];
};

// Called by a poll when the variable's value differs from the last one seen.
using qelTkPollFn = void (*)(qelTkObject& object, const char* name, void* argument);

// The variables of one object.
class qelTkVariables {
public:
    explicit qelTkVariables(qelTkObject& owner) : m_owner(owner) {}
    qelTkVariables(const qelTkVariables&) = delete;
    qelTkVariables& operator=(const qelTkVariables&) = delete;

    // Each setter returns false when the variable cannot be made (out of
    // memory).
    bool SetInt(const char* name, int32 value);
    bool SetUint(const char* name, uint32 value);
    bool SetFloat(const char* name, float value);
    bool SetDouble(const char* name, double value);
    bool SetPointer(const char* name, void* value);
    bool SetString(const char* name, const char* text);

    bool BindInt(const char* name, int32* storage);
    bool BindUint(const char* name, uint32* storage);
    bool BindFloat(const char* name, float* storage);
    bool BindUint8(const char* name, uint8* storage);
    bool BindUint16(const char* name, uint16* storage);
    bool BindUint32(const char* name, uint32* storage);
    bool BindFlag(const char* name, uint32* word, uint32 mask);

    int32 GetInt(const char* name) const;
    uint32 GetUint(const char* name) const;
    float GetFloat(const char* name) const;
    double GetDouble(const char* name) const;
    void* GetPointer(const char* name) const;
    const char* GetString(const char* name) const;

    const qelTkVariable* Find(const char* name) const;
    bool Exists(const char* name) const { return Find(name) != nullptr; }
    void Unset(const char* name);
    int32 Count() const;
    void FreeAll();

    // Every interval the variable is compared with the value last seen; the
    // callback runs once per change. The poll is a timer of the object:
    // removing the timer ends it.
    qelTkTimer* Poll(const char* name, uint32 intervalMs, qelTkPollFn fn, void* argument);

private:
    qelTkVariable* FindMutable(const char* name) const;
    // The variable of that name ready to take a value of the type; null when
    // out of memory.
    qelTkVariable* Prepare(const char* name, qelTkVarType type);
    bool Bind(const char* name, qelTkVarType type, void* storage, uint32 mask);
    // A bound variable takes the value through its binding; any other
    // becomes a value of the type.
    qelTkVariable* PrepareValue(const char* name, qelTkVarType type, bool integral, int64 integer, double real);

    qelTkObject& m_owner;
    qelTkVariable* m_pFirst = nullptr;
};
