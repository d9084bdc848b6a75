// The script string "qStr": the engine string under the script engine's
// generic calling convention (each binding reads its arguments from the call
// record), and the factory that makes the constants of string literals.

#include <cassert>
#include <cstring>
#include <new>

#include "core/memHeap.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

qelStr& Self(asIScriptGeneric* gen) { return *static_cast<qelStr*>(gen->GetObject()); }
const qelStr& StrArg(asIScriptGeneric* gen, asUINT arg) { return *static_cast<const qelStr*>(gen->GetArgObject(arg)); }
void ReturnNew(asIScriptGeneric* gen, const qelStr& value) { new (gen->GetAddressOfReturnLocation()) qelStr(value); }
void ReturnSelf(asIScriptGeneric* gen) { gen->SetReturnAddress(gen->GetObject()); }

void Construct(asIScriptGeneric* gen) { new (gen->GetObject()) qelStr(); }
void CopyConstruct(asIScriptGeneric* gen) { new (gen->GetObject()) qelStr(StrArg(gen, 0)); }
void Destruct(asIScriptGeneric* gen) { Self(gen).~qelStr(); }

void IndexOf(asIScriptGeneric* gen) { gen->SetReturnDWord(static_cast<asDWORD>(Self(gen).IndexOf(StrArg(gen, 0).c_str()))); }
void Hash(asIScriptGeneric* gen) { gen->SetReturnDWord(qelStr::Hash(Self(gen).c_str())); }
void Atoi(asIScriptGeneric* gen) { gen->SetReturnDWord(static_cast<asDWORD>(Self(gen).ToInt())); }
void Atof(asIScriptGeneric* gen) { gen->SetReturnFloat(Self(gen).ToFloat()); }

void ToUpper(asIScriptGeneric* gen) {
    Self(gen).ToUpper();
    ReturnSelf(gen);
}

void ToLower(asIScriptGeneric* gen) {
    Self(gen).ToLower();
    ReturnSelf(gen);
}

void Assign(asIScriptGeneric* gen) {
    Self(gen) = StrArg(gen, 0);
    ReturnSelf(gen);
}

// A string refuses to grow past its limit and stays as it was; the script
// that asked for it ends with an exception. The limit is the engine
// string's; a test lowers it to reach it without gigabytes of text.
int32 s_lengthLimit = qelStr::MAX_LENGTH;

void RaiseTooLong() { Script_RaiseException(qelStr::Format("qStr longer than %i characters", s_lengthLimit)); }

// In 64 bits: two strings near 2^30 characters each sum past an int32.
bool GrowthFits(const qelStr& self, int64 added) { return int64(self.Length()) + added <= s_lengthLimit; }

// The text of the number or flag is never empty: a result no longer than the
// string it started from is a refused append. The script engine neither
// reads nor destroys the result of a call that raised an exception, so none
// is made.
void ReturnGrown(asIScriptGeneric* gen, const qelStr& result) {
    if (result.Length() == Self(gen).Length() || !GrowthFits(Self(gen), result.Length() - Self(gen).Length())) {
        RaiseTooLong();
        return;
    }
    ReturnNew(gen, result);
}

// Checked before the copy, which alone may be a large allocation.
void AddString(asIScriptGeneric* gen) {
    const qelStr& self = Self(gen);
    const qelStr& other = StrArg(gen, 0);
    if (!GrowthFits(self, other.Length())) {
        RaiseTooLong();
        return;
    }
    ReturnNew(gen, self + other);
}

void AddBool(asIScriptGeneric* gen) { ReturnGrown(gen, Self(gen) + (gen->GetArgByte(0) != 0)); }
void AddInt(asIScriptGeneric* gen) { ReturnGrown(gen, Self(gen) + static_cast<int>(gen->GetArgDWord(0))); }
void AddFloat(asIScriptGeneric* gen) { ReturnGrown(gen, Self(gen) + gen->GetArgFloat(0)); }

void AddAssignString(asIScriptGeneric* gen) {
    const qelStr& other = StrArg(gen, 0);
    if (!GrowthFits(Self(gen), other.Length()) || !Self(gen).Append(other.c_str(), other.Length())) RaiseTooLong();
    ReturnSelf(gen);
}

void AddAssignBool(asIScriptGeneric* gen) {
    const char* text = gen->GetArgByte(0) != 0 ? "true" : "false";
    const int32 length = static_cast<int32>(std::strlen(text));
    if (!GrowthFits(Self(gen), length) || !Self(gen).Append(text, length)) RaiseTooLong();
    ReturnSelf(gen);
}

