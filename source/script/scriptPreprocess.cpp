// Script files pass through the parser (the C preprocessor first), then
// through the manager's own directives: "#include" and "#define" where the
// preprocessor left them, "$script N" opening map script N and "$restart;"
// queueing the current map script again. Each file's text goes to the
// module as sections named by the file's package path and placed at its own
// lines, so that every compiler message and exception report names the file
// and the line a modder sees in it.

#include <cstring>

#include "core/lexer.h"
#include "core/parser.h"
#include "script/scriptManagerLocal.h"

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

}  // namespace

void qelScriptManagerLocal::ProcessScript(const char* fileName, asIScriptModule* module) {
    qelLexer* lexer = g_parser.Open(fileName, nullptr, true);
    if (!lexer) return;
    lexer->SetFlags(LEXFL_UNKNOWN_SYMBOLS | LEXFL_WHITESPACE | LEXFL_QUOTE_CHAR | LEXFL_NEWLINES);
    m_includeChain.Push(ListName(fileName));

    // The text grows token by token: room for all of it up front.
    scriptSectionText_t section;
    section.fileName = fileName;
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
    section.text += text;
    m_scriptText += text;
    for (const char* c = text; *c; c++) {
        if (*c == '\n') section.line++;
    }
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
    if (!section.hasContent) return;
    module->AddScriptSection(section.fileName.c_str(), section.text.c_str(), section.text.Length(),
                             section.firstLine - 1);
}

// `#line N "file"`: the preprocessor's output goes on at line N of the file.
// Lines it skipped in the same file come back as empty lines of the section
// (they are not script text); another file begins a section of its own when
// no bracket is open, as the compiler reads each section by itself.
void qelScriptManagerLocal::FollowLineMarker(qelLexer* lexer, scriptSectionText_t& section,
                                             asIScriptModule* module) {
    const int32 line = lexer->GetNumber();
    lexer->ExpectString();
    const qelStr fileName(lexer->GetStringText());
    lexer->SkipLine();
    if (fileName == section.fileName) {
        for (; section.line < line; section.line++) section.text += "\n";
        return;
    }
    if (section.depth > 0 || section.quote != 0) return;
    AddSection(section, module);
    section.text.Clear();
    section.fileName = fileName;
    section.firstLine = line;
    section.line = line;
    section.hasContent = false;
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
        const qelStr fileName(lexer->GetStringText());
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
