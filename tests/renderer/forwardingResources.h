/*
 * Passes the registry calls it overrides straight to the object given at construction and returns
 * that object's answer unchanged. A subclass replaces only the calls it cares about; the rest keep
 * their real effect, and the replaced ones can still reach the real registry through the protected
 * pointer.
 */
#pragma once
// A render-resources registry that hands every call to another one: tests
// derive from it to watch or replace the few calls they care about.

#include "renderer/renderResources.h"

class ForwardingResources : public qelRenderResources {
public:
    // The pointer is kept but not owned: nothing here deletes it, so the real registry has to
    // outlive this object. It must not be null, because the overrides dereference it without a
    // check.
    explicit ForwardingResources(qelRenderResources* real) : m_real(real) {}

    void Init() override { m_real->Init(); }
    void Clear() override { m_real->Clear(); }
    void Shutdown() override { m_real->Shutdown(); }
    void Restart() override { m_real->Restart(); }
    qelTexture* LoadTextureFromFile(const char* name, uint32 wrap, uint32 filter) override {
        return m_real->LoadTextureFromFile(name, wrap, filter);
    }
    qelTexture* CreateTexture(const qelImage& image, const char* name, uint32 wrap, uint32 filter) override {
        return m_real->CreateTexture(image, name, wrap, filter);
    }
    qelTexture* CreateEmptyTexture(const char* name, int32 width, int32 height, rhiDataFormat_t dataFormat,
                                   rhiPixelFormat_t pixelFormat, uint32 wrap, uint32 filter) override {
        return m_real->CreateEmptyTexture(name, width, height, dataFormat, pixelFormat, wrap, filter);
    }
    qelStaticMesh* LoadStaticMesh(const char* name, rhiBufferUsage_t usage, bool fromDisk) override {
        return m_real->LoadStaticMesh(name, usage, fromDisk);
    }
    qelSkinnedMesh* LoadSkinnedMesh(const char* name, bool fromDisk) override {
        return m_real->LoadSkinnedMesh(name, fromDisk);
    }
    int32 NumResources() const override { return m_real->NumResources(); }

protected:
    qelRenderResources* m_real;
};
