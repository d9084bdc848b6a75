/*
 * Keeps named text variables in one linked list, finds them through a hash table built on first
 * lookup, and parses their text into numbers on demand. The constructors funnel into Register,
 * which appends the record; Set then replaces the text, refreshes the cached number and runs the
 * callback. A set made through SetForThisStart first puts the current text aside, and SavedValue
 * reports that text until an ordinary Set drops it. Virtual records bypass the stored text and
 * cache and go through their own getter and setter.
 */
#include "core/cvar.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "core/assert.h"
#include "core/memHeap.h"
#include "framework/kstring.h"
#include "system/system.h"

namespace {

// The list of every cvar in registration order, and the name-hash buckets
// over it. Constant-initialised, so records of any translation unit can join
// it from their static initialisers whatever the link order.
class qelCvarRegistry {
public:
    // The record's next must already be null, as Register leaves it, because the new tail ends the
    // list.
    void Append(qelCvar* cvar) {
        if (m_pTail) {
            m_pTail->next = cvar;
        } else {
            m_pHead = cvar;
        }
        m_pTail = cvar;
        m_count++;
        // The bucket count must stay the record count used in the modulo.
        DropBuckets();
    }

    // Removes and deletes every record allocated at run time.
    void DeleteRuntimeRecords() {
        qelCvar* prev = nullptr;
        qelCvar* cvar = m_pHead;
        while (cvar) {
            // Read before the delete, which would take the link with it.
            qelCvar* following = cvar->next;
            if (cvar->flags & CVF_RUNTIME) {
                Unlink(prev, cvar);
                delete cvar;
            } else {
                // Moves only past records that stay, so prev is still the right predecessor after
                // several removals in a row.
                prev = cvar;
            }
            cvar = following;
        }
        DropBuckets();
    }

    qelCvar* Find(const char* name) {
        // An empty list must leave here: its bucket count would be 0 and the modulo below would
        // divide by it.
        if (!name || m_count == 0) return nullptr;
        if (!m_ppBuckets) BuildBuckets();
        const uint32 hash = qelStr::HashNoCase(name);
        for (qelCvar* cvar = m_ppBuckets[hash % static_cast<uint32>(m_bucketCount)]; cvar; cvar = cvar->hashNext) {
            // Names differing only in case share a bucket, and the record registered later is met
            // first.
            if (strcasecmp(cvar->name, name) == 0) return cvar;
        }
        return nullptr;
    }

    qelCvar* Head() const { return m_pHead; }
    int32 Count() const { return m_count; }

private:
    void Unlink(qelCvar* prev, qelCvar* cvar) {
        if (prev) {
            prev->next = cvar->next;
        } else {
            m_pHead = cvar->next;
        }
        // Without this the next Append would link onto a deleted record. Removing the only record
        // leaves head and tail both null.
        if (m_pTail == cvar) m_pTail = prev;
        m_count--;
    }

    void BuildBuckets() {
        m_bucketCount = m_count;
        // Zeroed memory makes each chain start out null. With 3 records, a hash of 7 falls in
        // bucket 1.
        m_ppBuckets = static_cast<qelCvar**>(QEL_CALLOC(sizeof(qelCvar*) * m_bucketCount, g_tagStatic));
        // Each record goes to the head of its chain, so a chain runs newest first.
        for (qelCvar* cvar = m_pHead; cvar; cvar = cvar->next) {
            qelCvar*& bucket = m_ppBuckets[cvar->hash % static_cast<uint32>(m_bucketCount)];
            cvar->hashNext = bucket;
            bucket = cvar;
        }
    }

    void DropBuckets() {
        if (m_ppBuckets) QEL_FREE(m_ppBuckets);
        m_ppBuckets = nullptr;
        m_bucketCount = 0;
    }

