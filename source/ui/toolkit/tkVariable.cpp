/*
 * Stores an object's named variables in a singly linked list, newest first, with one node per
 * name. Numeric setters go through PrepareValue, which either writes through an existing binding
 * or has Prepare make the node a value of the new type; pointers, texts and new bindings go
 * straight to Prepare. Reads convert through ReadInteger or ReadReal. The list owns its nodes and
 * text copies but not bound storage, which must outlive its binding. Poll adds a timer that
 * compares snapshots of a variable and calls back on a difference.
 */
#include "ui/toolkit/tkVariable.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "core/assert.h"
#include "framework/kstring.h"
#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkObject.h"

namespace {

// Casting a double outside the range of int64 is undefined, so large values are pinned to the
// limits first; 9.2e18 lies just below 2^63. NaN and both infinities give 0, and the rest is cut
// toward zero: -2.7 gives -2.
int64 RealToInteger(double real) {
    if (!std::isfinite(real)) return 0;
    if (real >= 9.2e18) return INT64_MAX;
    if (real <= -9.2e18) return INT64_MIN;
    return static_cast<int64>(real);
}

// What a poll remembers of the variable it watches: the last value seen, as
// the bits of a number, a pointer or a text's hash.
struct PollState {
    // A copy, so the caller's string may be a temporary. The variable is looked up by it at every
    // tick, which lets it be unset and made again while the poll runs.
    char name[qelTkVariable::NAME_SIZE];
    qelTkPollFn fn;
    void* argument;
    uint64 seen;
};

// Reduces any variable to 64 comparable bits. A missing one gives 0, the same as a number 0 or a
// null pointer, so unsetting a zero is not seen as a change.
uint64 Snapshot(const qelTkVariables& variables, const char* name) {
    const qelTkVariable* variable = variables.Find(name);
    if (!variable) return 0;
    switch (variable->GetType()) {
        case qelTkVarType::POINTER: return reinterpret_cast<uintptr_t>(variables.GetPointer(name));
        // The extra bit keeps the result of any text from being 0, so a text that appears or goes
        // away is noticed whatever its hash. Two texts with equal hashes do look alike.
        case qelTkVarType::STRING: return qelStr::Hash(variables.GetString(name)) | (uint64(1) << 32);
        default: break;
    }
    if (variable->IsIntegral()) return static_cast<uint64>(variable->ReadInteger());
    const double real = variable->ReadReal();
    uint64 bits = 0;
    std::memcpy(&bits, &real, sizeof(bits));
    return bits;
}

uint32 RunPoll(qelTkTimer& timer, const qelTkEvent& event) {
    auto* state = static_cast<PollState*>(timer.GetOwnedData());
    qelTkObject& object = *event.GetSelf();
    const uint64 now = Snapshot(object.Vars(), state->name);
    if (now != state->seen) {
        // Stored before the callback runs: if the callback changes the variable itself, the next
        // tick sees a difference and reports that too.
        state->seen = now;
        state->fn(object, state->name, state->argument);
    }
    return timer.GetInterval();
}

}  // namespace

// Being noexcept, it may return null, and the new expression then yields null without running the
// constructor. Prepare's null check depends on this.
void* qelTkVariable::operator new(std::size_t size, const char* file, int line) noexcept {
    return qelTkMalloc(size, file, line);
}

// The counterpart of the operator new above, which the language calls if a constructor throws; a
// plain delete expression uses the one below.
void qelTkVariable::operator delete(void* block, const char*, int) { qelTkFree(block); }

void qelTkVariable::operator delete(void* block) { qelTkFree(block); }

// Whatever is not a real counts as integral, pointers and texts included; Snapshot handles those
// two before it asks.
bool qelTkVariable::IsIntegral() const {
    switch (m_type) {
        case qelTkVarType::FLOAT:
        case qelTkVarType::DOUBLE:
        case qelTkVarType::BOUND_FLOAT: return false;
        default: return true;
    }
}

