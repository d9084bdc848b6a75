/*
 * Stores text under text keys and converts it only when a getter asks, so one entry can be read as
 * several types. Lookups by key go through Find, which treats a null key as the empty one. The
 * array getters and GetJoinedString share ForEachIndexed, which walks numbered keys and hands each
 * value to a visitor.
 */
#include "framework/dict.h"

#include <cstdlib>

qelDict::node_t* qelDict::Add(const char* key, const char* value) { return m_map.Add(qelStr(key), qelStr(value)); }

// Looks first, so an existing node is changed in place and no second node with the same key is
// added.
qelDict::node_t* qelDict::Set(const char* key, const char* value) {
    node_t* node = Find(key);
    if (!node) return Add(key, value);
    node->value = value;
    return node;
}

void qelDict::SetValue(const char* key, const char* value) {
    if (node_t* node = Find(key)) node->value = value;
}

bool qelDict::GetInt(const char* key, int32& out, int32 def) const {
    out = def;
    const node_t* node = Find(key);
    // The default stands in for a missing key only: a present value without a leading number reads
    // as 0.
    if (node) out = std::atoi(node->value.c_str());
    return node != nullptr;
}

bool qelDict::GetUInt64(const char* key, uint64& out, uint64 def) const {
    out = def;
    const node_t* node = Find(key);
    // Follows strtoull: a number too large gives the greatest uint64, and a leading minus wraps,
    // so "-1" gives that value too.
    if (node) out = std::strtoull(node->value.c_str(), nullptr, 10);
    return node != nullptr;
}

bool qelDict::GetFloat(const char* key, float& out, float def) const {
    out = def;
    const node_t* node = Find(key);
    if (node) out = static_cast<float>(std::atof(node->value.c_str()));
    return node != nullptr;
}

bool qelDict::GetBool(const char* key, bool& out, bool def) const {
    out = def;
    const node_t* node = Find(key);
    if (node) out = std::atoi(node->value.c_str()) != 0;
    return node != nullptr;
}

bool qelDict::GetBool(const char* key) const {
    bool value = false;
    GetBool(key, value, false);
    return value;
}

bool qelDict::GetString(const char* key, qelStr& out) const {
    const node_t* node = Find(key);
    // There is no default here, so out keeps its former text when the key is missing.
    if (node) out = node->value;
    return node != nullptr;
}

bool qelDict::ReadVector(const char* key, float xyz[3]) const {
    const node_t* node = Find(key);
    if (!node) return false;
    // Stops at the first component that does not parse: "1 2" sets x and y and leaves z as the
    // caller filled it.
    std::sscanf(node->value.c_str(), "%f %f %f", &xyz[0], &xyz[1], &xyz[2]);
    return true;
}

template <typename F>
bool qelDict::ForEachIndexed(const char* key, F&& visit) const {
    char indexedKey[1024];
    bool found = false;
    for (int32 i = 1;; i++) {
        qelStr::SNPrintf(indexedKey, sizeof(indexedKey), "%s_%i", key ? key : "", i);
        const node_t* node = Find(indexedKey);
        // A gap ends the walk: with "k_1" and "k_3" present, only "k_1" is visited.
        if (!node) return found;
        visit(node->value);
        found = true;
    }
}

bool qelDict::GetStringArray(const char* key, qelArray<qelStr>& out) const {
    // Appends to whatever out already holds.
    return ForEachIndexed(key, [&out](const qelStr& value) { out.Push(value); });
}

bool qelDict::GetIntArray(const char* key, qelArray<int32>& out) const {
    return ForEachIndexed(key, [&out](const qelStr& value) { out.Push(value.ToInt()); });
}

bool qelDict::GetIntArray(const char* key, qelArray<int16>& out) const {
    // The cast keeps the low 16 bits, so 70000 is stored as 4464.
    return ForEachIndexed(key, [&out](const qelStr& value) { out.Push(static_cast<int16>(value.ToInt())); });
}

bool qelDict::GetFloatArray(const char* key, qelArray<float>& out) const {
    return ForEachIndexed(key, [&out](const qelStr& value) { out.Push(value.ToFloat()); });
}

bool qelDict::GetJoinedString(const char* key, qelStr& out, char separator) const {
    out = "";
    const bool found = ForEachIndexed(key, [&out, separator](const qelStr& value) {
        out += value;
        if (separator) out += separator;
    });
    // The visitor puts a separator after each value, so "a" and "b" make "a,b," and the last one
    // is cut off here. A zero separator joins the values directly.
    if (separator && out.Length() > 0 && out[out.Length() - 1] == separator) out.Truncate(out.Length() - 1);
    return found;
}

void qelDict::GetKeys(qelArray<qelStr>& out) const {
    m_map.ForEach([&out](const node_t& node) { out.Push(node.key); });
}

void qelDict::Print(FILE* file, const char* name) const {
    if (!file) return;
    std::fprintf(file, "%s\n{\n", name ? name : "");
    m_map.ForEach([file](const node_t& node) {
        // Entries with an empty value are left out of the listing.
        if (node.value.Length() > 0) std::fprintf(file, "    %s \"%s\"\n", node.key.c_str(), node.value.c_str());
    });
    std::fprintf(file, "}\n\n");
}
