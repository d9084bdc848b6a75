/*
 * Keeps the function names in lists that take a macro X and apply it to each name, so one list can
 * serve for declaring, defining or loading the pointers without the names being typed again. Here
 * the lists are expanded once, to declare the pointers, with each type taken from the GL headers'
 * own prototype. That is why GL_GLEXT_PROTOTYPES is set before the includes: without it glext.h
 * declares pointer types but no functions for decltype to look at. For the same reason, a source
 * file that includes the GL headers earlier must set it first, since their include guards skip the
 * second pass.
 */
#pragma once
// The OpenGL entry points of the back end: one process-wide pointer per
// function, named after it with a "q" in front (qglClear for glClear), null
// until qelRHIContextGL::Init loads it. The OpenGL 1.1 functions come from
// the system's GL library, the rest from the driver. Nothing calls the GL
// library's own symbols, so the program does not link against it.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

// X has to be a macro with one parameter, the plain function name. The list puts nothing between
// its entries, so X must bring its own semicolon or comma. Which list a name stands in matters
// beyond this header: on Windows, wglGetProcAddress does not return the OpenGL 1.1 functions, and
// the GL library does not export the later ones. glTexImage2D therefore belongs here, while
// glTexImage3D, which came with 1.2, is in a driver list. A name should stand in one list, once:
// repeated extern declarations are legal, but definitions expanded from the lists would clash.
// Every line except the last needs its trailing backslash.
#define QEL_GL_OPENGL11_FUNCTIONS(X) \
    X(glBindTexture)                  \
    X(glBlendFunc)                    \
    X(glClear)                        \
    X(glClearColor)                   \
    X(glClearDepth)                   \
    X(glClearStencil)                 \
    X(glColorMask)                    \
    X(glCopyTexImage1D)               \
    X(glCopyTexImage2D)               \
    X(glCopyTexSubImage1D)            \
    X(glCopyTexSubImage2D)            \
    X(glCullFace)                     \
    X(glDeleteTextures)               \
    X(glDepthFunc)                    \
    X(glDepthMask)                    \
    X(glDepthRange)                   \
    X(glDisable)                      \
    X(glDrawArrays)                   \
    X(glDrawBuffer)                   \
    X(glDrawElements)                 \
    X(glEnable)                       \
    X(glFinish)                       \
    X(glFlush)                        \
    X(glFrontFace)                    \
    X(glGenTextures)                  \
    X(glGetBooleanv)                  \
    X(glGetDoublev)                   \
    X(glGetError)                     \
    X(glGetFloatv)                    \
    X(glGetIntegerv)                  \
    X(glGetPointerv)                  \
    X(glGetString)                    \
    X(glGetTexImage)                  \
    X(glGetTexLevelParameterfv)       \
    X(glGetTexLevelParameteriv)       \
    X(glGetTexParameterfv)            \
    X(glGetTexParameteriv)            \
    X(glHint)                         \
    X(glIsEnabled)                    \
    X(glIsTexture)                    \
    X(glLineWidth)                    \
    X(glLogicOp)                      \
    X(glPixelStoref)                  \
    X(glPixelStorei)                  \
    X(glPointSize)                    \
    X(glPolygonMode)                  \
    X(glPolygonOffset)                \
    X(glReadBuffer)                   \
    X(glReadPixels)                   \
    X(glScissor)                      \
    X(glStencilFunc)                  \
    X(glStencilMask)                  \
    X(glStencilOp)                    \
    X(glTexImage1D)                   \
    X(glTexImage2D)                   \
    X(glTexParameterf)                \
    X(glTexParameterfv)               \
    X(glTexParameteri)                \
    X(glTexParameteriv)               \
    X(glTexSubImage1D)                \
    X(glTexSubImage2D)                \
    X(glViewport)

