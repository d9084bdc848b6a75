#pragma once
// A system object that plays an OpenGL driver for qelRHIContextGL::Init:
// every entry point exists (as a function that must never be called) unless
// the test lists it as missing; the identity strings, integer and float
// queries answer what the test set. Integer queries the test did not set are
// rejected: the value passed in stays as it was.

#include <map>
#include <set>
#include <string>

#include "rhi/opengl/glFunctions.h"
#include "support/glContext.h"

struct FakeGLDriver {
    static inline const char* vendor = "Fake Vendor";
    static inline const char* renderer = "Fake Renderer";
    static inline const char* version = "4.5 Fake";
    static inline const char* extensions = nullptr;
    static inline std::map<GLenum, GLint> integers;
    static inline GLfloat maxAnisotropy = 0.0f;
    static inline std::set<std::string> missing;
    static inline bool libraryMissing = false;

    static void Reset() {
        vendor = "Fake Vendor";
        renderer = "Fake Renderer";
        version = "4.5 Fake";
        extensions = nullptr;
        integers.clear();
        maxAnisotropy = 0.0f;
        missing.clear();
        libraryMissing = false;
    }

    static const GLubyte* GetString(GLenum name) {
        const char* text = nullptr;
        if (name == GL_VENDOR) text = vendor;
        if (name == GL_RENDERER) text = renderer;
        if (name == GL_VERSION) text = version;
        if (name == GL_EXTENSIONS) text = extensions;
        return reinterpret_cast<const GLubyte*>(text);
    }
    static void GetIntegerv(GLenum name, GLint* value) {
        auto found = integers.find(name);
        if (found != integers.end()) *value = found->second;
    }
    static void GetFloatv(GLenum name, GLfloat* value) {
        if (name == GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) *value = maxAnisotropy;
    }
    static void NeverCalled() {}

    static void* Lookup(const char* name) {
        if (missing.count(name)) return nullptr;
        const std::string entry(name);
        if (entry == "glGetString") return reinterpret_cast<void*>(&GetString);
        if (entry == "glGetIntegerv") return reinterpret_cast<void*>(&GetIntegerv);
        if (entry == "glGetFloatv") return reinterpret_cast<void*>(&GetFloatv);
        return reinterpret_cast<void*>(&NeverCalled);
    }
};

class FakeGLSystem : public GLTestSystem {
public:
    void* GetProcAddress(const char* name) override { return FakeGLDriver::Lookup(name); }
    void* LoadObject(const char* file) override {
        loadedLibrary = file;
        return FakeGLDriver::libraryMissing ? nullptr : this;
    }
    void* LoadFunction(void* library, const char* name) override {
        return library == this ? FakeGLDriver::Lookup(name) : nullptr;
    }
    void UnloadObject(void* library) override { unloaded = library == this; }

    std::string loadedLibrary;
    bool unloaded = false;
};
