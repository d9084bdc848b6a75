/*
 * Keeps the registered classes in a linked list threaded through the records themselves and finds
 * them by name or pattern. Registration converts a hierarchy to its prefixed form once and stores
 * it in the record; name queries send the asked text through the same ToPrefixed and then compare
 * plain strings, which is why both spellings meet. The list copies nothing, so a record must stay
 * alive until it is unregistered. New records go in front, so when two classes share a last
 * element, a lookup by it finds the later one.
 */
#include "ui/toolkit/tkClass.h"

#include <cstring>

#include "framework/kstring.h"
#include "ui/toolkit/tkCore.h"
#include "ui/toolkit/tkObject.h"

qelTkClass g_tkObjectClass = {"AG_Object", sizeof(qelTkObject), nullptr, nullptr, nullptr, nullptr, nullptr,
                              {}, {}, nullptr};

namespace {

struct Namespace {
    const char* name;
    const char* prefix;
};

// The one namespace the widget classes are written in.
constexpr Namespace NAMESPACES[] = {{"Agar", "AG_"}};

constinit qelTkClass* s_pFirstClass = nullptr;

const Namespace* FindNamespace(const char* name, std::size_t length) {
    // The name is a slice of a longer text and doesn't end at length. Without the length test
    // "Aga" would pass as "Agar", since only the first three characters would be compared.
    for (const Namespace& space : NAMESPACES) {
        if (std::strlen(space.name) == length && std::strncmp(space.name, name, length) == 0) return &space;
    }
    return nullptr;
}

// Elements that are neither empty nor bracketed: "AG_Widget:AG_Box".
bool IsPlainHierarchy(const char* text) {
    if (*text == '\0' || std::strpbrk(text, "()")) return false;
    for (const char* at = text; *at; at++) {
        // Refuses an empty element at the start, at the end or in the middle: ":A", "A:" and
        // "A::B".
        if (*at == ':' && (at == text || at[1] == '\0' || at[1] == ':')) return false;
    }
    return true;
}

bool AppendText(char* out, std::size_t size, std::size_t& used, const char* text, std::size_t length) {
    // The >= keeps a byte for the terminator: a buffer of 128 takes at most 127 characters. On
    // failure the text so far is left as it was.
    if (used + length >= size) return false;
    std::memcpy(out + used, text, length);
    used += length;
    out[used] = '\0';
    return true;
}

// "Agar(Widget:Box:*)" becomes "AG_Widget:AG_Box:*"; a name without a
// namespace is copied. False when the text is malformed or too long.
bool ToPrefixed(const char* text, char* out, std::size_t size) {
    // For "Agar(Widget:*)" the loop takes "Widget", writes "AG_Widget", then adds ":" and the bare
    // "*", giving "AG_Widget:*". A failure halfway leaves a partial text in out, so callers must
    // not use it after false.
    std::size_t used = 0;
    out[0] = '\0';
    const char* open = std::strchr(text, '(');
    if (!open) return IsPlainHierarchy(text) && AppendText(out, size, used, text, std::strlen(text));
    const std::size_t textLength = std::strlen(text);
    // The text holds at least the '(' found above, so textLength - 1 is a valid index.
    if (text[textLength - 1] != ')') return false;
    const Namespace* space = FindNamespace(text, static_cast<std::size_t>(open - text));
    if (!space) return false;
    const char* element = open + 1;
    const char* end = text + textLength - 1;
    while (element < end) {
        const char* colon = static_cast<const char*>(std::memchr(element, ':', static_cast<std::size_t>(end - element)));
        const char* elementEnd = colon ? colon : end;
        const std::size_t length = static_cast<std::size_t>(elementEnd - element);
        if (length == 0 || std::memchr(element, '(', length)) return false;
        if (used > 0 && !AppendText(out, size, used, ":", 1)) return false;
        // The star stays without a prefix because the matching code looks for a plain "*" or a
        // final ":*".
        const bool wildcard = length == 1 && element[0] == '*';
        if (!wildcard && !AppendText(out, size, used, space->prefix, std::strlen(space->prefix))) return false;
        if (!AppendText(out, size, used, element, length)) return false;
        element = elementEnd + 1;
    }
    // Nothing was written for "Agar()", which is refused here.
    return used > 0;
}

const char* LastElement(const char* hierarchy) {
    const char* colon = std::strrchr(hierarchy, ':');
    return colon ? colon + 1 : hierarchy;
}

// The last element without its namespace prefix ("QelHotBox").
const char* BareName(const char* name) {
    for (const Namespace& space : NAMESPACES) {
        const std::size_t length = std::strlen(space.prefix);
        if (std::strncmp(name, space.prefix, length) == 0) return name + length;
    }
    return name;
}

bool IsBelow(const char* hierarchy, const char* base, std::size_t baseLength) {
    // The character after the base must end an element. Otherwise "AG_Widget:AG_Boxed" would count
    // as below "AG_Widget:AG_Box". An equal hierarchy passes too.
    return std::strncmp(hierarchy, base, baseLength) == 0 &&
           (hierarchy[baseLength] == '\0' || hierarchy[baseLength] == ':');
}

bool Fill(qelTkClass& cls) {
    if (!ToPrefixed(cls.hierarchy, cls.prefixed, sizeof(cls.prefixed))) return false;
    // Stars belong to patterns; a class has to name one definite hierarchy.
    if (std::strchr(cls.prefixed, '*')) return false;
    const char* last = LastElement(cls.prefixed);
    // A last element over 63 characters is refused rather than cut, as lookups compare the whole
    // name.
    if (std::strlen(last) >= sizeof(cls.name)) return false;
    qelStr::Copy(cls.name, last, sizeof(cls.name));
    return true;
}

}  // namespace