// Sampler objects; OpenGL 3.0 clear-buffer and indexed functions; indexed
// blending; blend colour and equation; ranged drawing; 3D textures.
#define QEL_GL_DRIVER_FUNCTIONS_1(X) \
    X(glGenSamplers)                  \
    X(glDeleteSamplers)               \
    X(glIsSampler)                    \
    X(glBindSampler)                  \
    X(glSamplerParameteri)            \
    X(glSamplerParameteriv)           \
    X(glSamplerParameterf)            \
    X(glSamplerParameterfv)           \
    X(glSamplerParameterIiv)          \
    X(glSamplerParameterIuiv)         \
    X(glGetSamplerParameteriv)        \
    X(glGetSamplerParameterIiv)       \
    X(glGetSamplerParameterfv)        \
    X(glGetSamplerParameterIuiv)      \
    X(glClearBufferiv)                \
    X(glClearBufferuiv)               \
    X(glClearBufferfv)                \
    X(glClearBufferfi)                \
    X(glColorMaski)                   \
    X(glEnablei)                      \
    X(glDisablei)                     \
    X(glIsEnabledi)                   \
    X(glGetBooleani_v)                \
    X(glGetIntegeri_v)                \
    X(glBlendEquationSeparateiARB)    \
    X(glBlendEquationiARB)            \
    X(glBlendFuncSeparateiARB)        \
    X(glBlendFunciARB)                \
    X(glBlendColor)                   \
    X(glBlendEquation)                \
    X(glDrawRangeElements)            \
    X(glTexImage3D)                   \
    X(glTexSubImage3D)                \
    X(glCopyTexSubImage3D)

// Texture units, compressed textures, separate blending, multi-draw, point
// parameters, queries and buffers.
#define QEL_GL_DRIVER_FUNCTIONS_2(X) \
    X(glActiveTexture)                \
    X(glSampleCoverage)               \
    X(glCompressedTexImage3D)         \
    X(glCompressedTexImage2D)         \
    X(glCompressedTexImage1D)         \
    X(glCompressedTexSubImage3D)      \
    X(glCompressedTexSubImage2D)      \
    X(glCompressedTexSubImage1D)      \
    X(glGetCompressedTexImage)        \
    X(glBlendFuncSeparate)            \
    X(glMultiDrawArrays)              \
    X(glMultiDrawElements)            \
    X(glPointParameterf)              \
    X(glPointParameterfv)             \
    X(glPointParameteri)              \
    X(glPointParameteriv)             \
    X(glGenQueries)                   \
    X(glDeleteQueries)                \
    X(glIsQuery)                      \
    X(glBeginQuery)                   \
    X(glEndQuery)                     \
    X(glGetQueryiv)                   \
    X(glGetQueryObjectiv)             \
    X(glGetQueryObjectuiv)            \
    X(glBindBuffer)                   \
    X(glBindBufferBase)               \
    X(glBindBufferRange)              \
    X(glGenBuffers)                   \
    X(glDeleteBuffers)                \
    X(glIsBuffer)                     \
    X(glBufferData)                   \
    X(glBufferSubData)                \
    X(glGetBufferSubData)             \
    X(glMapBuffer)                    \
    X(glUnmapBuffer)                  \
    X(glGetBufferParameteriv)         \
    X(glGetBufferPointerv)            \
    X(glGetUniformIndices)            \
    X(glGetActiveUniformsiv)          \
    X(glGetActiveUniformName)         \
    X(glGetUniformBlockIndex)         \
    X(glGetActiveUniformBlockiv)      \
    X(glGetActiveUniformBlockName)    \
    X(glBlendEquationSeparate)        \
    X(glDrawBuffers)                  \
    X(glStencilOpSeparate)            \
    X(glStencilFuncSeparate)          \
    X(glStencilMaskSeparate)

