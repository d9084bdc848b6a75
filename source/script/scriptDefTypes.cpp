// Definition data for scripts: dictionaries ("qDict", a value a script owns,
// and "qDictMem", a handle to one the engine owns) and the definition
// managers a script may make and load files into.

#include <new>

#include "core/defManager.h"
#include "core/pakFile.h"
#include "framework/dict.h"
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

// Scripts name the files: a disk load stays under the base path.
bool RefusedDiskName(const qelStr& name, bool fromDisk) {
    if (!fromDisk || qelPakFile_StaysUnderBasePath(name.c_str())) return false;
    g_pSystem->Warning("qDefManager: %s is not under the base path; not loaded\n", name.c_str());
    return true;
}

template <typename M>
void Manager_LoadFile(M& self, const qelStr& name, bool fromDisk) {
    if (RefusedDiskName(name, fromDisk)) return;
    if (fromDisk) self.LoadFile(qelStr::MakeBasePath(name.c_str()).c_str(), true);
    else self.LoadFile(name.c_str(), false);
}

template <typename M>
void Manager_LoadFilesInDirectory(M& self, const qelStr& folder, const qelStr& extension, bool fromDisk) {
    if (RefusedDiskName(folder, fromDisk)) return;
    self.LoadFilesInDirectory(folder.c_str(), extension.IsEmpty() ? ".txt" : extension.c_str(), fromDisk);
}

template <typename M>
void Manager_Construct(M* self) {
    new (self) M();
}
template <typename M>
void Manager_Destruct(M* self) {
    self->~M();
}

qelDict* DefManager_GetEntry(const qelDefManager& self, const qelStr& name) { return self.GetEntry(name.c_str()); }
qelDict* IndexDefManager_GetEntry(const qelIndexDefManager& self, int32 index) { return self.GetEntry(index); }

// Managers own their entries and are never copied: a copy would free them
// twice.
template <typename M>
void RegisterManager(qelScriptRegistrar& reg, const char* name) {
    reg.Type(name, sizeof(M), ScriptValueFlags<M>(0));
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Manager_Construct<M>), asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_DESTRUCT, "void f()", asFUNCTION(Manager_Destruct<M>), asCALL_CDECL_OBJLAST);
    reg.Method("void LoadFilesInDirectory(const qStr &in, const qStr &in, bool = false)",
               asFUNCTION(Manager_LoadFilesInDirectory<M>), asCALL_CDECL_OBJFIRST);
    reg.Method("void LoadFile(const qStr &in, bool = false)", asFUNCTION(Manager_LoadFile<M>), asCALL_CDECL_OBJFIRST);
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

    reg.Type("qDictMem", 0, SCRIPT_ENGINE_OBJECT);
    RegisterGetters(reg);
    return reg.Result();
}

int32 Script_RegisterDefManagerType(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    RegisterManager<qelDefManager>(reg, "qDefManager");
    reg.Method("qDictMem @GetEntry(const qStr &in)", asFUNCTION(DefManager_GetEntry), asCALL_CDECL_OBJFIRST);
    reg.Method("const uint EntryCount(void) const", asMETHOD(qelDefManager, EntryCount));
    return reg.Result();
}

int32 Script_RegisterIndexDefManagerType(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    RegisterManager<qelIndexDefManager>(reg, "qIndexDefManager");
    reg.Method("qDictMem @GetEntry(const int)", asFUNCTION(IndexDefManager_GetEntry), asCALL_CDECL_OBJFIRST);
    reg.Method("int FindHighestIndex(void)", asMETHOD(qelIndexDefManager, GetMaxIndex));
    reg.Method("const uint EntryCount(void) const", asMETHOD(qelIndexDefManager, EntryCount));
    return reg.Result();
}