bool qelTkRegisterClass(qelTkClass* cls) {
    if (!cls->hierarchy || !Fill(*cls)) {
        qelTkSetError("Bad class hierarchy \"%s\"", cls->hierarchy ? cls->hierarchy : "");
        return false;
    }
    if (cls->size < sizeof(qelTkObject)) {
        qelTkSetError("Class \"%s\" is smaller than an object", cls->hierarchy);
        return false;
    }
    // Comparing the prefixed forms makes "Agar(Widget:Box)" collide with "AG_Widget:AG_Box".
    // Linking a record twice would also turn the list into a loop.
    for (qelTkClass* other = s_pFirstClass; other; other = other->next) {
        if (other == cls || std::strcmp(other->prefixed, cls->prefixed) == 0) {
            qelTkSetError("Class \"%s\" is registered already", cls->hierarchy);
            return false;
        }
    }
    cls->next = s_pFirstClass;
    s_pFirstClass = cls;
    return true;
}

void qelTkUnregisterClass(qelTkClass* cls) {
    // Walking the links instead of the records lets the head be removed like any other entry. A
    // class that isn't in the list is left alone, which qelTkInitCore relies on when it cleans up.
    for (qelTkClass** link = &s_pFirstClass; *link; link = &(*link)->next) {
        if (*link == cls) {
            *link = cls->next;
            cls->next = nullptr;
            return;
        }
    }
}

const qelTkClass* qelTkLookupClass(const char* name) {
    if (!name) return nullptr;
    for (const qelTkClass* cls = s_pFirstClass; cls; cls = cls->next) {
        // A lookup names one class, so a name with a star finds nothing.
        if (!std::strchr(name, '*') && qelTkClassMatches(*cls, name)) return cls;
    }
    return nullptr;
}

bool qelTkClassMatches(const qelTkClass& cls, const char* pattern) {
    char wanted[qelTkClass::HIERARCHY_SIZE];
    if (!pattern || !ToPrefixed(pattern, wanted, sizeof(wanted))) return false;
    const std::size_t length = std::strlen(wanted);
    if (std::strcmp(wanted, "*") == 0) return true;
    // "AG_Widget:AG_Box:*" has 18 characters; without the last two, the 16 of "AG_Widget:AG_Box"
    // are the base, which the box itself and its descendants match.
    if (length >= 2 && std::strcmp(wanted + length - 2, ":*") == 0) {
        return IsBelow(cls.prefixed, wanted, length - 2);
    }
    // A star in another place, as in "AG_*", matches no class.
    if (std::strchr(wanted, '*')) return false;
    return std::strcmp(cls.prefixed, wanted) == 0 || std::strcmp(cls.name, wanted) == 0 ||
           std::strcmp(BareName(cls.name), wanted) == 0;
}

const qelTkClass* qelTkSuperClass(const qelTkClass& cls) {
    const qelTkClass* best = nullptr;
    std::size_t bestLength = 0;
    for (const qelTkClass* other = s_pFirstClass; other; other = other->next) {
        const std::size_t length = std::strlen(other->prefixed);
        // Only a strictly shorter hierarchy can be an ancestor, and only one longer than the best
        // so far improves on it. For "AG_Widget:AG_Box:AG_QelHotBox", "AG_Widget:AG_Box" (16)
        // beats "AG_Widget" (9) in whichever order they were registered. Steps that aren't
        // registered are passed over, and "AG_Object" counts only for hierarchies that spell it
        // out.
        if (other == &cls || length <= bestLength || length >= std::strlen(cls.prefixed)) continue;
        if (IsBelow(cls.prefixed, other->prefixed, length)) {
            best = other;
            bestLength = length;
        }
    }
    return best;
}
