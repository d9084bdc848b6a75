#pragma once
// Where the rows of a module's sections were written. A section holds the
// text of one file, except where a file is pasted inside an open bracket:
// the compiler reads each section by itself, so the pasted lines stay in the
// includer's section and push its later lines down. The map takes a row of
// a section back to the file and the line it stands on there. Sections of
// one name never share a row, so a section name and a row name one place.

#include "core/memHeap.h"
#include "framework/array.h"
#include "framework/kstring.h"

class qelScriptLineMap : public qelHeapObject {
public:
    // The rows of the section from `row` on come from the file, from `line` on.
    void Add(const char* section, int32 row, const char* file, int32 line);
    // The section uses no row from `row` on.
    void Close(const char* section, int32 row);
    // The first row a new section of that name may take.
    int32 FirstFreeRow(const char* section, int32 wanted) const;
    // The file of a row of a section, with its line there; the section and
    // the row themselves where the map knows nothing of them.
    const char* Place(const char* section, int32 row, int32& line) const;

private:
    struct span_t {
        qelStr section;
        int32 row = 0;
        qelStr file;
        int32 line = 0;
    };
    qelArray<span_t> m_spans;
    // Per section name, the end of its rows so far (`file` unused).
    qelArray<span_t> m_ends;
};
