// Weighted selection lists of ints and floats for scripts. A list owns its
// storage: copies get storage of their own and the destructor frees it.

#include <new>

#include "framework/kstring.h"
#include "framework/selectionList.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

// The script engine hands over raw memory for the object, so placement new builds the list there
// and allocates nothing for the list object itself.
template <typename T>
void List_Construct(qelSelectionList<T>* self) {
    new (self) qelSelectionList<T>();
}
template <typename T>
void List_Copy(const qelSelectionList<T>& other, qelSelectionList<T>* self) {
    new (self) qelSelectionList<T>(other);
}
// Ends the list's life without freeing the memory it sits in, which belongs to the script engine.
template <typename T>
void List_Destruct(qelSelectionList<T>* self) {
    self->~qelSelectionList<T>();
}
template <typename T>
void List_AddItem(qelSelectionList<T>& self, T value, int32 weight) {
    self.AddItem(value, weight);
}

// `value` must be the script spelling of T: the declarations are text that the C++ compiler cannot
// check against the bound functions. With "int" they become "void AddItem(int, const int)" and
// "int& Select(const bool)".
template <typename T>
void RegisterList(qelScriptRegistrar& reg, const char* name, const char* value) {
    using list_t = qelSelectionList<T>;
    // The type comes first, because the declarations below name it.
    reg.Type(name, sizeof(list_t), ScriptValueFlags<list_t>(0));
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(List_Construct<T>), asCALL_CDECL_OBJLAST);
    // OBJLAST passes the object after the declared arguments, which is why `self` is the last
    // parameter of List_Copy but the first of List_AddItem.
    reg.Behaviour(asBEHAVE_CONSTRUCT, qelStr::Format("void f(const %s &in)", name), asFUNCTION(List_Copy<T>),
                  asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_DESTRUCT, "void f()", asFUNCTION(List_Destruct<T>), asCALL_CDECL_OBJLAST);
    reg.Method(qelStr::Format("void AddItem(%s, const int)", value), asFUNCTION(List_AddItem<T>),
               asCALL_CDECL_OBJFIRST);
    reg.Method(qelStr::Format("%s& Select(const bool)", value), asMETHODPR(list_t, Select, (bool), T&));
    reg.Method("void Reset(void)", asMETHOD(list_t, Reset));
    reg.Method("const uint GetNumEntries(void) const", asMETHOD(list_t, Count));
    reg.Method(qelStr::Format("%s &opAssign(const %s &in)", name, name),
               asMETHODPR(list_t, operator=, (const list_t&), list_t&));
}

}  // namespace

int32 Script_RegisterSelectionLists(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    RegisterList<int32>(reg, "qSelectionListInt", "int");
    RegisterList<float>(reg, "qSelectionListFloat", "float");
    return reg.Result();
}