// 64 bits hold both signed and unsigned 32-bit values unchanged, so 4294967295 stays positive.
// Bindings are read from their storage at each call, and a flag gives 0 or 1 wherever its bit
// lies.
int64 qelTkVariable::ReadInteger() const {
    switch (m_type) {
        case qelTkVarType::INT: return m_value.i;
        case qelTkVarType::UINT: return m_value.u;
        case qelTkVarType::FLOAT: return RealToInteger(m_value.f);
        case qelTkVarType::DOUBLE: return RealToInteger(m_value.d);
        case qelTkVarType::POINTER:
        case qelTkVarType::STRING: return 0;
        case qelTkVarType::BOUND_INT: return *static_cast<const int32*>(m_value.p);
        case qelTkVarType::BOUND_UINT:
        case qelTkVarType::BOUND_UINT32: return *static_cast<const uint32*>(m_value.p);
        case qelTkVarType::BOUND_FLOAT: return RealToInteger(*static_cast<const float*>(m_value.p));
        case qelTkVarType::BOUND_UINT8: return *static_cast<const uint8*>(m_value.p);
        case qelTkVarType::BOUND_UINT16: return *static_cast<const uint16*>(m_value.p);
        case qelTkVarType::BOUND_FLAG: return (*static_cast<const uint32*>(m_value.p) & m_mask) != 0;
    }
    return 0;
}

double qelTkVariable::ReadReal() const {
    switch (m_type) {
        case qelTkVarType::FLOAT: return m_value.f;
        case qelTkVarType::DOUBLE: return m_value.d;
        case qelTkVarType::BOUND_FLOAT: return *static_cast<const float*>(m_value.p);
        // The integer types are at most 32 bits wide, so a double holds them exactly.
        default: return static_cast<double>(ReadInteger());
    }
}

// Integers keep every bit on the way, so that a narrow binding wraps the way
// a cast does (300 through 8 bits is 44).
void qelTkVariable::WriteBound(bool integral, int64 integer, double real) {
    // Both forms are prepared because the binding, not the setter, decides which one is stored. A
    // real loses its fraction before it is narrowed: 300.7 through 8 bits becomes 300, then 44.
    const int64 asInteger = integral ? integer : RealToInteger(real);
    const double asReal = integral ? static_cast<double>(integer) : real;
    switch (m_type) {
        case qelTkVarType::BOUND_INT: *static_cast<int32*>(m_value.p) = static_cast<int32>(asInteger); break;
        case qelTkVarType::BOUND_UINT:
        case qelTkVarType::BOUND_UINT32: *static_cast<uint32*>(m_value.p) = static_cast<uint32>(asInteger); break;
        case qelTkVarType::BOUND_FLOAT: *static_cast<float*>(m_value.p) = static_cast<float>(asReal); break;
        case qelTkVarType::BOUND_UINT8: *static_cast<uint8*>(m_value.p) = static_cast<uint8>(asInteger); break;
        case qelTkVarType::BOUND_UINT16: *static_cast<uint16*>(m_value.p) = static_cast<uint16>(asInteger); break;
        // The test uses the real form, so 0.5 sets the flag although it would be 0 as an integer.
        // Bits outside the mask are kept.
        case qelTkVarType::BOUND_FLAG: {
            auto* word = static_cast<uint32*>(m_value.p);
            *word = asReal != 0.0 ? (*word | m_mask) : (*word & ~m_mask);
            break;
        }
        default: break;
    }
}

// The buffer has a variable's name size, so the result fits the length Prepare asserts.
qelTkVarName::qelTkVarName(const char* format, ...) {
    va_list values;
    va_start(values, format);
    qelStr::VSNPrintf(m_text, sizeof(m_text), format, values);
    va_end(values);
}

qelTkVariable* qelTkVariables::FindMutable(const char* name) const {
    for (qelTkVariable* variable = m_pFirst; variable; variable = variable->m_pNext) {
        if (std::strcmp(variable->m_name, name) == 0) return variable;
    }
    return nullptr;
}

const qelTkVariable* qelTkVariables::Find(const char* name) const { return FindMutable(name); }

