#include "game/components/componentProperty.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <type_traits>

#include "framework/dict.h"

namespace qelPropertyParse {

static const char* Value(const qelDict& dict, const char* key) {
    const qelDict::node_t* node = dict.Find(key);
    return node ? node->value.c_str() : nullptr;
}

// Out-of-range text is held to the int32 range rather than left to the
// overflow of a plain conversion; text that is not a number reads as 0.
bool ReadInt(const qelDict& dict, const char* key, int32& out) {
    const char* text = Value(dict, key);
    if (!text) return false;
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) {
        out = INT32_MAX;
    } else if (value < INT32_MIN) {
        out = INT32_MIN;
    } else {
        out = static_cast<int32>(value);
    }
    return true;
}

bool ReadFloat(const qelDict& dict, const char* key, float& out) {
    const char* text = Value(dict, key);
    if (!text) return false;
    out = std::strtof(text, nullptr);
    return true;
}

bool ReadVector(const qelDict& dict, const char* key, qelVec3& out) {
    const char* text = Value(dict, key);
    if (!text) return false;
    float* fields[3] = {&out.x, &out.y, &out.z};
    for (float* field : fields) {
        char* end = nullptr;
        const float value = std::strtof(text, &end);
        if (end == text) break;
        *field = value;
        text = end;
    }
    return true;
}

bool ReadString(const qelDict& dict, const char* key, qelStr& out) {
    const char* text = Value(dict, key);
    if (!text) return false;
    out = text;
    return true;
}

}  // namespace qelPropertyParse

// Whole numbers: signed and unsigned members of one width parse alike, the
// value cut to the member's width.
template <typename T>
static void ParseInteger(const qelComponentProperty<T>& property, const qelDict& dict) {
    int32 value = 0;
    const bool present = qelPropertyParse::ReadInt(dict, property.m_pName, value);
    T& member = *property.m_pMember;
    if (property.m_flags & PF_BITMASK) {
        if (!present) return;
        member = static_cast<T>(value != 0 ? (member | property.m_default) : (member & ~property.m_default));
        return;
    }
    member = property.m_default;
    if (present) member = static_cast<T>(value);
}

template <typename T>
void qelComponentProperty<T>::Parse(const qelDict& dict) {
    if constexpr (std::is_integral_v<T>) {
        ParseInteger(*this, dict);
    } else if constexpr (std::is_same_v<T, float>) {
        if (m_flags & PF_BITMASK) return;
        *m_pMember = m_default;
        qelPropertyParse::ReadFloat(dict, m_pName, *m_pMember);
    } else if constexpr (std::is_same_v<T, qelVec3>) {
        // Not the default: an absent key leaves the zero vector.
        if (m_flags & PF_BITMASK) return;
        m_pMember->Clear();
        qelPropertyParse::ReadVector(dict, m_pName, *m_pMember);
    } else {
        // An absent key keeps the text the member already holds.
        if (m_flags & PF_BITMASK) return;
        qelPropertyParse::ReadString(dict, m_pName, *m_pMember);
    }
}

template class qelComponentProperty<int32>;
template class qelComponentProperty<int16>;
template class qelComponentProperty<int8>;
template class qelComponentProperty<uint32>;
template class qelComponentProperty<uint16>;
template class qelComponentProperty<uint8>;
template class qelComponentProperty<float>;
template class qelComponentProperty<qelVec3>;
template class qelComponentProperty<qelStr>;
