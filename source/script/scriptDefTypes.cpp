// Definition data for scripts: dictionaries ("qDict", a value a script owns,
// and "qDictMem", a handle to one the engine owns or to an entry of a
// script's manager) and the definition managers a script may make and load
// files into.

#include <new>

#include "core/defManager.h"
#include "core/pakFile.h"
#include "framework/array.h"
#include "framework/dict.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "math/vector.h"
#include "script/scriptRegistration.h"
#include "system/system.h"

using namespace AngelScript;

namespace {

// ---------------------------------------------------------------------------
// Dictionaries

bool Dict_GetFloat(const qelDict& self, const qelStr& key, float& out, float def) {
    return self.GetFloat(key.c_str(), out, def);
}
bool Dict_GetInt(const qelDict& self, const qelStr& key, int32& out, int32 def) {
    return self.GetInt(key.c_str(), out, def);
}
bool Dict_GetBool(const qelDict& self, const qelStr& key, bool& out, bool def) {
    return self.GetBool(key.c_str(), out, def);
}
bool Dict_GetString(const qelDict& self, const qelStr& key, qelStr& out) { return self.GetString(key.c_str(), out); }
bool Dict_GetVector(const qelDict& self, const qelStr& key, qelVec3& out) { return self.GetVector(key.c_str(), out); }

void Dict_Add(qelDict& self, const qelStr& key, const qelStr& value) { self.Add(key.c_str(), value.c_str()); }
void Dict_SetValue(qelDict& self, const qelStr& key, const qelStr& value) { self.SetValue(key.c_str(), value.c_str()); }
bool Dict_HasKey(const qelDict& self, const qelStr& key) { return self.HasKey(key.c_str()); }

void Dict_Construct(qelDict* self) { new (self) qelDict(); }
void Dict_Copy(qelDict* self, const qelDict& other) { new (self) qelDict(other); }
void Dict_Destruct(qelDict* self) { self->~qelDict(); }

// The typed getters, which both dictionary types have.
void RegisterGetters(qelScriptRegistrar& reg) {
    reg.Method("bool GetFloat(const qStr &in, float &out, const float defaultValue = 0)", asFUNCTION(Dict_GetFloat),
               asCALL_CDECL_OBJFIRST);
    reg.Method("bool GetInt(const qStr &in, int &out, const int defaultValue = 0)", asFUNCTION(Dict_GetInt),
               asCALL_CDECL_OBJFIRST);
    reg.Method("bool GetBool(const qStr &in, bool &out, const bool defaultValue = false)", asFUNCTION(Dict_GetBool),
               asCALL_CDECL_OBJFIRST);
    reg.Method("bool GetString(const qStr &in, qStr &out)", asFUNCTION(Dict_GetString), asCALL_CDECL_OBJFIRST);
    reg.Method("bool GetVector(const qStr &in, qVec3 &out)", asFUNCTION(Dict_GetVector), asCALL_CDECL_OBJFIRST);
}

// ---------------------------------------------------------------------------
// Definition managers

// A manager a script makes lives apart from the script's variable and is
// counted: the variable holds one reference and every qDictMem handle to one
// of its entries one more, so an entry a script keeps outlives the variable
// (a local, say) that loaded it, and the entries go with the last handle.
class qelScriptDefKeeper : public qelHeapObject {
public:
    qelScriptDefKeeper() = default;
    ~qelScriptDefKeeper() override;
    qelScriptDefKeeper(const qelScriptDefKeeper&) = delete;
    qelScriptDefKeeper& operator=(const qelScriptDefKeeper&) = delete;

    void AddReference() { m_references++; }
    void Release() {
        if (--m_references == 0) delete this;
    }
    // The entry with a reference for the handle that takes it; null stays null.
    qelDict* HandOut(qelDict* entry);

