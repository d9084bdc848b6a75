// The registration groups and the generic handle type "ref": reference
// counts kept balanced through assignment, copies and release, casts, and
// equality with and without the owner.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <angelscript/scriptarray.h>

#include "script/scriptHandle.h"
#include "script/scriptRegistration.h"
#include "script/scriptValueSupport.h"

using namespace AngelScript;

namespace scriptHandleTest {

void CollectMessage(const asSMessageInfo* message, void* param) {
    static_cast<std::vector<std::string>*>(param)->push_back(message->message);
}

TEST(ScriptRegistration, EveryGroupGoesInWholeWithoutAMessageAndRefIsTheFirstType) {
    asIScriptEngine* engine = asCreateScriptEngine();
    std::vector<std::string> messages;
    engine->SetMessageCallback(asFUNCTION(CollectMessage), &messages, asCALL_CDECL);
    int32 count = 0;
    const scriptGroup_t* groups = Script_RegistrationGroups(count);
    ASSERT_GE(count, 10);
    EXPECT_STREQ(groups[0].name, "ref");
    for (int32 i = 0; i < count; i++) EXPECT_GE(groups[i].Register(engine), 0) << groups[i].name;
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_GT(engine->GetObjectTypeCount(), 0u);
    EXPECT_STREQ(engine->GetObjectTypeByIndex(0)->GetName(), "ref");
    engine->ShutDownAndRelease();
}

// The flags each type goes in with: the C++ class's own (a class that the
// compiler copies bytewise has no assignment or copy constructor flag), all
// floats for the math records, and no plain-data flag for a type that owns
// storage.
TEST_F(ScriptValueTest, TypesAreRegisteredWithTheFlagsOfTheirClasses) {
    const struct {
        const char* name;
        asQWORD flags;
    } cases[] = {
        {"ref", 0x1F82},
        {"qStr", 0x1F02},
        {"qSys", 0x10A},
        {"qVec3", 0x2030A},
        {"qQuat", 0x2030A},
        {"qAngle", 0x2030A},
        {"qPlane", 0x2030A},
        {"qDict", 0x1F02},
        {"qDictMem", 0x1},  // counted for the entries of the managers scripts make
        {"qDefManager", 0x702},
        {"qIndexDefManager", 0x702},
        {"qSelectionListInt", 0x1F02},
        {"qSelectionListFloat", 0x1F02},
        {"qGame", 0x40001},  // a handle: a declared game would be memory never constructed
    };
    for (const auto& c : cases) {
        asITypeInfo* type = g_scriptManagerLocal.m_pEngine->GetTypeInfoByName(c.name);
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_EQ(type->GetFlags() & asOBJ_MASK_VALID_FLAGS, c.flags) << c.name;
    }
}

// ---------------------------------------------------------------------------
// "ref"

const char* const HANDLE_SCRIPT =
    "int destroyed = 0;\n"
    "interface Named { }\n"
    "class Base { }\n"
    "class Counted : Base, Named { ~Counted() { destroyed++; } }\n"
    "class Other { }\n"
    "Counted@ held = Counted();\n"
    "ref r;\n"
    "ref copy;\n"
    "ref empty;\n"
    "bool emptyCastNull, unrelatedNull, baseFound, interfaceFound, sameFound, nullEquals, heldEquals;\n";

class HandleTest : public ScriptValueTest {
protected:
    // The object's reference count, read by taking one and giving it back.
    int Count() {
        asIScriptObject* object = TestGlobal<asIScriptObject*>("held");
        object->AddRef();
        return object->Release();
    }
};

TEST_F(HandleTest, AssignmentCopiesAndReleaseKeepTheCountBalanced) {
    const std::string code = std::string(HANDLE_SCRIPT) +
                             "void run() { r = held; }\n"
                             "void self() { r = r; }\n"
                             "void copyIt() { copy = r; }\n"
                             "void clear() { r = null; copy = null; nullEquals = cast<Counted>(r) is null; }\n";
    ASSERT_EQ(RunScript(code.c_str()).result, asEXECUTION_FINISHED) << m_system.All();
    EXPECT_EQ(Count(), 2);
    asIScriptModule* module = g_scriptManagerLocal.m_pEngine->GetModule("test");
    auto call = [&](const char* declaration) {
        asIScriptContext* context = g_scriptManagerLocal.m_pEngine->CreateContext();
        context->Prepare(module->GetFunctionByDecl(declaration));
        EXPECT_EQ(context->Execute(), asEXECUTION_FINISHED);
        context->Release();
    };
    call("void self()");
    EXPECT_EQ(Count(), 2);
    call("void copyIt()");
    EXPECT_EQ(Count(), 3);
    call("void clear()");
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(TestGlobal<bool>("nullEquals"));
    // Dropping the module's handle destroys the object exactly once.
    TestGlobal<asIScriptObject*>("held")->Release();
    TestGlobal<asIScriptObject*>("held") = nullptr;
    EXPECT_EQ(TestGlobal<int>("destroyed"), 1);
}

TEST_F(HandleTest, CastsGiveTheObjectOnlyForItsOwnTypesBasesAndInterfaces) {
    const std::string code = std::string(HANDLE_SCRIPT) +
                             "void run() {\n"
                             "  emptyCastNull = cast<Counted>(empty) is null;\n"
                             "  r = held;\n"
                             "  unrelatedNull = cast<Other>(r) is null;\n"
                             "  baseFound = cast<Base>(r) is held;\n"
                             "  interfaceFound = cast<Named>(r) is held;\n"
                             "  sameFound = cast<Counted>(r) is held;\n"
                             "  heldEquals = r == held;\n"
                             "}\n";
    ASSERT_EQ(RunScript(code.c_str()).result, asEXECUTION_FINISHED);
    EXPECT_TRUE(TestGlobal<bool>("emptyCastNull"));
    EXPECT_TRUE(TestGlobal<bool>("unrelatedNull"));
    EXPECT_TRUE(TestGlobal<bool>("baseFound"));
    EXPECT_TRUE(TestGlobal<bool>("interfaceFound"));
    EXPECT_TRUE(TestGlobal<bool>("sameFound"));
    EXPECT_TRUE(TestGlobal<bool>("heldEquals"));
    // The casts' temporary handles went back: r and held remain.
    EXPECT_EQ(Count(), 2);
}

TEST_F(HandleTest, ACastIntoAValueRaisesAScriptException) {
    const std::string code = std::string(HANDLE_SCRIPT) + "void run() { r = held; int x = 0; r.opCast(x); }\n";
    const ScriptRun run = RunScript(code.c_str());
    EXPECT_EQ(run.result, asEXECUTION_EXCEPTION);
    EXPECT_EQ(run.exception, "typeId & asTYPEID_OBJHANDLE");
}

// A value has no reference to take: a ref that took one would free the
// value when it let go, and the value's owner would free it again.
TEST_F(HandleTest, ValuesAreRefusedWithAScriptException) {
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"global string, constructed", "{ ref r = gs; }"},
        {"global string, assigned", "{ ref r; r = gs; }"},
        {"local string", "qStr s = \"y\"; { ref r = s; }"},
        {"local vector", "qVec3 v(1, 2, 3); { ref r = v; }"},
        {"local dictionary", "qDict d; d.Add(\"k\", \"v\"); { ref r; r = d; }"},
        {"integer", "int i = 4; { ref r = i; }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = std::string(HANDLE_SCRIPT) + "qStr gs = \"x\"; bool reached = false;\n" +
                                 "void run() { " + c.body + " reached = true; }\n";
        const ScriptRun run = RunScript(code.c_str());
        EXPECT_EQ(run.result, asEXECUTION_EXCEPTION);
        EXPECT_EQ(run.exception, "A ref holds only objects of reference types");
        EXPECT_FALSE(TestGlobal<bool>("reached"));
        EXPECT_STREQ(TestGlobal<qelStr>("gs").c_str(), "x");
    }
    // The engine's own Set refuses a value too, with no script running.
    qelStr text("kept");
    qelScriptHandle handle;
    handle.Set(&text, g_scriptManagerLocal.m_pEngine->GetTypeInfoByName("qStr"));
    EXPECT_EQ(handle.Object(), nullptr);
    EXPECT_EQ(handle.Type(), nullptr);
}

TEST_F(HandleTest, EqualityOfTwoHandlesWeighsTheOwnerButEqualityWithAnObjectDoesNot) {
    ASSERT_EQ(RunScript((std::string(HANDLE_SCRIPT) + "void run() { }\n").c_str()).result, asEXECUTION_FINISHED);
    asIScriptObject* object = TestGlobal<asIScriptObject*>("held");
    int ownerA = 0;
    int ownerB = 0;
    qelScriptHandle a;
    a.Set(object, object->GetObjectType());
    a.SetOwner(&ownerA);
    qelScriptHandle b(a);
    EXPECT_TRUE(a == b);
    b.SetOwner(&ownerB);
    EXPECT_FALSE(a == b);
    const int typeId = object->GetTypeId() | asTYPEID_OBJHANDLE;
    EXPECT_TRUE(a.Equals(&object, typeId));
    EXPECT_TRUE(b.Equals(&object, typeId));
    EXPECT_EQ(Count(), 3);
    a.Release();
    EXPECT_EQ(a.Owner(), nullptr);
    EXPECT_EQ(Count(), 2);
}

}  // namespace scriptHandleTest
