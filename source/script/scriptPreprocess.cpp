// Script files pass through the parser (the C preprocessor first), then
// through the manager's own directives: "#include" and "#define" where the
// preprocessor left them, "$script N" opening map script N and "$restart;"
// queueing the current map script again.

#include <cstring>

#include "core/lexer.h"
#include "core/parser.h"
#include "script/scriptManagerLocal.h"

using namespace AngelScript;

namespace {

// The name a file is known by in the included-file list and as a script
// section: cut at its first '.', without its folders.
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
    qelLexer* lexer = g_parser.Open(fileName);
    if (!lexer) return;
    lexer->SetFlags(LEXFL_UNKNOWN_SYMBOLS | LEXFL_WHITESPACE | LEXFL_QUOTE_CHAR | LEXFL_NEWLINES);
    const qelStr sectionName = ListName(fileName);
    m_includeChain.Push(sectionName);

    // The text grows token by token: room for all of it up front.
    qelStr section;
    section.Reserve(lexer->Length() + 1, false);
    m_scriptText.Reserve(m_scriptText.Length() + lexer->Length() + 1, true);
    bool hasContent = false;
    for (;;) {
        lexer->ReadToken();
        if (lexer->IsEndToken()) break;
        const int32 type = lexer->GetTokenType();
        if (type == TK_POUND) {
            ProcessPoundDirective(lexer, module);
        } else if (type == TK_DOLLAR) {
            ProcessDollarDirective(lexer, section);
        } else {
            AppendText(section, lexer->GetToken());
            if (type >= TK_NUMBER && type <= TK_LESS_EQUAL) hasContent = true;
        }
    }
    if (hasContent) module->AddScriptSection(sectionName.c_str(), section.c_str(), section.Length(), 0);
    m_includeChain.Remove(m_includeChain.Length() - 1);
    g_parser.Close();
}

void qelScriptManagerLocal::ResetPreprocessing() {
    m_scriptText.Clear();
    m_includedFiles.Clear();
    m_mapScriptNumber = 0;
}

void qelScriptManagerLocal::AppendText(qelStr& section, const char* text) {
    section += text;
    m_scriptText += text;
}

void qelScriptManagerLocal::ProcessPoundDirective(qelLexer* lexer, asIScriptModule* module) {
    lexer->Find();
    const char* directive = lexer->GetToken();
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

void qelScriptManagerLocal::ProcessDollarDirective(qelLexer* lexer, qelStr& section) {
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