// Shaders, programs and uniforms.
#define QEL_GL_DRIVER_FUNCTIONS_3(X) \
    X(glAttachShader)                 \
    X(glBindAttribLocation)           \
    X(glCompileShader)                \
    X(glCreateProgram)                \
    X(glCreateShader)                 \
    X(glDeleteProgram)                \
    X(glDeleteShader)                 \
    X(glDetachShader)                 \
    X(glGetActiveAttrib)              \
    X(glGetActiveUniform)             \
    X(glGetAttachedShaders)           \
    X(glGetAttribLocation)            \
    X(glGetProgramiv)                 \
    X(glGetProgramInfoLog)            \
    X(glGetShaderiv)                  \
    X(glGetShaderInfoLog)             \
    X(glGetShaderSource)              \
    X(glGetUniformLocation)           \
    X(glGetUniformfv)                 \
    X(glGetUniformiv)                 \
    X(glIsProgram)                    \
    X(glIsShader)                     \
    X(glLinkProgram)                  \
    X(glShaderSource)                 \
    X(glUseProgram)                   \
    X(glValidateProgram)              \
    X(glUniform1f)                    \
    X(glUniform2f)                    \
    X(glUniform3f)                    \
    X(glUniform4f)                    \
    X(glUniform1fv)                   \
    X(glUniform2fv)                   \
    X(glUniform3fv)                   \
    X(glUniform4fv)                   \
    X(glUniform1i)                    \
    X(glUniform2i)                    \
    X(glUniform3i)                    \
    X(glUniform4i)                    \
    X(glUniform1iv)                   \
    X(glUniform2iv)                   \
    X(glUniform3iv)                   \
    X(glUniform4iv)                   \
    X(glUniform1ui)                   \
    X(glUniform2ui)                   \
    X(glUniform3ui)                   \
    X(glUniform4ui)                   \
    X(glUniform1uiv)                  \
    X(glUniform2uiv)                  \
    X(glUniform3uiv)                  \
    X(glUniform4uiv)                  \
    X(glUniformMatrix2fv)             \
    X(glUniformMatrix3fv)             \
    X(glUniformMatrix4fv)             \
    X(glUniformMatrix2x3fv)           \
    X(glUniformMatrix3x2fv)           \
    X(glUniformMatrix2x4fv)           \
    X(glUniformMatrix4x2fv)           \
    X(glUniformMatrix3x4fv)           \
    X(glUniformMatrix4x3fv)           \
    X(glUniformBlockBinding)

// Generic vertex attributes.
#define QEL_GL_DRIVER_FUNCTIONS_4(X) \
    X(glDisableVertexAttribArray)     \
    X(glEnableVertexAttribArray)      \
    X(glGetVertexAttribdv)            \
    X(glGetVertexAttribfv)            \
    X(glGetVertexAttribiv)            \
    X(glGetVertexAttribPointerv)      \
    X(glVertexAttrib1d)               \
    X(glVertexAttrib1dv)              \
    X(glVertexAttrib1f)               \
    X(glVertexAttrib1fv)              \
    X(glVertexAttrib1s)               \
    X(glVertexAttrib1sv)              \
    X(glVertexAttrib2d)               \
    X(glVertexAttrib2dv)              \
    X(glVertexAttrib2f)               \
    X(glVertexAttrib2fv)              \
    X(glVertexAttrib2s)               \
    X(glVertexAttrib2sv)              \
    X(glVertexAttrib3d)               \
    X(glVertexAttrib3dv)              \
    X(glVertexAttrib3f)               \
    X(glVertexAttrib3fv)              \
    X(glVertexAttrib3s)               \
    X(glVertexAttrib3sv)              \
    X(glVertexAttrib4Nbv)             \
    X(glVertexAttrib4Niv)             \
    X(glVertexAttrib4Nsv)             \
    X(glVertexAttrib4Nub)             \
    X(glVertexAttrib4Nubv)            \
    X(glVertexAttrib4Nuiv)            \
    X(glVertexAttrib4Nusv)            \
    X(glVertexAttrib4bv)              \
    X(glVertexAttrib4d)               \
    X(glVertexAttrib4dv)              \
    X(glVertexAttrib4f)               \
    X(glVertexAttrib4fv)              \
    X(glVertexAttrib4iv)              \
    X(glVertexAttrib4s)               \
    X(glVertexAttrib4sv)              \
    X(glVertexAttrib4ubv)             \
    X(glVertexAttrib4uiv)             \
    X(glVertexAttrib4usv)             \
    X(glVertexAttribPointer)          \
    X(glVertexAttribI1i)              \
    X(glVertexAttribI2i)              \
    X(glVertexAttribI3i)              \
    X(glVertexAttribI4i)              \
    X(glVertexAttribI1ui)             \
    X(glVertexAttribI2ui)             \
    X(glVertexAttribI3ui)             \
    X(glVertexAttribI4ui)             \
    X(glVertexAttribI1iv)             \
    X(glVertexAttribI2iv)             \
    X(glVertexAttribI3iv)             \
    X(glVertexAttribI4iv)             \
    X(glVertexAttribI1uiv)            \
    X(glVertexAttribI2uiv)            \
    X(glVertexAttribI3uiv)            \
    X(glVertexAttribI4uiv)            \
    X(glVertexAttribI4bv)             \
    X(glVertexAttribI4sv)             \
    X(glVertexAttribI4ubv)            \
    X(glVertexAttribI4usv)            \
    X(glVertexAttribIPointer)         \
    X(glGetVertexAttribIiv)           \
    X(glGetVertexAttribIuiv)

