// Script files pass through the parser (the C preprocessor first), then
// through the manager's own directives: "#include" and "#define" where the
// preprocessor left them, "$script N" opening map script N and "$restart;"
// queueing the current map script again. Each file's text goes to the
// module as sections named by the file's package path and placed at its own
// lines, so that every compiler message and exception report names the file
// and the line a modder sees in it, wherever the include stands.

#include <cstring>
#include <utility>

#include "core/lexer.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "script/scriptLineMap.h"
#include "script/scriptManagerLocal.h"
#include "system/system.h"

using namespace AngelScript;

namespace {

// The name a file is known by in the included-file list: cut at its first
// '.', without its folders.
qelStr ListName(const char* fileName) {
    qelStr name(fileName);
    name.StripExtension();
    name.StripPath();
    return name;
}

bool Contains(const qelArray<qelStr>& list, const qelStr& name) {
    for (uint32 i = 0; i < list.Length(); i++) {
        if (list[i] == name) return true;
    }
    return false;
}

// The user data of a module that holds its line map.
constexpr AngelScript::asPWORD LINE_MAP_USER_DATA = 0x51454c4d;

// The preprocessor's markers stand on lines of their own, and it refuses one
// written at a line start; a marker typed after code is the modder's text.
// Its lines never go past this (a file of so many lines passes the
// preprocessor's output limit).
constexpr int32 MAX_MARKED_LINE = 1 << 24;

// In one step: a newline at a time would copy the text once per line.
void AppendNewlines(qelStr& text, int32 count) {
    static const char NEWLINES[] = "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";
    constexpr int32 CHUNK = static_cast<int32>(sizeof(NEWLINES) - 1);
    text.Reserve(text.Length() + count + 1, true);
    for (; count > 0; count -= CHUNK) text.Append(NEWLINES, count < CHUNK ? count : CHUNK);
}

}  // namespace

qelScriptLineMap* qelScriptManagerLocal::LineMapOf(asIScriptModule* module) {
    auto* map = static_cast<qelScriptLineMap*>(module->GetUserData(LINE_MAP_USER_DATA));
    if (map) return map;
    map = new (g_tagScript) qelScriptLineMap;
    module->SetUserData(map, LINE_MAP_USER_DATA);
    module->GetEngine()->SetModuleUserDataCleanupCallback(FreeLineMap, LINE_MAP_USER_DATA);
    return map;
}

void qelScriptManagerLocal::FreeLineMap(asIScriptModule* module) {
    delete static_cast<qelScriptLineMap*>(module->GetUserData(LINE_MAP_USER_DATA));
    module->SetUserData(nullptr, LINE_MAP_USER_DATA);
}

const char* qelScriptManagerLocal::SourcePlace(const asIScriptModule* module, const char* section, int32 row,
                                               int32& line) {
    line = row;
    if (!section) return nullptr;
    const auto* map = module ? static_cast<const qelScriptLineMap*>(module->GetUserData(LINE_MAP_USER_DATA)) : nullptr;
    return map ? map->Place(section, row, line) : section;
}

int32 qelScriptManagerLocal::BuildModule(asIScriptModule* module) {
    asIScriptModule* outer = std::exchange(m_pBuildingModule, module);
    const int32 result = module->Build();
    m_pBuildingModule = outer;
    return result;
}

