#pragma once

#include "scripting_base/engine/ScriptFunctions.h"

namespace quor
{

/** The recursive-descent parser of the script language. It builds the node tree of a
    script from the tokens of its reader and resolves names at parse time to the storage
    that the declaration pre-pass registered: constants and registers to their slots,
    inline functions and API methods to their objects.

    Usage: construct over the text, set the special data (and with it the current
    namespace), optionally run preparseDeclarations() over the same text, then call
    parseStatementList() once. A parser is used for one parse.

    Deeply nested input is refused with a located error instead of exhausting the
    stack (see maxNestingDepth and ScriptStackBudget).
*/
struct ScriptRoot::ScriptParser : public ScriptTokenReader
{
    using StmtPtr = Statement::Ptr;
    using ExpPtr = Expression::Ptr;

    ScriptParser (const juce::String& code, const juce::String& externalFileName, QuorJavascriptEngine* engine = nullptr);

    /** The scope registry of the engine the parse is for (none without special data). */
    ScriptCallScope::Registry* getScopeRegistry() const;

    void setSpecialData (QuorSpecialData& data)
    {
        specialData = &data;
        currentNamespace = &data;
    }

    //==============================================================================
    // Declaration pre-pass and includes

    /** Registers namespaces, constants, registers and inline functions of the text (and
        of the files it includes) before the main parse. */
    void preparseDeclarations (const juce::String& code, const juce::String& externalFileName);

    /** The text of an include (empty for a repeat, where repeats are not allowed). A file
        that is missing, no regular file, too long, not UTF-8 or holds a NUL byte, and an
        embedded script the owner does not know, raise a located error at `where`. Gives
        the reference name back. */
    juce::String getIncludeFileContent (const juce::String& includeArgument, juce::String& refFileName, bool allowRepeats,
                                        const CodeLocation& where);

    /** Raises a located error at `where` when the include argument names a script whose
        include is being parsed now, in this parser's text or one that included it: an
        include that closes a cycle (a script including itself, or A including B including
        A), which would otherwise nest until the stack ran out. Embedded names and files
        alike; an include of a script whose include has ended is no cycle. The outermost text
        takes part when setRootScript() named it. */
    void refuseIncludeCycle (const juce::String& includeArgument, const CodeLocation& where) const;

    /** Names the text this parser reads as the outermost script: an embedded script's name or
        a file's path, as an include would name it. An include of that name inside the text,
        or in a script it includes, is an include cycle that starts at the outermost script;
        the declaration pre-pass does not read the script into itself. Empty (the default) for
        a text that no include can name. */
    void setRootScript (const juce::String& name);

    /** A copy of the text without the namespace blocks that nothing after them uses. */
    static juce::String removeUnusedNamespaces (const juce::String& code, int& numRemoved);

    //==============================================================================
    // Statements

    std::unique_ptr<BlockStatement> parseStatementList();
    std::unique_ptr<BlockStatement> parseBlock();
    StmtPtr parseStatement();

    //==============================================================================
    // Expressions

    ExpPtr parseExpression();
    ExpPtr parseFactor (JavascriptNamespace* ns = nullptr);
    juce::var parseFunctionDefinition (juce::Identifier& functionName);
    void parseFunctionParamsAndBody (FunctionObject& fo);
    ExpPtr parsePreIncrement();
    ExpPtr parsePreDecrement();

    /** Nesting of statements and expressions beyond this raises "Script nesting too deep". */
    static constexpr int maxNestingDepth = 1000;

    QuorJavascriptEngine* engine;
    QuorSpecialData* specialData = nullptr;
    juce::Identifier currentlyParsedCallback;
    FunctionObject* currentlyParsedFunction = nullptr;
    InlineFunction::Object* enclosingInlineFunction = nullptr;
    InlineFunction::Object* currentInlineFunction = nullptr;
    JavascriptNamespace* currentNamespace = nullptr;
    std::vector<std::pair<LoopStatement*, juce::Identifier>> currentIterators;

private:
    struct NestingGuard;
    int nestingDepth = 0;

    // The parser whose include statement gave this parser its text (none for the outermost
    // text) and the included script (a file's full path, an embedded script's name; for the
    // outermost text the name setRootScript() gave, or empty): the chain of includes being
    // parsed now, walked by refuseIncludeCycle().
    const ScriptParser* includingParser = nullptr;
    juce::String includedScript;

    /** The included script a reference name stands for: a file's full path, an embedded name. */
    static juce::String includedScriptOf (const juce::String& referenceName);

    // pre-pass halves of the declarations
    void parseInlineFunction (JavascriptNamespace* ns, ScriptTokenReader& reader);
    void parseRegisterVar (JavascriptNamespace* ns, ScriptTokenReader& reader);
    /** A namespace's opening (at its keyword) in the pre-pass: adds the namespace, the one
        the declarations after it go to. Refuses one inside another (ns is the open one) and
        a repeated name. */
    JavascriptNamespace* preparseNamespace (ScriptTokenReader& reader, JavascriptNamespace* ns, const juce::String& fileName);
    /** An include (at its keyword) in the pre-pass: the included text pre-passed too, once
        however often it is included. */
    void preparseInclude (ScriptTokenReader& reader);
    /** A const var declaration (at its keyword) in the pre-pass: its name declared in ns,
        refused below the global level (depth the braces open) and when repeated. */
    void preparseConstDeclaration (ScriptTokenReader& reader, JavascriptNamespace* ns, int depth, const juce::String& fileName);