// Renderbuffers and framebuffers, mapped ranges, instancing, indexed strings,
// vertex arrays, buffer copies, texture buffers, multisample textures, timer
// queries and sync objects.
#define QEL_GL_DRIVER_FUNCTIONS_5(X)     \
    X(glIsRenderbuffer)                   \
    X(glBindRenderbuffer)                 \
    X(glDeleteRenderbuffers)              \
    X(glGenRenderbuffers)                 \
    X(glRenderbufferStorage)              \
    X(glGetRenderbufferParameteriv)       \
    X(glIsFramebuffer)                    \
    X(glBindFramebuffer)                  \
    X(glDeleteFramebuffers)               \
    X(glGenFramebuffers)                  \
    X(glCheckFramebufferStatus)           \
    X(glFramebufferTexture1D)             \
    X(glFramebufferTexture2D)             \
    X(glFramebufferTexture3D)             \
    X(glFramebufferTextureLayer)          \
    X(glFramebufferRenderbuffer)          \
    X(glGetFramebufferAttachmentParameteriv) \
    X(glGenerateMipmap)                   \
    X(glBlitFramebuffer)                  \
    X(glRenderbufferStorageMultisample)   \
    X(glMapBufferRange)                   \
    X(glFlushMappedBufferRange)           \
    X(glVertexAttribDivisor)              \
    X(glDrawArraysInstanced)              \
    X(glDrawElementsInstanced)            \
    X(glGetStringi)                       \
    X(glBindVertexArray)                  \
    X(glDeleteVertexArrays)               \
    X(glGenVertexArrays)                  \
    X(glIsVertexArray)                    \
    X(glCopyBufferSubData)                \
    X(glTexBuffer)                        \
    X(glTexImage2DMultisample)            \
    X(glTexImage3DMultisample)            \
    X(glGetMultisamplefv)                 \
    X(glSampleMaski)                      \
    X(glQueryCounter)                     \
    X(glGetQueryObjectui64v)              \
    X(glFenceSync)                        \
    X(glIsSync)                           \
    X(glDeleteSync)                       \
    X(glClientWaitSync)                   \
    X(glWaitSync)                         \
    X(glGetInteger64v)                    \
    X(glGetSynciv)

// Hands X on to the five groups, so one expansion covers every driver function. X travels as a
// bare name, because a function-like macro is not expanded until a parenthesis follows it: with a
// macro M, this gives QEL_GL_DRIVER_FUNCTIONS_1(M), which gives M(glGenSamplers)
// M(glDeleteSamplers) and so on. A new group has to be added here, or its functions get no
// pointer. The OpenGL 1.1 list is left out on purpose of the name, so code that treats the two
// sources differently can expand them separately.
#define QEL_GL_DRIVER_FUNCTIONS(X) \
    QEL_GL_DRIVER_FUNCTIONS_1(X)    \
    QEL_GL_DRIVER_FUNCTIONS_2(X)    \
    QEL_GL_DRIVER_FUNCTIONS_3(X)    \
    QEL_GL_DRIVER_FUNCTIONS_4(X)    \
    QEL_GL_DRIVER_FUNCTIONS_5(X)

// For glClear this yields "extern decltype(&::glClear) qglClear;", a pointer with the exact
// parameters, return type and calling convention of the header's prototype. The operand of
// decltype is not evaluated, so taking the address there creates no reference to the library's
// symbol. The leading :: picks the global function even if the expansion stands inside a
// namespace. Being extern without an initializer, the line only declares; each pointer needs one
// definition of the same type in a single source file.
#define QEL_GL_DECLARE_POINTER(name) extern decltype(&::name) q##name;
// Both lists must be defined above this point, as they are expanded here. A misspelt name, or one
// that the installed glext.h does not know, stops the compilation at this step, because decltype
// finds no such function. Only the helper macro is undefined afterwards; the lists remain, so a
// source file that includes this header can expand them again with a macro of its own.
QEL_GL_OPENGL11_FUNCTIONS(QEL_GL_DECLARE_POINTER)
QEL_GL_DRIVER_FUNCTIONS(QEL_GL_DECLARE_POINTER)
#undef QEL_GL_DECLARE_POINTER

// The render targets' depth-buffer format: GL_DEPTH24_STENCIL8, or
// GL_DEPTH_COMPONENT on drivers older than OpenGL 3.
extern GLenum g_glDepthBufferFormat;
