// Direct3D 11 shaders on the stand-in: the program files a name reads, the
// shader table, constant-buffer bindings, loose uniforms and reloading.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "d3d11Fixture.h"
#include "rhi/d3d11/rhiShaderManagerD3D11.h"
#include "rhi/d3d11/rhiShadersD3D11.h"

namespace shaderD3D11Test {

using d3d11Standin::program_t;

// A name no earlier test used, so the table has no shader of it yet.
std::string FreshName(const char* stem) {
    // One counter serves all stems and lives as long as the process: two calls in a row give
    // progs/once0 and clash/n1, say, so tests may even share a stem.
    static int32 s_next = 0;
    return std::string(stem) + std::to_string(s_next++);
}

// The table's hash, computed here from its definition.
uint32 NameBucket(const std::string& name) {
    uint32 h = 0;
    // The cast through int8 sign-extends bytes from 0x80 up before they are added, and the uint32
    // arithmetic wraps on long names. For "ab": 97 * 65599 + 98 = 6363201, and its low 11 bits are
    // 65.
    for (char c : name) h = h * 65599u + static_cast<uint32>(static_cast<int8>(c));
    return h & 0x7FF;
}

class ShaderD3D11Test : public D3D11Test {
protected:
    qelRHIShaderManagerD3D11& Manager() { return g_rhiShaderManagerD3D11; }
    qelRHIShaderD3D11* Find(const std::string& name) {
        return static_cast<qelRHIShaderD3D11*>(Manager().FindShader(name.c_str()));
    }
};

struct pathCase_t {
    const char* name;
    const char* path;  // without the extension
};

void PrintTo(const pathCase_t& c, std::ostream* os) { *os << c.name; }

class ShaderPathD3D11Test : public ShaderD3D11Test, public testing::WithParamInterface<pathCase_t> {};

TEST_P(ShaderPathD3D11Test, ReadsBothProgramsFromTheD3D11Folder) {
    const pathCase_t& c = GetParam();
    EXPECT_STREQ(qelRHIShaderManagerD3D11::ProgramPath(c.name).c_str(), c.path);
    // The package file system answers no name that starts at the root, so
    // only names with a folder of their own load here.
    if (c.path[0] == '/') return;
    WriteShader(c.path, DefaultVertexProgram(), DefaultPixelProgram());
    const size_t mark = Mark();
    qelRHIShaderD3D11* shader = Find(c.name);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->m_bLoaded, 1);
    EXPECT_STREQ(shader->GetName(), c.name);
    // The counts of 1 need a name that the table has not loaded yet. These names are fixed, not
    // fresh, so another test in the same process must not look them up first.
    EXPECT_EQ(d3d11Standin::CountCalls("CreateVertexShader", mark), 1);
    EXPECT_EQ(d3d11Standin::CountCalls("CreatePixelShader", mark), 1);
}

// A d3d11 folder goes in before the last part of the name. A name without a folder, or one whose
// folder repeats the file name as in shadow/shadow, is expected directly under the root; those two
// rows end after the path check and the other two go on to load.
INSTANTIATE_TEST_SUITE_P(Names, ShaderPathD3D11Test,
                         testing::Values(pathCase_t{"progs/sky", "progs/d3d11/sky"},
                                         pathCase_t{"water", "/water"},
                                         pathCase_t{"shadow/shadow", "/shadow"},
                                         pathCase_t{"fx/post/bloom", "fx/post/d3d11/bloom"}));

TEST_F(ShaderD3D11Test, FindingAShaderTwiceReadsItsFilesOnce) {
    const std::string name = FreshName("progs/once");
    WriteShader(qelRHIShaderManagerD3D11::ProgramPath(name.c_str()).c_str(), DefaultVertexProgram(),
                DefaultPixelProgram());
    const size_t mark = Mark();
    qelRHIShaderD3D11* first = Find(name);
    EXPECT_EQ(Find(name), first);
    EXPECT_EQ(d3d11Standin::CountCalls("CreateVertexShader", mark), 1);
    EXPECT_EQ(d3d11Standin::CountCalls("CreatePixelShader", mark), 1);
}

TEST_F(ShaderD3D11Test, TwoNamesInOneBucketAreBothFound) {
    // The first two fresh names that share a bucket.
    std::string names[2];
    // One slot for each of the 0x7FF + 1 = 2048 buckets, holding the first name that hashed there;
    // an empty string means none so far.
    std::vector<std::string> seen(2048);
    const std::string stem = FreshName("clash/n") + "_";
    // Ends by the pigeonhole principle: with 2048 buckets, the 2049th name at the latest meets an
    // occupied slot and fills names[1].
    for (int32 i = 0; names[1].empty(); i++) {
        const std::string name = stem + std::to_string(i);
        std::string& other = seen[NameBucket(name)];
        if (other.empty()) {
            other = name;
        } else {
            names[0] = other;
            names[1] = name;
        }
    }
    // Ties the local hash to the manager's own. If the two differed, the names might lie in
    // separate buckets and the rest would pass without testing a collision, hence ASSERT.
    ASSERT_EQ(qelRHIShaderManagerD3D11::Bucket(names[0].c_str()), qelRHIShaderManagerD3D11::Bucket(names[1].c_str()));
    for (const std::string& name : names) {
        WriteShader(qelRHIShaderManagerD3D11::ProgramPath(name.c_str()).c_str(), DefaultVertexProgram(),
                    DefaultPixelProgram());
    }
    qelRHIShaderD3D11* a = Find(names[0]);
    qelRHIShaderD3D11* b = Find(names[1]);
    EXPECT_NE(a, b);
    // Both are looked up again once the bucket holds the two of them: a lookup that took the first
    // entry without comparing names would return the wrong shader for one of them.
    EXPECT_EQ(Find(names[0]), a);
    EXPECT_EQ(Find(names[1]), b);
    EXPECT_STREQ(b->GetName(), names[1].c_str());
}