    // The keeper of an entry handed out to a script; null for the engine's own
    // dictionaries, which scripts never count.
    static qelScriptDefKeeper* OfEntry(const qelDict* entry);

private:
    int32 m_references = 1;
    qelHashMap<const void*, bool> m_handedOut;
    // Keepers with entries out, the only ones a handle can count.
    static qelArray<qelScriptDefKeeper*> s_lending;
};

qelArray<qelScriptDefKeeper*> qelScriptDefKeeper::s_lending;

qelScriptDefKeeper::~qelScriptDefKeeper() {
    for (uint32 i = 0; i < s_lending.Length(); i++) {
        if (s_lending[i] != this) continue;
        s_lending.Remove(i);
        break;
    }
}

qelDict* qelScriptDefKeeper::HandOut(qelDict* entry) {
    if (!entry) return nullptr;
    if (m_handedOut.Count() == 0) s_lending.Push(this);
    if (!m_handedOut.Find(static_cast<const void*>(entry))) m_handedOut.Add(entry, true);
    AddReference();
    return entry;
}

qelScriptDefKeeper* qelScriptDefKeeper::OfEntry(const qelDict* entry) {
    for (qelScriptDefKeeper* keeper : s_lending) {
        if (keeper->m_handedOut.Find(static_cast<const void*>(entry))) return keeper;
    }
    return nullptr;
}

template <typename M>
class qelScriptDefKeeperOf final : public qelScriptDefKeeper {
public:
    M manager;
};

// The script's value: its hold on the keeper.
template <typename M>
class qelScriptDefManager {
public:
    qelScriptDefManager() : m_pKeeper(new qelScriptDefKeeperOf<M>) {}
    ~qelScriptDefManager() { m_pKeeper->Release(); }
    qelScriptDefManager(const qelScriptDefManager&) = delete;
    qelScriptDefManager& operator=(const qelScriptDefManager&) = delete;

    M& Manager() const { return m_pKeeper->manager; }
    qelDict* HandOut(qelDict* entry) const { return m_pKeeper->HandOut(entry); }

private:
    qelScriptDefKeeperOf<M>* m_pKeeper;
};

void DictMem_AddRef(const qelDict* entry) {
    if (qelScriptDefKeeper* keeper = qelScriptDefKeeper::OfEntry(entry)) keeper->AddReference();
}

void DictMem_Release(const qelDict* entry) {
    if (qelScriptDefKeeper* keeper = qelScriptDefKeeper::OfEntry(entry)) keeper->Release();
}

// Scripts name the files: a disk load stays under the base path.
bool RefusedDiskName(const qelStr& name, bool fromDisk) {
    if (!fromDisk || qelPakFile_StaysUnderBasePath(name.c_str())) return false;
    g_pSystem->Warning("qDefManager: %s is not under the base path; not loaded\n", name.c_str());
    return true;
}

template <typename M>
void Manager_LoadFile(const qelScriptDefManager<M>& self, const qelStr& name, bool fromDisk) {
    if (RefusedDiskName(name, fromDisk)) return;
    if (fromDisk) self.Manager().LoadFile(qelStr::MakeBasePath(name.c_str()).c_str(), true);
    else self.Manager().LoadFile(name.c_str(), false);
}

template <typename M>
void Manager_LoadFilesInDirectory(const qelScriptDefManager<M>& self, const qelStr& folder, const qelStr& extension,
                                  bool fromDisk) {
    if (RefusedDiskName(folder, fromDisk)) return;
    self.Manager().LoadFilesInDirectory(folder.c_str(), extension.IsEmpty() ? ".txt" : extension.c_str(), fromDisk);
}

template <typename M>
uint32 Manager_EntryCount(const qelScriptDefManager<M>& self) {
    return self.Manager().EntryCount();
}

template <typename M>
void Manager_Construct(qelScriptDefManager<M>* self) {
    new (self) qelScriptDefManager<M>();
}
template <typename M>
void Manager_Destruct(qelScriptDefManager<M>* self) {
    self->~qelScriptDefManager<M>();
}

using scriptDefManager_t = qelScriptDefManager<qelDefManager>;
using scriptIndexDefManager_t = qelScriptDefManager<qelIndexDefManager>;

qelDict* DefManager_GetEntry(const scriptDefManager_t& self, const qelStr& name) {
    return self.HandOut(self.Manager().GetEntry(name.c_str()));
}
qelDict* IndexDefManager_GetEntry(const scriptIndexDefManager_t& self, int32 index) {
    return self.HandOut(self.Manager().GetEntry(index));
}
int32 IndexDefManager_FindHighestIndex(const scriptIndexDefManager_t& self) { return self.Manager().GetMaxIndex(); }

// Managers own their entries and are never copied: a copy would free them
// twice.
template <typename M>
void RegisterManager(qelScriptRegistrar& reg, const char* name) {
    using Value = qelScriptDefManager<M>;
    reg.Type(name, sizeof(Value), ScriptValueFlags<Value>(0));
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Manager_Construct<M>), asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_DESTRUCT, "void f()", asFUNCTION(Manager_Destruct<M>), asCALL_CDECL_OBJLAST);
    reg.Method("void LoadFilesInDirectory(const qStr &in, const qStr &in, bool = false)",
               asFUNCTION(Manager_LoadFilesInDirectory<M>), asCALL_CDECL_OBJFIRST);
    reg.Method("void LoadFile(const qStr &in, bool = false)", asFUNCTION(Manager_LoadFile<M>), asCALL_CDECL_OBJFIRST);
}