// Makes the node on first use, otherwise reuses it, so a pointer from Find survives a change of
// type. An old binding is dropped without touching its storage.
qelTkVariable* qelTkVariables::Prepare(const char* name, qelTkVarType type) {
    // At most 63 characters: a longer name would be cut when stored, and later lookups by the full
    // name would miss it.
    qelAssert(name && std::strlen(name) < qelTkVariable::NAME_SIZE);
    qelTkVariable* variable = FindMutable(name);
    if (!variable) {
        variable = QEL_TK_NEW(qelTkVariable)();
        if (!variable) return nullptr;
        qelStr::Copy(variable->m_name, name, sizeof(variable->m_name));
        variable->m_pNext = m_pFirst;
        m_pFirst = variable;
    } else if (variable->m_type == qelTkVarType::STRING) {
        // Must run while the old type is still set, since only the type tells that the union holds
        // an owned text.
        QEL_TK_FREE(variable->m_value.s);
    }
    variable->m_type = type;
    variable->m_value.d = 0.0;
    variable->m_value.p = nullptr;
    variable->m_mask = 0;
    return variable;
}

// Null has two meanings: the value went through a binding, or no node could be allocated. The
// setters tell them apart with Exists, which is true in the first case and false in the second, as
// Prepare fails only for a name not yet in the list.
qelTkVariable* qelTkVariables::PrepareValue(const char* name, qelTkVarType type, bool integral, int64 integer,
                                            double real) {
    qelTkVariable* variable = FindMutable(name);
    if (variable && variable->IsBound()) {
        variable->WriteBound(integral, integer, real);
        return nullptr;
    }
    return Prepare(name, type);
}

bool qelTkVariables::SetInt(const char* name, int32 value) {
    if (qelTkVariable* variable = PrepareValue(name, qelTkVarType::INT, true, value, 0.0)) {
        variable->m_value.i = value;
        return true;
    }
    return Exists(name);
}

bool qelTkVariables::SetUint(const char* name, uint32 value) {
    if (qelTkVariable* variable = PrepareValue(name, qelTkVarType::UINT, true, value, 0.0)) {
        variable->m_value.u = value;
        return true;
    }
    return Exists(name);
}

// Through an integer binding the fraction is lost: 2.9 stores 2.
bool qelTkVariables::SetFloat(const char* name, float value) {
    if (qelTkVariable* variable = PrepareValue(name, qelTkVarType::FLOAT, false, 0, value)) {
        variable->m_value.f = value;
        return true;
    }
    return Exists(name);
}

bool qelTkVariables::SetDouble(const char* name, double value) {
    if (qelTkVariable* variable = PrepareValue(name, qelTkVarType::DOUBLE, false, 0, value)) {
        variable->m_value.d = value;
        return true;
    }
    return Exists(name);
}

// Does not go through PrepareValue: a bound variable of this name loses its binding and becomes a
// plain pointer, its outside storage left as it was. SetString does the same.
bool qelTkVariables::SetPointer(const char* name, void* value) {
    qelTkVariable* variable = Prepare(name, qelTkVarType::POINTER);
    if (variable) variable->m_value.p = value;
    return variable != nullptr;
}

bool qelTkVariables::SetString(const char* name, const char* text) {
    // Copying first allows the text to be the variable's own current one, which Prepare frees. It
    // also leaves the old value in place when the copy fails.
    char* copy = QEL_TK_STRDUP(text);
    if (!copy) return false;
    qelTkVariable* variable = Prepare(name, qelTkVarType::STRING);
    if (!variable) {
        QEL_TK_FREE(copy);
        return false;
    }
    variable->m_value.s = copy;
    return true;
}

// Keeps only the address. The storage is not written, and a value the variable held before is
// discarded, not carried over.
bool qelTkVariables::Bind(const char* name, qelTkVarType type, void* storage, uint32 mask) {
    qelAssert(storage != nullptr);
    qelTkVariable* variable = Prepare(name, type);
    if (!variable) return false;
    variable->m_value.p = storage;
    variable->m_mask = mask;
    return true;
}

bool qelTkVariables::BindInt(const char* name, int32* storage) { return Bind(name, qelTkVarType::BOUND_INT, storage, 0); }

bool qelTkVariables::BindUint(const char* name, uint32* storage) {
    return Bind(name, qelTkVarType::BOUND_UINT, storage, 0);
}

bool qelTkVariables::BindFloat(const char* name, float* storage) {
    return Bind(name, qelTkVarType::BOUND_FLOAT, storage, 0);
}

bool qelTkVariables::BindUint8(const char* name, uint8* storage) {
    return Bind(name, qelTkVarType::BOUND_UINT8, storage, 0);
}