TEST_F(ShaderD3D11Test, TheDescriptionsComeFromTheReflection) {
    const qelRHIShaderD3D11* shader = static_cast<qelRHIShaderD3D11*>(Manager().DefaultShader());
    ASSERT_TRUE(shader->VertexProgram().IsValid());
    const qelD3D11ShaderProgram& vertex = *shader->VertexProgram();
    ASSERT_EQ(vertex.Bindings().Length(), 2u);
    EXPECT_STREQ(vertex.Bindings()[0].name.c_str(), "ViewBlock");
    EXPECT_EQ(vertex.Bindings()[0].slot, 0);
    EXPECT_FALSE(vertex.Bindings()[0].bOwnGlobals);
    EXPECT_STREQ(vertex.Bindings()[1].name.c_str(), "$Globals");
    EXPECT_EQ(vertex.Bindings()[1].slot, 1);
    EXPECT_TRUE(vertex.Bindings()[1].bOwnGlobals);
    EXPECT_EQ(vertex.GlobalsCopy().Length(), 32u);
    EXPECT_NE(vertex.GlobalsBuffer(), nullptr);
    EXPECT_TRUE(vertex.HasOwnGlobals());
    const std::vector<uint8> file = d3d11Standin::WriteProgram(DefaultVertexProgram());
    EXPECT_EQ(vertex.BytecodeLength(), file.size());
    EXPECT_EQ(shader->FragmentProgram()->GlobalsCopy().Length(), 16u);
}