template <typename M>
void RegisterEntryCount(qelScriptRegistrar& reg) {
    reg.Method("const uint EntryCount(void) const", asFUNCTION(Manager_EntryCount<M>), asCALL_CDECL_OBJFIRST);
}

}  // namespace

int32 Script_RegisterDictTypes(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    // A declared dictionary is constructed empty and freed with its owner.
    reg.Type("qDict", sizeof(qelDict), ScriptValueFlags<qelDict>(0));
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Dict_Construct), asCALL_CDECL_OBJFIRST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(const qDict &in)", asFUNCTION(Dict_Copy), asCALL_CDECL_OBJFIRST);
    reg.Behaviour(asBEHAVE_DESTRUCT, "void f()", asFUNCTION(Dict_Destruct), asCALL_CDECL_OBJFIRST);
    reg.Method("qDict &opAssign(const qDict &in)", asMETHODPR(qelDict, operator=, (const qelDict&), qelDict&));
    reg.Method("void Add(const qStr &in, const qStr &in)", asFUNCTION(Dict_Add), asCALL_CDECL_OBJFIRST);
    reg.Method("void Empty(void)", asMETHOD(qelDict, Empty));
    reg.Method("void SetValue(const qStr &in, const qStr &in)", asFUNCTION(Dict_SetValue), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool HasKey(const qStr &in)", asFUNCTION(Dict_HasKey), asCALL_CDECL_OBJFIRST);
    RegisterGetters(reg);

    // Counted only for the entries of a script's own managers (above); the
    // engine's dictionaries pass through the count untouched.
    reg.Type("qDictMem", 0, asOBJ_REF);
    reg.Behaviour(asBEHAVE_ADDREF, "void f()", asFUNCTION(DictMem_AddRef), asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_RELEASE, "void f()", asFUNCTION(DictMem_Release), asCALL_CDECL_OBJLAST);
    RegisterGetters(reg);
    return reg.Result();
}

int32 Script_RegisterDefManagerType(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    RegisterManager<qelDefManager>(reg, "qDefManager");
    reg.Method("qDictMem @GetEntry(const qStr &in)", asFUNCTION(DefManager_GetEntry), asCALL_CDECL_OBJFIRST);
    RegisterEntryCount<qelDefManager>(reg);
    return reg.Result();
}

int32 Script_RegisterIndexDefManagerType(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    RegisterManager<qelIndexDefManager>(reg, "qIndexDefManager");
    reg.Method("qDictMem @GetEntry(const int)", asFUNCTION(IndexDefManager_GetEntry), asCALL_CDECL_OBJFIRST);
    reg.Method("int FindHighestIndex(void)", asFUNCTION(IndexDefManager_FindHighestIndex), asCALL_CDECL_OBJFIRST);
    RegisterEntryCount<qelIndexDefManager>(reg);
    return reg.Result();
}
