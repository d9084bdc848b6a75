#include "script/scriptLineMap.h"

void qelScriptLineMap::Add(const char* section, int32 row, const char* file, int32 line) {
    span_t* span = m_spans.PushNew();
    span->section = section;
    span->row = row;
    span->file = file;
    span->line = line;
}

void qelScriptLineMap::Close(const char* section, int32 row) {
    for (span_t& end : m_ends) {
        if (end.section != section) continue;
        if (row > end.row) end.row = row;
        return;
    }
    span_t* end = m_ends.PushNew();
    end->section = section;
    end->row = row;
}

int32 qelScriptLineMap::FirstFreeRow(const char* section, int32 wanted) const {
    for (const span_t& end : m_ends) {
        if (end.section == section && end.row > wanted) return end.row;
    }
    return wanted;
}

// Spans of one section name are added in the order of their rows; the last
// one that starts at or before the row holds it.
const char* qelScriptLineMap::Place(const char* section, int32 row, int32& line) const {
    line = row;
    const char* file = section;
    for (const span_t& span : m_spans) {
        if (span.section != section || span.row > row) continue;
        file = span.file.c_str();
        line = span.line + (row - span.row);
    }
    return file;
}
