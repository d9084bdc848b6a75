#pragma once
// Shader programs by name. A shader is created and compiled the first time its
// name is asked for; the default shader stands in for programs whose source
// is missing.

class qelRHIShader;

class qelRHIShaderManager {
public:
    virtual ~qelRHIShaderManager() = default;

    // Checks the shading-language version and loads the default shader.
    virtual void Init() = 0;
    // Releases the default shader.
    virtual void Shutdown() = 0;
    virtual qelRHIShader* FindShader(const char* name) = 0;
    // Turns off every vertex attribute and binds the default shader.
    virtual bool BindDefaultShader() = 0;
    // Recompiles every shader.
    virtual void ReloadShaders() {}
    // The program that stands in for shaders without a source; null before Init.
    virtual qelRHIShader* DefaultShader() { return nullptr; }
    // The program in use, or null.
    virtual qelRHIShader* ActiveShader() const { return nullptr; }
};
