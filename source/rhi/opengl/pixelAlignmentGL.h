#pragma once
// Row alignment 1 for the pixel transfers of one scope: the engine's images
// are tightly packed whatever their width, while the driver's default pads
// every row to 4 bytes. The previous setting comes back at the scope's end.

#include "rhi/opengl/glFunctions.h"

class qelPixelAlignmentScope {
public:
    // GL_PACK_ALIGNMENT for reads from the driver, GL_UNPACK_ALIGNMENT for uploads.
    explicit qelPixelAlignmentScope(GLenum parameter) : m_parameter(parameter) {
        qglGetIntegerv(parameter, &m_saved);
        qglPixelStorei(parameter, 1);
    }
    ~qelPixelAlignmentScope() { qglPixelStorei(m_parameter, m_saved); }
    qelPixelAlignmentScope(const qelPixelAlignmentScope&) = delete;
    qelPixelAlignmentScope& operator=(const qelPixelAlignmentScope&) = delete;

private:
    GLenum m_parameter;
    GLint m_saved = 4;
};
