#pragma once
// String-to-string dictionary with typed getters: the value form of every
// definition entry. Keys are case-sensitive. A missing key is never an error:
// the getters leave their out value at the default and return false.

#include <cstdio>

#include "core/types.h"
#include "framework/array.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"

class qelDict {
public:
    using Map = qelHashMap<qelStr, qelStr>;
    using node_t = Map::node_t;

    // Inserts without looking for the key: the newer node hides an older one.
    node_t* Add(const char* key, const char* value);
    node_t* Set(const char* key, const char* value);
    // Changes an existing key only.
    void SetValue(const char* key, const char* value);
    node_t* Find(const char* key) const { return m_map.Find(key ? key : ""); }
    bool HasKey(const char* key) const { return Find(key) != nullptr; }

    bool GetInt(const char* key, int32& out, int32 def = 0) const;
    bool GetInt(const char* key, int16& out, int16 def = 0) const { return GetNarrow(key, out, def); }
    bool GetInt(const char* key, uint16& out, uint16 def = 0) const { return GetNarrow(key, out, def); }
    bool GetInt(const char* key, int8& out, int8 def = 0) const { return GetNarrow(key, out, def); }
    bool GetInt(const char* key, uint8& out, uint8 def = 0) const { return GetNarrow(key, out, def); }
    bool GetUInt64(const char* key, uint64& out, uint64 def = 0) const;
    bool GetFloat(const char* key, float& out, float def = 0.0f) const;
    // True for any text that starts with a non-zero number ("true" is false).
    bool GetBool(const char* key, bool& out, bool def = false) const;
    bool GetBool(const char* key) const;
    bool GetString(const char* key, qelStr& out) const;

    // Reads "%f %f %f" into a vector with x, y and z; components the text
    // does not supply stay 0 (or at the default's).
    template <typename Vec>
    bool GetVector(const char* key, Vec& out) const {
        return GetVector(key, out, Vec{});
    }
    template <typename Vec>
    bool GetVector(const char* key, Vec& out, const Vec& def) const {
        float xyz[3] = {def.x, def.y, def.z};
        const bool found = ReadVector(key, xyz);
        out.x = xyz[0];
        out.y = xyz[1];
        out.z = xyz[2];
        return found;
    }

    // Indexed keys "<key>_1", "<key>_2", ... up to the first missing one.
    bool GetStringArray(const char* key, qelArray<qelStr>& out) const;
    bool GetIntArray(const char* key, qelArray<int32>& out) const;
    bool GetIntArray(const char* key, qelArray<int16>& out) const;
    bool GetFloatArray(const char* key, qelArray<float>& out) const;
    bool GetJoinedString(const char* key, qelStr& out, char separator) const;

    void GetKeys(qelArray<qelStr>& out) const;
    void Print(FILE* file, const char* name) const;
    void Empty() { m_map.Clear(); }

    uint64 Count() const { return m_map.Count(); }
    const Map& GetMap() const { return m_map; }

private:
    template <typename N>
    bool GetNarrow(const char* key, N& out, N def) const {
        int32 wide = def;
        const bool found = GetInt(key, wide, def);
        out = static_cast<N>(wide);
        return found;
    }

    bool ReadVector(const char* key, float xyz[3]) const;
    // Calls visit with the value of every indexed key; false when there was none.
    template <typename F>
    bool ForEachIndexed(const char* key, F&& visit) const;

    Map m_map;
};