bool qelTkVariables::BindUint16(const char* name, uint16* storage) {
    return Bind(name, qelTkVarType::BOUND_UINT16, storage, 0);
}

bool qelTkVariables::BindUint32(const char* name, uint32* storage) {
    return Bind(name, qelTkVarType::BOUND_UINT32, storage, 0);
}

// Several bits in the mask act as one flag: it reads 1 if any is set, and a write sets or clears
// them all.
bool qelTkVariables::BindFlag(const char* name, uint32* word, uint32 mask) {
    return Bind(name, qelTkVarType::BOUND_FLAG, word, mask);
}

// Narrowing wraps instead of clamping: an unsigned 4294967295 reads as -1.
int32 qelTkVariables::GetInt(const char* name) const {
    const qelTkVariable* variable = Find(name);
    return variable ? static_cast<int32>(variable->ReadInteger()) : 0;
}

uint32 qelTkVariables::GetUint(const char* name) const {
    const qelTkVariable* variable = Find(name);
    return variable ? static_cast<uint32>(variable->ReadInteger()) : 0;
}

float qelTkVariables::GetFloat(const char* name) const {
    const qelTkVariable* variable = Find(name);
    return variable ? static_cast<float>(variable->ReadReal()) : 0.0f;
}

double qelTkVariables::GetDouble(const char* name) const {
    const qelTkVariable* variable = Find(name);
    return variable ? variable->ReadReal() : 0.0;
}

// No conversion: any other type gives null, so the address behind a binding is not handed out.
void* qelTkVariables::GetPointer(const char* name) const {
    const qelTkVariable* variable = Find(name);
    return variable && variable->m_type == qelTkVarType::POINTER ? variable->m_value.p : nullptr;
}

// The text belongs to the variable; the pointer is good only until the variable is set again,
// bound or unset.
const char* qelTkVariables::GetString(const char* name) const {
    const qelTkVariable* variable = Find(name);
    return variable && variable->m_type == qelTkVarType::STRING ? variable->m_value.s : nullptr;
}

// Walking the links instead of the nodes lets the first node be removed like any other. Names are
// unique, so the search ends at the first match; an unknown name does nothing.
void qelTkVariables::Unset(const char* name) {
    for (qelTkVariable** link = &m_pFirst; *link; link = &(*link)->m_pNext) {
        qelTkVariable* variable = *link;
        if (std::strcmp(variable->m_name, name) != 0) continue;
        *link = variable->m_pNext;
        if (variable->m_type == qelTkVarType::STRING) QEL_TK_FREE(variable->m_value.s);
        delete variable;
        return;
    }
}

int32 qelTkVariables::Count() const {
    int32 count = 0;
    for (const qelTkVariable* variable = m_pFirst; variable; variable = variable->m_pNext) count++;
    return count;
}

// The head moves on before its node is deleted, and the list ends empty and usable again. The
// class has no destructor to do this, so its owner has to call it.
void qelTkVariables::FreeAll() {
    while (qelTkVariable* variable = m_pFirst) {
        m_pFirst = variable->m_pNext;
        if (variable->m_type == qelTkVarType::STRING) QEL_TK_FREE(variable->m_value.s);
        delete variable;
    }
}

qelTkTimer* qelTkVariables::Poll(const char* name, uint32 intervalMs, qelTkPollFn fn, void* argument) {
    qelAssert(name && std::strlen(name) < qelTkVariable::NAME_SIZE && intervalMs > 0);
    auto* state = static_cast<PollState*>(QEL_TK_MALLOC(sizeof(PollState)));
    if (!state) return nullptr;
    qelStr::Copy(state->name, name, sizeof(state->name));
    state->fn = fn;
    state->argument = argument;
    // The present value is the starting point, so the callback waits for a later change. The name
    // need not exist yet.
    state->seen = Snapshot(*this, name);
    qelTkTimer* timer = m_owner.Timers().Add(intervalMs, RunPoll);
    if (!timer) {
        // No timer took the state over, so it is still ours to free.
        QEL_TK_FREE(state);
        return nullptr;
    }
    // RunPoll reads its state from here, so it has to be in place before the first tick.
    timer->SetOwnedData(state);
    return timer;
}