    // statements
    StmtPtr parseIf();
    StmtPtr parseWhileLoop();
    StmtPtr parseDoOrWhileLoop();
    StmtPtr parseForLoop();
    StmtPtr parseReturn();
    StmtPtr parseSwitchBlock();
    StmtPtr parseScopedBlock();
    StmtPtr matchEndOfStatement (StmtPtr s);

    // declarations
    ExpPtr parseInitialiser();
    StmtPtr continueDeclarationList (StmtPtr first);
    StmtPtr parseVar();
    StmtPtr parseConstVar (JavascriptNamespace* ns);
    StmtPtr parseRegisterVar (JavascriptNamespace* ns);
    StmtPtr parseGlobalVar();
    StmtPtr parseLocalVar();
    StmtPtr parseNamespace();
    StmtPtr parseFunctionStatement();
    StmtPtr parseCallbackDefinition();
    StmtPtr parseInlineFunction (JavascriptNamespace* ns);
    StmtPtr parseInclude();
    juce::String parseIncludeFileName();

    // expression levels
    ExpPtr parseLogicOperator();
    ExpPtr parseComparator();
    ExpPtr parseShiftOperator();
    ExpPtr parseAdditionSubtraction();
    ExpPtr parseMultiplyDivide();
    ExpPtr parseUnary();
    ExpPtr parseSuffixes (ExpPtr e);
    void parseFunctionCallArguments (std::vector<ExpPtr>& arguments);
    ExpPtr parseArrowFunction (ExpPtr parameters);
    ExpPtr parseObjectLiteral();
    ExpPtr parseArrayLiteral();
    ExpPtr parseParenthesis();
    ExpPtr parsePreIncrementOrDecrement (bool isIncrement);

    // name resolution
    ExpPtr parseIdentifierReference (JavascriptNamespace* ns);

    /** The name (at l) of the innermost for-in loop that owns it, read; nullptr when no loop
        does (a loop whose header is being parsed does not own its name yet). */
    ExpPtr parseIteratorName (const CodeLocation& l, const juce::Identifier& name);
    /** Inside a nested function of an inline function, refuses the inline function's parameters
        and locals (unless captured); inside an inline function, reads the name as one of its
        parameters or locals. nullptr when the name is neither. */
    ExpPtr parseInlineFunctionName (const CodeLocation& l, const juce::Identifier& name);
    /** The name as a parameter or local of the callback being read, read; nullptr otherwise. */
    ExpPtr parseCallbackName (const CodeLocation& l, const juce::Identifier& name);
    /** Whether the function being read captures a local of this name. */
    bool isCapturedName (const juce::Identifier& name) const;

    /** The node of a name resolved to none of the parse-time storages: looked up when it
        runs, from a fixed position of the call's scope object for a local of the function
        being read. */
    ExpPtr makePlainName (const CodeLocation& l, const juce::Identifier& name) const;
    JavascriptNamespace* findNamespaceForStorage (int storageKind, JavascriptNamespace* ns, const juce::Identifier& name) const;
    ExpPtr parseInlineFunctionCall (InlineFunction::Object& f);
    ExpPtr parseApiConstant();
    ExpPtr parseApiCall (ApiClass& apiClass, const juce::Identifier& className, const juce::Identifier& memberName);

    juce::String getFirstTokenName() const;

    /** One left-associative operator level: its tokens with the node each builds. */
    struct BinaryOperatorEntry
    {
        TokenType token;
        ExpPtr (*create) (const CodeLocation&, ExpPtr, ExpPtr);
    };

    ExpPtr parseBinaryLevel (std::initializer_list<BinaryOperatorEntry> operators,
                             ExpPtr (ScriptParser::*parseOperand)(),
                             ExpPtr (ScriptParser::*parseRightOperand)());
};

/** Counts the parser's recursion (and the length of operator and suffix chains, which
    become equally deep trees) so that hostile input ends in a located error. */
struct ScriptRoot::ScriptParser::NestingGuard
{
    /** Chains of operators and suffixes start at 0 and deepen once per link. */
    explicit NestingGuard (ScriptParser& p, int initialDepth = 1) : parser (p)
    {
        for (int i = 0; i < initialDepth; ++i)
            deepen();
    }
    ~NestingGuard() { parser.nestingDepth -= amount; }

    void deepen()
    {
        ++amount;

        if (++parser.nestingDepth > maxNestingDepth || ScriptStackBudget::isExhausted())
            parser.location.throwError (ScriptStackBudget::nestingTooDeepText);
    }

    ScriptParser& parser;
    int amount = 0;
};

} // namespace quor
