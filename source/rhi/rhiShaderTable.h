#pragma once
// What every back end's shader manager shares: its shaders by name in 2048
// buckets, found or made on first use, and the default shader "_default"
// that stands in for the others.

#include <cassert>

#include "framework/kstring.h"
#include "rhi/rhiNamedResource.h"
#include "rhi/rhiShaderManager.h"

template <typename TShader>
class qelRHIShaderTable : public qelRHIShaderManager {
public:
    static constexpr int32 BUCKETS = 2048;
    static constexpr const char* DEFAULT_SHADER_NAME = "_default";
    static constexpr const char* DEFAULT_SHADER_FILE = "progs/default";

    void Shutdown() override {
        TShader* shader = m_pDefaultShader;
        m_pDefaultShader = nullptr;
        delete shader;
    }

    qelRHIShader* FindShader(const char* name) override {
        qelResourceNode& bucket = m_table[Bucket(name)];
        if (qelNamedResource* found = qelResourceList::Find(bucket, name)) return static_cast<TShader*>(found);
        auto* shader = new TShader(bucket, name);
        CompileNew(name, *shader);
        return shader;
    }

    bool BindDefaultShader() override {
        assert(m_pDefaultShader);
        if (!m_pDefaultShader) return false;
        DisableVertexAttribs();
        return m_pDefaultShader->Bind();
    }

    qelRHIShader* DefaultShader() override { return m_pDefaultShader; }

    static uint32 Bucket(const char* name) { return qelStr::Hash(name) & (BUCKETS - 1); }
    const qelResourceNode& BucketHead(uint32 bucket) const { return m_table[bucket & (BUCKETS - 1)]; }

protected:
    // Gives a shader asked for the first time its programs.
    virtual void CompileNew(const char* name, TShader& shader) = 0;
    virtual void DisableVertexAttribs() = 0;

    qelResourceNode m_table[BUCKETS];
    TShader* m_pDefaultShader = nullptr;
};