// A bad index ends the script rather than reading past the text.
void Index(asIScriptGeneric* gen) {
    const qelStr& self = Self(gen);
    const int32 index = static_cast<int32>(gen->GetArgDWord(0));
    if (index < 0 || index >= self.Length()) {
        Script_RaiseException("index >= 0 && index < length");
        gen->SetReturnByte(0);
        return;
    }
    gen->SetReturnByte(static_cast<asBYTE>(self.c_str()[index]));
}

bool Equals(const qelStr& self, const qelStr& other) { return self == other; }

// One constant per literal text, counted by the modules that use it and
// kept until the engine goes.
class qelScriptStringFactory final : public asIStringFactory {
public:
    struct constant_t {
        qelStr text;
        int32 references = 0;
    };

    const void* GetStringConstant(const char* data, asUINT) override {
        // The text up to its first NUL, as the engine string holds it.
        const qelStr key(data);
        constant_t* constant = Find(key);
        if (!constant) {
            constant = new Holder();
            constant->text = key;
            m_constants.Add(key, static_cast<Holder*>(constant));
        }
        constant->references++;
        return &constant->text;
    }

    int ReleaseStringConstant(const void* str) override {
        constant_t* constant = Find(*static_cast<const qelStr*>(str));
        if (!constant || constant->references <= 0) return asERROR;
        constant->references--;
        return asSUCCESS;
    }

    int GetRawStringData(const void* str, char* data, asUINT* length) const override {
        const qelStr& text = *static_cast<const qelStr*>(str);
        if (length) *length = static_cast<asUINT>(text.Length());
        if (data) std::memcpy(data, text.c_str(), static_cast<size_t>(text.Length()));
        return asSUCCESS;
    }

    // Frees every constant; the engine that used them is gone.
    void Clear() {
        m_constants.ForEach([](const node_t& node) { delete node.value; });
        m_constants.Clear();
    }

private:
    struct Holder : public qelHeapObject, public constant_t {};
    using Map = qelHashMap<qelStr, Holder*>;
    using node_t = Map::node_t;

    constant_t* Find(const qelStr& key) const {
        const node_t* node = m_constants.Find(key);
        return node ? node->value : nullptr;
    }

    Map m_constants;
};

qelScriptStringFactory s_stringFactory;

}  // namespace

void Script_ClearStringConstants() { s_stringFactory.Clear(); }

int32 Script_RegisterStringType(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    reg.Type("qStr", sizeof(qelStr), ScriptValueFlags<qelStr>(0));
    reg.Check(engine->RegisterStringFactory("qStr", &s_stringFactory));
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Construct), asCALL_GENERIC);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(const qStr &in)", asFUNCTION(CopyConstruct), asCALL_GENERIC);
    reg.Behaviour(asBEHAVE_DESTRUCT, "void f()", asFUNCTION(Destruct), asCALL_GENERIC);
    reg.Method("int IndexOf(const qStr &in) const", asFUNCTION(IndexOf), asCALL_GENERIC);
    reg.Method("uint Hash(void) const", asFUNCTION(Hash), asCALL_GENERIC);
    reg.Method("int Atoi(void)", asFUNCTION(Atoi), asCALL_GENERIC);
    reg.Method("float Atof(void)", asFUNCTION(Atof), asCALL_GENERIC);
    reg.Method("qStr &ToUpper(void)", asFUNCTION(ToUpper), asCALL_GENERIC);
    reg.Method("qStr &ToLower(void)", asFUNCTION(ToLower), asCALL_GENERIC);
    reg.Method("qStr &opAssign(const qStr &in)", asFUNCTION(Assign), asCALL_GENERIC);
    reg.Method("qStr opAdd(const qStr &in)", asFUNCTION(AddString), asCALL_GENERIC);
    reg.Method("int8 opIndex(const int)", asFUNCTION(Index), asCALL_GENERIC);
    reg.Method("qStr opAdd(bool)", asFUNCTION(AddBool), asCALL_GENERIC);
    reg.Method("qStr opAdd(int)", asFUNCTION(AddInt), asCALL_GENERIC);
    reg.Method("qStr opAdd(float)", asFUNCTION(AddFloat), asCALL_GENERIC);
    reg.Method("qStr &opAddAssign(const qStr &in)", asFUNCTION(AddAssignString), asCALL_GENERIC);
    reg.Method("qStr &opAddAssign(bool)", asFUNCTION(AddAssignBool), asCALL_GENERIC);
    reg.Method("bool opEquals(const qStr& in)", asFUNCTION(Equals), asCALL_CDECL_OBJFIRST);
    return reg.Result();
}

int32 Script_StringLengthLimit() { return s_lengthLimit; }

void Script_SetStringLengthLimit(int32 limit) {
    assert(limit >= 0 && limit <= qelStr::MAX_LENGTH);
    s_lengthLimit = limit;
}