void qelScriptManagerLocal::ProcessScript(const char* fileName, asIScriptModule* module) {
    qelLexer* lexer = g_parser.Open(fileName, nullptr, true);
    if (!lexer) return;
    lexer->SetFlags(LEXFL_UNKNOWN_SYMBOLS | LEXFL_WHITESPACE | LEXFL_QUOTE_CHAR | LEXFL_NEWLINES);
    m_includeChain.Push(ListName(fileName));

    // The text grows token by token: room for all of it up front.
    scriptSectionText_t section;
    section.lineMap = LineMapOf(module);
    StartSection(section, fileName, 1);
    scriptMarkedFile_t* outermost = section.markedFiles.PushNew();
    outermost->written = fileName;
    outermost->path = fileName;
    section.text.Reserve(lexer->Length() + 1, false);
    m_scriptText.Reserve(m_scriptText.Length() + lexer->Length() + 1, true);
    for (;;) {
        lexer->ReadToken();
        if (lexer->IsEndToken()) break;
        const int32 type = lexer->GetTokenType();
        if (type == TK_POUND) {
            ProcessPoundDirective(lexer, section, module);
        } else if (type == TK_DOLLAR) {
            ProcessDollarDirective(lexer, section);
        } else {
            AppendText(section, lexer->GetToken());
            if (type >= TK_NUMBER && type <= TK_LESS_EQUAL) section.hasContent = true;
            CountBrackets(section, type, lexer->GetToken());
        }
    }
    AddSection(section, module);
    m_includeChain.Remove(m_includeChain.Length() - 1);
    g_parser.Close();
}

void qelScriptManagerLocal::ResetPreprocessing() {
    m_scriptText.Clear();
    m_includedFiles.Clear();
    m_mapScriptNumber = 0;
}

void qelScriptManagerLocal::AppendText(scriptSectionText_t& section, const char* text) {
    if (!*text) return;
    section.text += text;
    m_scriptText += text;
    for (const char* c = text; *c; c++) {
        if (*c != '\n') continue;
        section.line++;
        section.row++;
    }
    section.atLineStart = text[std::strlen(text) - 1] == '\n';
}

// Brackets inside string literals (their quotes come back as tokens of
// their own) do not count.
void qelScriptManagerLocal::CountBrackets(scriptSectionText_t& section, int32 tokenType, const char* token) {
    const bool escaped = section.escaped;
    section.escaped = !escaped && token[0] == '\\' && token[1] == '\0';
    if (tokenType == TK_QUOTE) {
        if (section.quote == 0) {
            section.quote = token[0];
        } else if (section.quote == token[0] && !escaped) {
            section.quote = 0;
        }
        return;
    }
    if (section.quote != 0) return;
    if (tokenType == TK_LBRACE || tokenType == TK_LPAREN || tokenType == TK_LBRACKET) section.depth++;
    if ((tokenType == TK_RBRACE || tokenType == TK_RPAREN || tokenType == TK_RBRACKET) && section.depth > 0) {
        section.depth--;
    }
}

void qelScriptManagerLocal::AddSection(const scriptSectionText_t& section, asIScriptModule* module) {
    section.lineMap->Close(section.name.c_str(), section.row + 1);
    if (!section.hasContent) return;
    module->AddScriptSection(section.name.c_str(), section.text.c_str(), section.text.Length(),
                             section.firstRow - 1);
}

// A section begins at the file's line unless a section of the same name
// holds that row already (after lines pasted inside a bracket).
void qelScriptManagerLocal::StartSection(scriptSectionText_t& section, const char* fileName, int32 line) {
    section.text.Clear();
    section.name = fileName;
    section.fileName = fileName;
    section.line = line;
    section.firstRow = section.lineMap->FirstFreeRow(fileName, line);
    section.row = section.firstRow;
    section.hasContent = false;
    section.lineMap->Add(fileName, section.row, fileName, line);
}

// `#line N "file"`: the preprocessor's output goes on at line N of the file.
// Lines it skipped in the same file come back as empty lines of the section
// (they are not script text). Another file begins a section of its own when
// no bracket is open, as the compiler reads each section by itself; inside
// one its text goes on in the section, and the line map records the move.
// A marker typed after code moves nothing: only the preprocessor's own
// markers say where a line comes from.
void qelScriptManagerLocal::FollowLineMarker(qelLexer* lexer, scriptSectionText_t& section,
                                             asIScriptModule* module) {
    if (!section.atLineStart) {
        g_pSystem->Warning("%s (%d) : a #line after code is ignored\n", section.fileName.c_str(), section.line);
        lexer->SkipLine();
        AppendText(section, "\n");
        return;
    }
    const int32 line = lexer->GetNumber();
    lexer->ExpectString();
    const qelStr written(lexer->GetStringText());
    lexer->SkipLine();
    section.atLineStart = true;
    if (line < 1 || line > MAX_MARKED_LINE) return;
    const qelStr fileName = MarkedFile(section, line, written);
    if (fileName == section.fileName && line >= section.line) {
        AppendNewlines(section.text, line - section.line);
        section.row += line - section.line;
        section.line = line;
        return;
    }
    if (section.depth > 0 || section.quote != 0) {
        section.fileName = fileName;
        section.line = line;
        section.lineMap->Add(section.name.c_str(), section.row, fileName.c_str(), line);
        return;
    }
    AddSection(section, module);
    StartSection(section, fileName.c_str(), line);
}

