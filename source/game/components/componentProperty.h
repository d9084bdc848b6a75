#pragma once
// Component properties: one descriptor per tunable member of a component,
// tying the member to a key of a definition dictionary. From the descriptors
// a component fills its members from any dictionary, saves and loads them by
// type code, copies them and writes them back as text, without code of its
// own per member. Registration order is save-block order.

#include "core/types.h"
#include "framework/kstring.h"
#include "math/vector.h"

class qelDict;

// The type codes of the save format. Codes 1 and 5 (8-byte values) have no
// descriptor class but are still saved, loaded and copied.
enum propertyType_t : uint32 {
    PROP_INT64 = 1,
    PROP_INT = 2,
    PROP_SHORT = 3,
    PROP_CHAR = 4,
    PROP_UINT64 = 5,
    PROP_UINT = 6,
    PROP_USHORT = 7,
    PROP_UCHAR = 8,
    PROP_FLOAT = 9,
    PROP_VECTOR = 10,
    PROP_STRING = 11,
};

enum propertyFlags_t : uint32 {
    PF_NOT_OWN_BLOCK = 0x1,   // never from the owner's own definition block
    PF_OWN_BLOCK_ONLY = 0x2,  // only from the own definition block; not written for maps
    PF_BITMASK = 0x4,         // the default is a mask that the key switches on or off
    PF_PARSE_ONCE = 0x8,      // skipped once parsed
    PF_PARSED = 0x10,         // set after each Parse
    PF_COLOR = 0x20,          // a vector the editor shows as a colour; nothing else reads it
};

class qelComponentPropertyBase {
public:
    qelComponentPropertyBase(const char* name, uint32 flags) : m_flags(flags), m_pName(name) {}
    virtual ~qelComponentPropertyBase() = default;

    virtual void Parse(const qelDict& dict) {}
    virtual bool IsFlag0() const { return false; }
    virtual bool IsFlag1() const { return false; }
    virtual uint32 TypeCode() const { return 0; }
    virtual const char* GetName() const { return nullptr; }
    virtual void* GetValue() const { return nullptr; }
    virtual const void* GetDefault() const { return nullptr; }

    uint32 m_flags;
    const char* m_pName;  // static text, not owned
};

template <typename T>
struct qelPropertyTypeCode;
template <> struct qelPropertyTypeCode<int32> { static constexpr uint32 CODE = PROP_INT; };
template <> struct qelPropertyTypeCode<int16> { static constexpr uint32 CODE = PROP_SHORT; };
template <> struct qelPropertyTypeCode<int8> { static constexpr uint32 CODE = PROP_CHAR; };
template <> struct qelPropertyTypeCode<uint32> { static constexpr uint32 CODE = PROP_UINT; };
template <> struct qelPropertyTypeCode<uint16> { static constexpr uint32 CODE = PROP_USHORT; };
template <> struct qelPropertyTypeCode<uint8> { static constexpr uint32 CODE = PROP_UCHAR; };
template <> struct qelPropertyTypeCode<float> { static constexpr uint32 CODE = PROP_FLOAT; };
template <> struct qelPropertyTypeCode<qelVec3> { static constexpr uint32 CODE = PROP_VECTOR; };
template <> struct qelPropertyTypeCode<qelStr> { static constexpr uint32 CODE = PROP_STRING; };

template <typename T>
class qelComponentProperty final : public qelComponentPropertyBase {
public:
    qelComponentProperty(T* member, const char* name, const T& def, uint32 flags = 0)
        : qelComponentPropertyBase(name, flags), m_default(def), m_pMember(member) {}

    void Parse(const qelDict& dict) override;
    bool IsFlag0() const override { return (m_flags & PF_NOT_OWN_BLOCK) != 0; }
    bool IsFlag1() const override { return ((m_flags >> 1) & 1) != 0; }
    uint32 TypeCode() const override { return qelPropertyTypeCode<T>::CODE; }
    const char* GetName() const override { return m_pName; }
    void* GetValue() const override { return m_pMember; }
    const void* GetDefault() const override { return &m_default; }

    T m_default;  // in bit-mask mode, the mask
    T* m_pMember;
};

namespace qelPropertyParse {
// A whole-number key: read as a long integer, held to the int32 range.
// False when the key is absent.
bool ReadInt(const qelDict& dict, const char* key, int32& out);
bool ReadFloat(const qelDict& dict, const char* key, float& out);
// Up to three numbers separated by white space; the ones missing stay 0.
bool ReadVector(const qelDict& dict, const char* key, qelVec3& out);
bool ReadString(const qelDict& dict, const char* key, qelStr& out);
}  // namespace qelPropertyParse

extern template class qelComponentProperty<int32>;
extern template class qelComponentProperty<int16>;
extern template class qelComponentProperty<int8>;
extern template class qelComponentProperty<uint32>;
extern template class qelComponentProperty<uint16>;
extern template class qelComponentProperty<uint8>;
extern template class qelComponentProperty<float>;
extern template class qelComponentProperty<qelVec3>;
extern template class qelComponentProperty<qelStr>;