    qelCvar* m_pHead = nullptr;
    qelCvar* m_pTail = nullptr;
    int32 m_count = 0;
    qelCvar** m_ppBuckets = nullptr;
    int32 m_bucketCount = 0;
};

constinit qelCvarRegistry s_registry;

// How many sets that are not the player's are running (a callback of one
// may set another cvar).
constinit int32 s_enginesChanges = 0;

char* CopyOfText(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(QEL_MALLOC(length + 1, g_tagStatic));
    std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration

qelCvar::qelCvar(const char* name, const char* defaultValue, const char* description, uint32 flags,
                 callback_t callback) {
    Register(name, defaultValue, description, flags, 0.0f, 1.0f, callback, nullptr, nullptr);
}

qelCvar::qelCvar(const char* name, const char* defaultValue, const char* description, uint32 flags, float min,
                 float max, callback_t callback) {
    Register(name, defaultValue, description, flags, min, max, callback, nullptr, nullptr);
}

qelCvar::qelCvar(const char* name, const char* defaultValue, const char* description, getter_t get,
                 setter_t set) {
    Register(name, defaultValue, description, CVF_VIRTUAL | CVF_HIDDEN, 0.0f, 1.0f, nullptr, get, set);
}

void qelCvar::Register(const char* name, const char* defaultValue, const char* description, uint32 flags,
                       float min, float max, callback_t callback, getter_t get, setter_t set) {
    qelAssert(!(flags & CVF_VIRTUAL) || (get && set));
    this->name = name;
    this->defaultValue = defaultValue ? defaultValue : "";
    // Shares the default text until the first Set; valueAllocated stays false so that Set does not
    // free it.
    this->value = const_cast<char*>(this->defaultValue);
    this->description = description ? description : "";
    this->flags = flags;
    this->min = min;
    this->max = max;
    this->valueAllocated = false;
    this->heldValue = nullptr;
    this->next = nullptr;
    this->hashNext = nullptr;
    this->hash = qelStr::HashNoCase(name);
    this->callback = callback;
    this->getValue = get;
    this->setValue = set;
    this->cachedKind = CACHE_NONE;
    this->cachedValue.i = 0;
    // Comes last because the list needs next cleared and a later bucket build reads hash.
    s_registry.Append(this);
}

qelCvar* qelCvar::Find(const char* name) { return s_registry.Find(name); }

qelCvar* qelCvar::First() { return s_registry.Head(); }

int32 qelCvar::Count() { return s_registry.Count(); }

// ---------------------------------------------------------------------------
// Values

void qelCvar::Set(const char* text) {
    // The player's text must be put aside before it is overwritten. With "1" set,
    // SetForThisStart("0") holds "1" and a second such call leaves it held; a plain Set("2") then
    // drops it, so "2" is saved.
    if (s_enginesChanges > 0) {
        KeepPlayersValue();
    } else {
        ReleaseHeldValue();
    }
    if (IsVirtual()) {
        qelAssert(setValue != nullptr);
        // The setter receives the text as given, null included, and neither the cache nor the
        // callback is touched.
        if (setValue) setValue(this, text);
        return;
    }
    if (!text) text = "";

    // Copy first: the text may be this cvar's own value.
    char* copy = CopyOfText(text);
    if (valueAllocated) QEL_FREE(value);
    value = copy;
    valueAllocated = true;

    // Keep the kind read last cached.
    const int32 kind = cachedKind;
    // Forces the getter to parse again: with 5 cached from "5", Set("7") would otherwise still
    // read as 5.
    cachedKind = CACHE_NONE;
    RecomputeCache(kind);

    // Runs last, so the callback already reads the new value.
    if (callback) callback(this);
}

void qelCvar::SetForThisStart(const char* text) {
    // A count, not a flag: a nested call goes from 1 to 2 and back to 1, leaving the outer one
    // still marked.
    s_enginesChanges++;
    Set(text);
    s_enginesChanges--;
}

bool qelCvar::PlayersChange() { return s_enginesChanges == 0; }

void qelCvar::KeepPlayersValue() {
    if (!heldValue) heldValue = CopyOfText(GetValue());
}

const char* qelCvar::SavedValue() { return heldValue ? heldValue : GetValue(); }

void qelCvar::ReleaseHeldValue() {
    if (!heldValue) return;
    QEL_FREE(heldValue);
    heldValue = nullptr;
}

// Six decimals are kept: 0.5 becomes "0.500000", and 0.0000001 becomes "0.000000".
void qelCvar::SetFloat(float number) { Set(qelStr::Format("%f", number)); }

void qelCvar::SetInt(int32 number) { Set(qelStr::Format("%i", number)); }

// Calls the getters only for their side effect of filling the cache.
void qelCvar::RecomputeCache(int32 kind) {
    switch (kind) {
        case CACHE_BOOL:
            GetBool();
            break;
        case CACHE_INT:
            GetInt();
            break;
        case CACHE_FLOAT:
            GetFloat();
            break;
        default:
            break;
    }
}

const char* qelCvar::GetValue() {
    if (IsVirtual()) {
        const char* text = getValue ? getValue(this) : nullptr;
        return text ? text : "";
    }
    return value;
}

bool qelCvar::GetBool() {
    // Virtual values are parsed on every read, since the getter's answer may change without a Set.
    if (IsVirtual()) return std::atoi(GetValue()) > 0;
    if (cachedKind != CACHE_BOOL) {
        cachedKind = CACHE_BOOL;
        // Only a leading whole number above 0 is true; "true", "0.5" and "-1" all read as false.
        cachedValue.b = std::atoi(value) > 0;
    }
    return cachedValue.b;
}

int32 qelCvar::GetInt() {
    if (IsVirtual()) return std::atoi(GetValue());
    if (cachedKind != CACHE_INT) {
        // One slot serves all three kinds, so reading as int and float in turn parses each time.
        cachedKind = CACHE_INT;
        cachedValue.i = std::atoi(value);
    }
    return cachedValue.i;
}

float qelCvar::GetFloat() {
    if (IsVirtual()) return static_cast<float>(std::atof(GetValue()));
    if (cachedKind != CACHE_FLOAT) {
        cachedKind = CACHE_FLOAT;
        cachedValue.f = static_cast<float>(std::atof(value));
    }
    return cachedValue.f;
}

// ---------------------------------------------------------------------------
// By name

void Cvar_Set(const char* name, const char* text) {
    qelCvar* cvar = qelCvar::Find(name);
    if (!cvar) {
        g_pSystem->Warning("Cvar_Set: variable %s not found\n", name);
        return;
    }
    cvar->Set(text);
}

void Cvar_Set(const char* name, float value) { Cvar_Set(name, qelStr::Format("%f", value)); }

void Cvar_Set(const char* name, int32 value) { Cvar_Set(name, qelStr::Format("%i", value)); }

const char* Cvar_VariableString(const char* name) {
    qelCvar* cvar = qelCvar::Find(name);
    // An unknown name reads the same as a cvar whose text is empty.
    return cvar ? cvar->GetValue() : "";
}

void Cvar_Shutdown() {
    g_pSystem->Printf("Shutting down cvar system\n");
    // Statically defined records stay listed and can still be found; pointers to run-time ones are
    // invalid from here on.
    s_registry.DeleteRuntimeRecords();
}