// As the preprocessor looks for an include: beside the including file
// first, then from the package root.
qelStr qelScriptManagerLocal::IncludedName(const qelStr& includer, const char* written) {
    const char* slash = std::strrchr(includer.c_str(), '/');
    if (!slash || written[0] == '/') return written;
    qelStr beside(includer.c_str(), static_cast<int32>(slash + 1 - includer.c_str()));
    beside += written;
    return g_pPakFile->FileExists(beside.c_str()) ? beside : qelStr(written);
}

// The preprocessor's markers give a file by the name its include wrote,
// which for a file beside its includer is not its package path. A marker
// at line 1 of a name other than the current file's enters an include; a
// later line of a file open further out returns to it.
qelStr qelScriptManagerLocal::MarkedFile(scriptSectionText_t& section, int32 line, const qelStr& written) {
    qelArray<scriptMarkedFile_t>& files = section.markedFiles;
    if (files.Last().written == written) return files.Last().path;
    for (uint32 i = files.Length() - 1; line > 1 && i-- > 0;) {
        if (files[i].written != written) continue;
        files.Resize(i + 1);
        return files[i].path;
    }
    const qelStr includer = files.Last().path;
    scriptMarkedFile_t* entered = files.PushNew();
    entered->written = written;
    entered->path = IncludedName(includer, written.c_str());
    return entered->path;
}

void qelScriptManagerLocal::ProcessPoundDirective(qelLexer* lexer, scriptSectionText_t& section,
                                                  asIScriptModule* module) {
    lexer->Find();
    const char* directive = lexer->GetToken();
    if (std::strcmp(directive, "line") == 0) {
        FollowLineMarker(lexer, section, module);
        return;
    }
    if (std::strcmp(directive, "include") == 0) {
        lexer->ExpectString();
        const qelStr fileName = IncludedName(section.fileName, lexer->GetStringText());
        const qelStr listName = ListName(fileName.c_str());
        if (Contains(m_includedFiles, listName)) return;
        // A file that includes itself, directly or through others, would be
        // read again and again until the parser runs out of lexers.
        if (Contains(m_includeChain, listName)) {
            g_parser.Error("qelScriptManagerLocal::ProcessScript: %s includes itself\n", fileName.c_str());
        }
        ProcessScript(fileName.c_str(), module);
        m_includedFiles.Push(listName);
        return;
    }
    if (std::strcmp(directive, "define") == 0) {
        lexer->ParseAndAddDefineMacro();
        return;
    }
    g_parser.Error("qelScriptManagerLocal::ProcessScript: unknown directive: %s\n", directive);
}

void qelScriptManagerLocal::ProcessDollarDirective(qelLexer* lexer, scriptSectionText_t& section) {
    lexer->Find();
    const char* directive = lexer->GetToken();
    if (std::strcmp(directive, "script") == 0) {
        m_mapScriptNumber = lexer->GetNumber();
        AppendText(section, qelStr::Format("void mapscript_%i_root(qActor @instigator)", m_mapScriptNumber));
        return;
    }
    if (std::strcmp(directive, "restart") == 0) {
        lexer->ExpectTokenType(TK_SEMICOLON);
        AppendText(section, "Game.CallDelayedMapScript(");
        AppendText(section, qelStr::Format("\"mapscript_%i_root\", instigator, 0);", m_mapScriptNumber));
        return;
    }
    g_parser.Error("qelScriptManagerLocal::ProcessScript: unknown script directive: %s\n", directive);
}