TEST_F(ShaderD3D11Test, SetVec4WritesOnlyKnownVariablesInsideTheCopy) {
    auto* shader = static_cast<qelRHIShaderD3D11*>(Manager().DefaultShader());
    const float color[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    shader->SetVec4("uColor", color);
    shader->SetVec4("uTint", color);
    const float scale[4] = {5.0f, 6.0f, 7.0f, 8.0f};
    shader->SetVec4("uScale", scale);  // a 4-byte variable takes one float
    const float other[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    shader->SetVec4("uNowhere", other);

    float vertex[8] = {};
    std::memcpy(vertex, shader->VertexProgram()->GlobalsCopy().begin(), sizeof(vertex));
    // uScale lies at float 4, bytes 16 to 19, and only its 5 may arrive. If all 16 bytes were
    // copied, 6, 7 and 8 would follow in floats 5 to 7; a write for the unknown uNowhere would
    // show as a 9.
    const float expectedVertex[8] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 0.0f, 0.0f, 0.0f};
    for (int32 i = 0; i < 8; i++) EXPECT_EQ(vertex[i], expectedVertex[i]) << i;
    float pixel[4] = {};
    std::memcpy(pixel, shader->FragmentProgram()->GlobalsCopy().begin(), sizeof(pixel));
    for (int32 i = 0; i < 4; i++) EXPECT_EQ(pixel[i], color[i]) << i;
}

TEST_F(ShaderD3D11Test, ABlockRegisteredAfterABindIsFoundAtTheNextRealBind) {
    const std::string name = FreshName("late/late");
    program_t vertex = DefaultVertexProgram();
    // "late/late" has 9 characters, so substr(9) is the fresh number: late/late7 gives LateBlock7,
    // a block no earlier run of this code has registered. It becomes the third binding, index 2,
    // though its slot is 3.
    vertex.buffers.push_back({"LateBlock" + name.substr(9), 3, 48, {}});
    const std::string block = vertex.buffers.back().name;
    WriteShader(qelRHIShaderManagerD3D11::ProgramPath(name.c_str()).c_str(), vertex, DefaultPixelProgram());
    qelRHIShaderD3D11* shader = Find(name);

    EXPECT_TRUE(shader->Bind());
    // A block that is not registered does not make Bind fail; the binding just stays without a
    // buffer.
    EXPECT_FALSE(shader->VertexProgram()->Bindings()[2].uniformBuffer.IsValid());
    qelSharedPtr<qelRHIUniformBuffer> created =
        State().CreateUniformBuffer(block.c_str(), 48, RBU_DYNAMIC, [](qelArray<qelRHIUniformMember>&) {});

    // Still current: nothing happens.
    size_t mark = Mark();
    // Bind on the current shader succeeds without looking up its blocks, so the new buffer goes
    // unnoticed until another shader has been bound in between.
    EXPECT_TRUE(shader->Bind());
    EXPECT_EQ(d3d11Standin::CallLogText(mark), "");
    EXPECT_FALSE(shader->VertexProgram()->Bindings()[2].uniformBuffer.IsValid());

    Manager().BindDefaultShader();
    mark = Mark();
    EXPECT_TRUE(shader->Bind());
    EXPECT_TRUE(shader->VertexProgram()->Bindings()[2].uniformBuffer == created);
    const std::string log = d3d11Standin::CallLogText(mark);
    EXPECT_NE(log.find("VSSetConstantBuffers(3, 1: [Buffer 48])"), std::string::npos) << log;
    // Its two programs, and no program in the three other stages.
    EXPECT_EQ(d3d11Standin::CountCalls("VSSetShader", mark), 1) << log;
    EXPECT_EQ(d3d11Standin::CountCalls("PSSetShader", mark), 1) << log;
    for (const char* stage : {"GSSetShader(-, 0)", "DSSetShader(-, 0)", "CSSetShader(-, 0)"}) {
        EXPECT_NE(log.find(stage), std::string::npos) << stage << "\n" << log;
    }
    EXPECT_EQ(Manager().CurrentShader(), shader);
}

TEST_F(ShaderD3D11Test, ReloadingReplacesTheDefaultAndKeepsTheOthers) {
    const std::string name = FreshName("progs/kept");
    WriteShader(qelRHIShaderManagerD3D11::ProgramPath(name.c_str()).c_str(), DefaultVertexProgram(),
                DefaultPixelProgram());
    qelRHIShaderD3D11* kept = Find(name);
    // New files under the same name: the reload must read them again.
    program_t wider = DefaultVertexProgram();
    // buffers[1] is the vertex program's $Globals. Growing it from 32 to 48 bytes makes the second
    // read visible in the length of GlobalsCopy.
    wider.buffers[1].size = 48;
    WriteShader(qelRHIShaderManagerD3D11::ProgramPath(name.c_str()).c_str(), wider, DefaultPixelProgram());
    const size_t mark = Mark();
    Manager().ReloadShaders();
    // The reload refills the same object, so a pointer to a named shader stays valid; the default
    // one is made anew and has to be fetched again from the manager.
    EXPECT_EQ(Find(name), kept);
    EXPECT_EQ(kept->m_bLoaded, 1);
    ASSERT_TRUE(kept->VertexProgram().IsValid());
    EXPECT_EQ(kept->VertexProgram()->GlobalsCopy().Length(), 48u);
    EXPECT_NE(Manager().DefaultShader(), nullptr);
    EXPECT_EQ(Manager().CurrentShader(), Manager().DefaultShader());
    // Every shader in the table compiled again, the new default among them.
    EXPECT_GE(d3d11Standin::CountCalls("CreateVertexShader", mark), 2);
    // The new default sits at the front of its bucket.
    const qelResourceNode& head = Manager().BucketHead(qelRHIShaderManagerD3D11::Bucket("_default"));
    // The head is the anchor of the list, so the first shader is reached through m_pNext; m_pOwner
    // leads from the node back to the shader.
    EXPECT_EQ(head.m_pNext->m_pOwner, Manager().DefaultShader());
}

using ShaderD3D11DeathTest = ShaderD3D11Test;

TEST_F(ShaderD3D11DeathTest, AMissingProgramEndsTheProgram) {
    // EXPECT_DEATH runs the lookup in a child process and matches its stderr output, so nothing it
    // does to the table reaches later tests.
    EXPECT_DEATH(Find("nothere/gone"), "qelRHIShaderManagerD3D11::Compile: nothere/gone not found");
    // The vertex program alone is not enough.
    BaseDir().Write("half/d3d11/vertexonly.fxcv", ProgramText(DefaultVertexProgram()));
    EXPECT_DEATH(Find("half/vertexonly"), "qelRHIShaderManagerD3D11::Compile: half/vertexonly not found");
}

TEST_F(ShaderD3D11DeathTest, AProgramTheDeviceCannotReadEndsTheProgram) {
    BaseDir().Write("broken/d3d11/bad.fxcv", "QFXC\x01\x00\x00\x00 not a program");
    BaseDir().Write("broken/d3d11/bad.fxcp", ProgramText(DefaultPixelProgram()));
    EXPECT_DEATH(Find("broken/bad"), "Error - CreateVertexShader - An argument of the call is not valid\\.\nFile: ");
}

TEST_F(ShaderD3D11DeathTest, AVariableOutsideItsBufferIsRefused) {
    program_t pixel = DefaultPixelProgram();
    // 12 + 16 = 28 bytes, past the end of the 16-byte buffer. The vertex program is accepted, so
    // the message names CreatePixelShader.
    pixel.buffers[0].variables.push_back({"uPastTheEnd", 12, 16});
    WriteShader("outside/d3d11/past", DefaultVertexProgram(), pixel);
    EXPECT_DEATH(Find("outside/past"), "Error - CreatePixelShader - An argument of the call is not valid\\.\nFile: ");
}

}  // namespace shaderD3D11Test
