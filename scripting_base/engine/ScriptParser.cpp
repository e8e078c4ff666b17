/*
 * Turns script text into a tree of statements by recursive descent: parseStatement picks a parse
 * method by the current token, and the methods for blocks, branches and loops call back into it.
 * Besides returning the tree, the parser writes into specialData, which nested parsers of included
 * files share. Namespaces, callbacks and inline functions are looked up there and must exist
 * before their bodies are parsed. currentNamespace, currentInlineFunction, currentlyParsedFunction
 * and currentlyParsedCallback tell the declaration methods where they stand, and so which kind of
 * variable is allowed and where it is kept. Errors leave by exception.
 */
#include "scripting_base/engine/ScriptParser.h"

namespace quor
{

// specialData is not set here: setSpecialData must be called before statements are parsed, as
// parseInclude does for its nested parser, because declarations, namespaces and callbacks are
// looked up through it.
ScriptRoot::ScriptParser::ScriptParser (const juce::String& code, const juce::String& externalFileName, QuorJavascriptEngine* e)
    : ScriptTokenReader (code, externalFileName), engine (e)
{
}

//==============================================================================
std::unique_ptr<ScriptRoot::BlockStatement> ScriptRoot::ScriptParser::parseStatementList()
{
    // Reads up to a closing brace or the end of the text and consumes neither. The caller checks
    // which of the two it wants: parseBlock matches the brace, parseInclude the end, so a stray
    // "}" in an included file is an error instead of silently cutting the file short.
    auto block = std::make_unique<BlockStatement> (location);
    bool atScopeStart = true;

    while (currentType != ScriptTokens::closeBrace && currentType != ScriptTokens::eof)
    {
        auto s = parseStatement();

        if (auto* scoped = dynamic_cast<ScopedBlockStatement*> (s.get()))
        {
            if (! atScopeStart)
                location.throwError ("Scoped block statements must be added at the scope start.");

            // A removed kind is parsed and held to the same position rule, then destroyed with s.
            // For a kept one s.release() comes first, because scoped points to the same object,
            // which the block then owns.
            if (! scoped->isRemovedKind())
            {
                s.release();
                block->scopedStatements.emplace_back (scoped);
            }

            continue;
        }

        // Every other statement ends the scope start, even the empty one that a lone ";" gives.
        atScopeStart = false;
        block->statements.push_back (std::move (s));
    }

    return block;
}

std::unique_ptr<ScriptRoot::BlockStatement> ScriptRoot::ScriptParser::parseBlock()
{
    match (ScriptTokens::openBrace);
    auto block = parseStatementList();
    match (ScriptTokens::closeBrace);
    return block;
}

ScriptCallScope::Registry* ScriptRoot::ScriptParser::getScopeRegistry() const
{
    // Null as long as specialData has not been set; the registry remains the property of
    // specialData.
    return specialData != nullptr ? specialData->scopeRegistry.get() : nullptr;
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::matchEndOfStatement (StmtPtr s)
{
    // The last statement of the text may omit its semicolon, but one before "}" may not. s is only
    // passed through, so parseForLoop can hand in a null pointer just to consume the semicolon
    // after its initialiser.
    if (currentType != ScriptTokens::eof)
        match (ScriptTokens::semicolon);

    return s;
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseStatement()
{
    using T = ScriptTokens;
    NestingGuard guard (*this);

    // A test with matchIf consumes the keyword, so the method it leads to starts at the token
    // after it. The opening brace is only looked at, because parseBlock matches it itself.
    if (matchIf (T::dot))        return parseScopedBlock();
    if (matchIf (T::include))    return parseInclude();
    if (matchIf (T::inline_))    return parseInlineFunction (currentNamespace);
    if (currentType == T::openBrace) return parseBlock();
    if (matchIf (T::const_))     return parseConstVar (currentNamespace);
    if (matchIf (T::var))        return parseVar();
    if (matchIf (T::reg))        return parseRegisterVar (currentNamespace);
    if (matchIf (T::global))     return parseGlobalVar();
    if (matchIf (T::local))      return parseLocalVar();
    if (matchIf (T::namespace_)) return parseNamespace();
    if (matchIf (T::if_))        return parseIf();
    if (matchIf (T::while_))     return parseWhileLoop();
    if (matchIf (T::do_))        return parseDoOrWhileLoop();
    if (matchIf (T::for_))       return parseForLoop();
    if (matchIf (T::return_))    return parseReturn();
    if (matchIf (T::switch_))    return parseSwitchBlock();
    if (matchIf (T::break_))     return std::make_unique<BreakStatement> (location);
    if (matchIf (T::continue_))  return std::make_unique<ContinueStatement> (location);
    if (matchIf (T::function))   return parseFunctionStatement();
    if (matchIf (T::semicolon))  return std::make_unique<Statement> (location);
    if (matchIf (T::plusplus))   return parsePreIncrement();
    if (matchIf (T::minusminus)) return parsePreDecrement();

    if (matchesAny (T::openParen, T::openBracket))
        return matchEndOfStatement (parseFactor());

    if (matchesAny (T::identifier, T::literal, T::minus))
        return matchEndOfStatement (parseExpression());

    location.throwError ("Found " + getTokenName (currentType) + " when expecting a statement");
}

//==============================================================================
ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseIf()
{
    auto s = std::make_unique<IfStatement> (location);
    match (ScriptTokens::openParen);
    s->condition = parseExpression();
    match (ScriptTokens::closeParen);
    s->trueBranch = parseStatement();
    // A missing else gets an empty statement, so falseBranch is set either way. In "if (a) if (b)
    // x(); else y();" the inner call meets the else first, so it belongs to "if (b)".
    s->falseBranch = matchIf (ScriptTokens::else_) ? parseStatement() : std::make_unique<Statement> (location);
    return s;
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseWhileLoop()
{
    auto loop = std::make_unique<LoopStatement> (location, false);
    // A while loop is built as a for loop whose first and last parts are empty statements, so
    // those members of LoopStatement are never left null.
    loop->initialiser = std::make_unique<Statement> (location);
    loop->iterator = std::make_unique<Statement> (location);
    match (ScriptTokens::openParen);
    loop->condition = parseExpression();
    match (ScriptTokens::closeParen);
    loop->body = parseStatement();
    return loop;
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseDoOrWhileLoop()
{
    auto loop = std::make_unique<LoopStatement> (location, true);
    loop->initialiser = std::make_unique<Statement> (location);
    loop->iterator = std::make_unique<Statement> (location);
    // parseBlock makes the braces compulsory here, while the body of a while or for loop may be a
    // single statement. A semicolon after the closing parenthesis is left for the next
    // parseStatement, which reads it as an empty statement.
    loop->body = parseBlock();
    match (ScriptTokens::while_);
    match (ScriptTokens::openParen);
    loop->condition = parseExpression();
    match (ScriptTokens::closeParen);
    return loop;
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseForLoop()
{
    using T = ScriptTokens;
    // Both forms of the loop begin with an expression, and the token after it decides between
    // them: "for (i = 0; i < 4; i++)" stops at ";", the iterator form at ")". A leading var
    // selects the three-part form whatever follows.
    match (T::openParen);
    const bool hasVar = matchIf (T::var);

    if (hasVar && currentInlineFunction != nullptr)
        location.throwError ("Can't use var initialiser inside inline function");

    auto initLocation = location;
    StmtPtr initialiser = parseExpression();

    if (auto* assignment = dynamic_cast<Assignment*> (initialiser.get()))
    {
        if (auto* target = dynamic_cast<UnqualifiedName*> (assignment->target.get()))
        {
            // Lets the assignment define the name when no function or inline function is being
            // parsed. Inside those two the whole assignment is replaced below by a declaration
            // with a slot; in a function this happens with or without var.
            target->allowUnqualifiedDefinition = true;
            const auto name = target->name;

            if (currentlyParsedFunction != nullptr)
            {
                specialData->checkDeclarationConflict (QuorSpecialData::VariableStorageType::RootScope, name, initLocation);
                auto v = std::make_unique<VarStatement> (initLocation);
                v->name = name;
                v->slot = currentlyParsedFunction->addLocalSlot (name);
                // The value is moved out before initialiser is overwritten, since that destroys
                // the Assignment together with what it still owns.
                v->initialiser = std::move (assignment->newValue);
                initialiser = std::move (v);
            }
            else if (currentInlineFunction != nullptr)
            {
                auto v = std::make_unique<LocalVarStatement> (initLocation, *currentInlineFunction);
                v->name = name;
                v->initialiser = std::move (assignment->newValue);
                v->slot = currentInlineFunction->addLocalName (name);
                initialiser = std::move (v);
            }
        }
    }

    if (hasVar || currentType != T::closeParen)
    {
        auto loop = std::make_unique<LoopStatement> (location, false);
        matchEndOfStatement ({});
        loop->initialiser = std::move (initialiser);

        // An empty condition becomes the literal true, so "for (i = 0;; i++)" goes on until
        // something in its body leaves it. An empty last part becomes an empty statement in the
        // same way.
        if (matchIf (T::semicolon))
        {
            loop->condition = std::make_unique<LiteralValue> (location, true);
        }
        else
        {
            loop->condition = parseExpression();
            match (T::semicolon);
        }

        if (matchIf (T::closeParen))
        {
            loop->iterator = std::make_unique<Statement> (location);
        }
        else
        {
            loop->iterator = parseExpression();
            match (T::closeParen);
        }

        loop->body = parseStatement();
        return loop;
    }

    auto loop = std::make_unique<LoopStatement> (location, false, true);

    // The entry without a loop is bound to this one before the body is parsed. A nested iterator
    // loop also takes the first entry with a null loop, so if the binding came later it would take
    // this loop's entry.
    for (auto& entry : currentIterators)
    {
        if (entry.first == nullptr)
        {
            entry.first = loop.get();
            break;
        }
    }

    loop->currentIterator.reset (static_cast<Expression*> (initialiser.release()));
    loop->condition = std::make_unique<LiteralValue> (location, true);
    match (T::closeParen);
    loop->body = parseStatement();

    // The entry holds a raw pointer to the loop and serves only while its body is parsed, so it is
    // removed before the loop is handed to the caller.
    currentIterators.erase (std::remove_if (currentIterators.begin(), currentIterators.end(),
                                            [&loop] (const auto& entry) { return entry.first == loop.get(); }),
                            currentIterators.end());
    return loop;
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseReturn()
{
    auto returnLocation = location;

    if (matchIf (ScriptTokens::semicolon))
        return std::make_unique<ReturnStatement> (returnLocation, std::make_unique<Expression> (location));

    // A return right before "}" or the end of the text has no value, as in JavaScript.
    if (matchesAny (ScriptTokens::closeBrace, ScriptTokens::eof))
        return std::make_unique<ReturnStatement> (returnLocation, std::make_unique<Expression> (location));

    auto r = std::make_unique<ReturnStatement> (returnLocation, parseExpression());
    // The semicolon after a value is optional, so "{ return x }" is accepted, although
    // matchEndOfStatement would refuse it.
    matchIf (ScriptTokens::semicolon);
    return r;
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseSwitchBlock()
{
    using T = ScriptTokens;
    auto s = std::make_unique<SwitchStatement> (location);
    match (T::openParen);
    s->condition = parseExpression();
    match (T::closeParen);
    match (T::openBrace);

    // Conditions of labels that had no body yet, waiting for one. For "case 1: case 2: { ... }"
    // the first label leaves 1 here; the second starts with 2, finds a body and takes the 1 as
    // well, so its conditions are 2, 1.
    std::vector<ExpPtr> pendingConditions;

    while (matchesAny (T::case_, T::default_))
    {
        const bool isCase = currentType == T::case_;
        auto c = std::make_unique<CaseStatement> (location, isCase);
        skip();

        if (isCase)
            c->conditions.push_back (parseExpression());

        match (T::colon);

        if (currentType == T::openBrace)
        {
            c->body = parseBlock();
        }
        else if (! matchesAny (T::case_, T::default_, T::closeBrace))
        {
            auto body = std::make_unique<BlockStatement> (location);

            // Without braces the body runs to the next label or the switch's closing brace. If the
            // text ends first, parseStatement finds no statement to read and throws, so the loop
            // cannot run on.
            while (! matchesAny (T::case_, T::default_, T::closeBrace))
                body->statements.push_back (parseStatement());

            c->body = std::move (body);
        }

        // Labels without a body share the body of the next label that has one.
        if (c->body == nullptr)
        {
            for (auto& condition : c->conditions)
                pendingConditions.push_back (std::move (condition));

            continue;
        }

        for (auto& condition : pendingConditions)
            c->conditions.push_back (std::move (condition));

        pendingConditions.clear();

        // Has to follow the merge above, so that the labels taken over from earlier cases are
        // there when it runs.
        c->prepareLabels();

        if (isCase)
            s->cases.push_back (std::move (c));
        else
            s->defaultCase = std::move (c);
    }

    match (T::closeBrace);
    return s;
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseScopedBlock()
{
    using T = ScriptTokens;
    // The condition is optional and stands between the dot and the word, as in ".if (x > 1): set
    // (a, 2)"; the dot is not repeated. Without it condition stays null, and the statement is
    // built with that null pointer.
    ExpPtr condition;

    if (matchIf (T::if_))
    {
        match (T::openParen);
        condition = parseExpression();
        match (T::closeParen);
        match (T::colon);
    }

    auto statementLocation = location;
    auto word = parseIdentifier().toString();

    auto parseTwoArguments = [this] (ExpPtr& first, ExpPtr& second)
    {
        match (T::openParen);
        first = parseExpression();
        match (T::comma);
        second = parseExpression();
        match (T::closeParen);
    };

    auto parseTextArgument = [this]
    {
        match (T::openParen);
        // Read before the match, which moves on to the next token and its value.
        auto text = currentValue.toString();
        match (T::literal);
        match (T::closeParen);
        return text;
    };

    if (word == "set")
    {
        ExpPtr target, value;
        parseTwoArguments (target, value);
        return std::make_unique<ScopedSetter> (statementLocation, std::move (condition), std::move (target), std::move (value));
    }

    if (word == "defer")
    {
        match (T::openParen);
        auto pathText = currentValue.toString();

        // The notification path: up to four components separated by ".", missing ones are wildcards.
        auto components = juce::StringArray::fromTokens (pathText, ".", "");

        if (pathText.startsWithChar ('.') || components.contains (""))
            throw juce::String ("expected token");

        // Pads the path to four components: "a.b" becomes a, b, *, *. The check for empty
        // components comes before this, so a gap in the written path is refused and not taken for
        // a wildcard.
        while (components.size() < 4)
            components.add ("*");

        match (T::literal);
        match (T::closeParen);
        return std::make_unique<ScopedSuspender> (statementLocation, std::move (condition), components);
    }

    if (word == "bypass")
    {
        match (T::openParen);
        auto e = parseExpression();
        match (T::closeParen);
        return std::make_unique<ScopedBypasser> (statementLocation, std::move (condition), std::move (e));
    }

    if (word == "trace" || word == "profile" || word == "count" || word == "print")
    {
        // The text must be there, but it is dropped: the statement keeps just its condition and
        // the word.
        parseTextArgument();
        return std::make_unique<ScopedDebugStatement> (statementLocation, std::move (condition), juce::Identifier (word));
    }

    if (word == "dump" || word == "noop")
    {
        match (T::openParen);
        int numExpressions = 0;

        // The expressions are parsed for their syntax and then destroyed. The comma between them
        // is optional, and the count is needed only to refuse a dump with no expressions; noop
        // accepts an empty list.
        while (! matchesAny (T::closeParen, T::eof))
        {
            parseExpression();
            ++numExpressions;
            matchIf (T::comma);
        }

        skip();

        if (word == "dump" && numExpressions == 0)
            location.throwError ("expected expressions");

        if (word == "noop" && currentType == T::closeParen)
            skip();

        return std::make_unique<ScopedDebugStatement> (statementLocation, std::move (condition), juce::Identifier (word));
    }

    if (word == "lock")
    {
        match (T::openParen);
        auto e = parseExpression();

        // The lock type is fixed now, so only values that need no scope have a defined type.
        EvaluationScope emptyScope;
        auto lockType = (int) e->evaluate (emptyScope);
        match (T::closeParen);
        return std::make_unique<ScopedLocker> (statementLocation, std::move (condition), lockType);
    }

    if (word == "before" || word == "after")
    {
        ExpPtr expected, actual;
        // Both expressions have to parse, but they are destroyed on return and never reach the
        // statement.
        parseTwoArguments (expected, actual);
        return std::make_unique<ScopedDebugStatement> (statementLocation, std::move (condition), juce::Identifier (word));
    }

    location.throwError ("unknown scope statement type " + word);
}

//==============================================================================
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseInitialiser()
{
    if (matchIf (ScriptTokens::assign))
        return parseExpression();

    // A plain Expression stands for the missing value, so the initialiser of a declaration is
    // never null.
    return std::make_unique<Expression> (location);
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::continueDeclarationList (StmtPtr first)
{
    // The names after a comma are read by parseVar, which comes back here, so the list nests: "var
    // a, b, c;" gives a block of a and a second block holding b and c. The innermost call consumes
    // the one semicolon.
    if (matchIf (ScriptTokens::comma))
    {
        auto block = std::make_unique<BlockStatement> (location);
        block->statements.push_back (std::move (first));
        block->statements.push_back (parseVar());
        return block;
    }

    match (ScriptTokens::semicolon);
    return first;
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseVar()
{
    if (currentInlineFunction != nullptr)
        location.throwError ("Can't declare var statement in inline function");

    auto v = std::make_unique<VarStatement> (location);
    v->name = parseIdentifier();
    specialData->checkDeclarationConflict (QuorSpecialData::VariableStorageType::RootScope, v->name, v->location);

    // Only a var inside a function is given a slot; elsewhere v->slot keeps its default. The slot
    // is added before the initialiser is parsed.
    if (currentlyParsedFunction != nullptr)
        v->slot = currentlyParsedFunction->addLocalSlot (v->name);

    v->initialiser = parseInitialiser();
    return continueDeclarationList (std::move (v));
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseConstVar (JavascriptNamespace* ns)
{
    // The word var is optional: "const x" and "const var x" are parsed alike.
    matchIf (ScriptTokens::var);

    if (currentlyParsedFunction != nullptr || currentInlineFunction != nullptr || enclosingInlineFunction != nullptr)
        location.throwError ("Can't declare const var statement inside function body");

    auto c = std::make_unique<ConstVarStatement> (location, ns);
    c->name = parseIdentifier();
    specialData->checkDeclarationConflict (QuorSpecialData::VariableStorageType::ConstVariables, c->name, c->location);
    c->initialiser = parseInitialiser();
    const auto name = c->name;

    StmtPtr result;

    if (matchIf (ScriptTokens::comma))
    {
        auto block = std::make_unique<BlockStatement> (location);
        block->statements.push_back (std::move (c));
        block->statements.push_back (parseVar());
        result = std::move (block);
    }
    else
    {
        result = std::move (c); // no semicolon is consumed: the one that follows is an empty statement
    }

    // The name gets a placeholder at parse time, once its initialiser has been parsed. The comment
    // read last is stored under the same name and then cleared, so that the next declaration does
    // not inherit it.
    ns->constObjects.set (name, "uninitialised");
    ns->comments.set (name, lastComment);
    lastComment = {};
    return result;
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseRegisterVar (JavascriptNamespace* ns)
{
    // Bound to the register of the namespace being parsed, so a register variable belongs to the
    // namespace it is declared in.
    auto r = std::make_unique<RegisterVarStatement> (location, ns->varRegister);
    skipTypeAnnotation();
    r->name = parseIdentifier();
    specialData->checkDeclarationConflict (QuorSpecialData::VariableStorageType::Register, r->name, r->location);
    r->initialiser = parseInitialiser();
    return continueDeclarationList (std::move (r));
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseGlobalVar()
{
    auto g = std::make_unique<GlobalVarStatement> (location);
    g->name = parseIdentifier();

    // The name is created only when it is missing, so parsing a declaration does not wipe a value
    // that globals already holds.
    if (! specialData->globals->hasProperty (g->name))
        specialData->globals->setProperty (g->name, juce::var::undefined());

    g->initialiser = parseInitialiser();
    return continueDeclarationList (std::move (g));
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseLocalVar()
{
    if (currentInlineFunction != nullptr)
    {
        // The inline function is tested before the callback, so a local in its body goes to that
        // function.
        auto l = std::make_unique<LocalVarStatement> (location, *currentInlineFunction);
        l->name = parseIdentifier();
        l->slot = currentInlineFunction->addLocalName (l->name);
        l->initialiser = parseInitialiser();
        return continueDeclarationList (std::move (l));
    }

    if (currentlyParsedCallback.isValid())
    {
        if (auto* callback = specialData->findCallback (currentlyParsedCallback))
        {
            auto l = std::make_unique<CallbackLocalStatement> (location, callback);
            l->name = parseIdentifier();
            // The name is stored first because its slot is its index in localProperties, which
            // exists only after the set.
            callback->localProperties.set (l->name, juce::var());
            l->slot = callback->localProperties.indexOf (l->name);
            l->initialiser = parseInitialiser();
            return continueDeclarationList (std::move (l));
        }
    }

    location.throwError ("Cannot define local variables outside of inline functions or callbacks.");
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseNamespace()
{
    static const juce::StringArray illegalIds { "Settings", "Engine", "Message", "Server", "FileSystem", "Synth", "Sampler", "Console" };

    auto name = parseIdentifier();

    if (illegalIds.contains (name.toString()))
        location.throwError ("Illegal namespace ID");

    auto* ns = specialData->findNamespace (name);

    // The namespace is not created here: it must be in specialData already, or parsing stops.
    if (ns == nullptr)
        location.throwError ("Error at parsing namespace");

    // Const variables, registers and inline functions in the block are filed under this namespace,
    // and an include in it is refused.
    currentNamespace = ns;
    auto block = parseBlock();
    currentNamespace = specialData;
    return block;
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseFunctionStatement()
{
    // A known callback name makes this a callback definition and not a function. The token is only
    // looked at, since both paths parse the name themselves.
    if (currentType == ScriptTokens::identifier && specialData->findCallback (currentValue.toString()) != nullptr)
        return parseCallbackDefinition();

    auto statementLocation = location;
    juce::Identifier name;
    auto function = parseFunctionDefinition (name);

    if (name.isNull())
        location.throwError ("Functions defined at statement-level must have a name");

    // "function f() { ... }" becomes the assignment of a function value to f, with true allowing
    // it to define a name that was not declared.
    return std::make_unique<Assignment> (statementLocation,
                                         std::make_unique<UnqualifiedName> (statementLocation, name, true),
                                         std::make_unique<LiteralValue> (statementLocation, function));
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseCallbackDefinition()
{
    auto name = parseIdentifier();
    auto* callback = specialData->findCallback (name);
    match (ScriptTokens::openParen);

    for (int i = 0; i < callback->numParameters; ++i)
    {
        if (i > 0)
            match (ScriptTokens::comma);

        // This match is made only to throw its usual error. On the good path the name is read from
        // currentValue first, and skip() moves on afterwards.
        if (currentType != ScriptTokens::identifier)
            match (ScriptTokens::identifier);

        callback->parameters[(size_t) i] = currentValue.toString();
        callback->parameterValues[(size_t) i] = juce::var::undefined();
        skip();
    }

    match (ScriptTokens::closeParen);

    // While this is set, parseLocalVar can find the callback and keep its locals there. It is
    // cleared after the body, so that a later local outside a callback is refused.
    currentlyParsedCallback = name;
    auto body = parseBlock();
    // Has to be read before the body is moved away on the next line. The body lives in the
    // callback, so the tree gets just an empty statement in its place.
    callback->isDefined = ! body->statements.empty();
    callback->statements = std::move (body);
    currentlyParsedCallback = {};

    return std::make_unique<Statement> (location);
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseInlineFunction (JavascriptNamespace* ns)
{
    if (currentInlineFunction != nullptr)
        location.throwError ("No nested inline functions allowed.");

    match (ScriptTokens::function);
    skipTypeAnnotation();
    auto name = parseIdentifier();
    match (ScriptTokens::openParen);

    // The pre-pass has read the parameters already.
    while (! matchesAny (ScriptTokens::closeParen, ScriptTokens::eof))
        skip();

    match (ScriptTokens::closeParen);

    // The function object must be in the namespace already; this pass adds its description and
    // body.
    auto* f = ns->getInlineFunction (name);

    if (f == nullptr)
        location.throwError ("Error at inline function parsing");

    // Set only around the body: it sends local declarations to this function and makes var, const
    // and nested inline functions errors there.
    currentInlineFunction = f;
    f->description = lastComment;
    lastComment = {};
    f->body = parseBlock();
    currentInlineFunction = nullptr;
    matchIf (ScriptTokens::semicolon);

    return std::make_unique<Statement> (location);
}

ScriptRoot::ScriptParser::StmtPtr ScriptRoot::ScriptParser::parseInclude()
{
    auto referenceName = parseIncludeFileName();

    // An empty name means there is no text to parse, as for a file included before. The rest of
    // the include is consumed and an empty statement takes its place.
    if (referenceName.isEmpty())
    {
        match (ScriptTokens::literal);
        match (ScriptTokens::closeParen);
        match (ScriptTokens::semicolon);
        return std::make_unique<Statement> (location);
    }

    juce::String ignoredName;
    auto text = getIncludeFileContent (currentValue.toString(), ignoredName, true, location);

    ScriptParser includedParser (text, referenceName, engine);
    // The nested parser works on the same specialData, so what the included file declares is
    // visible to the rest of this script. The link to this parser is set before parsing starts,
    // because the file may hold includes of its own.
    includedParser.setSpecialData (*specialData);
    includedParser.includingParser = this;
    includedParser.includedScript = includedScriptOf (referenceName);
    std::unique_ptr<BlockStatement> block;

    try
    {
        block = includedParser.parseStatementList();
        includedParser.match (ScriptTokens::eof);
    }
    catch (const Error& e)
    {
        if (auto* entry = specialData->includedFiles.getLast())
            entry->result = juce::Result::fail (e.errorMessage);

        throw;
    }

    // The file name has been the current token all along, since currentValue was needed for both
    // reads of the file, so the end of the include is matched only after the file is parsed.
    match (ScriptTokens::literal);
    match (ScriptTokens::closeParen);
    match (ScriptTokens::semicolon);
    return block;
}

juce::String ScriptRoot::ScriptParser::parseIncludeFileName()
{
    if (currentNamespace != specialData)
        location.throwError ("Including files inside namespaces is not supported");

    match (ScriptTokens::openParen);

    // Before the repeat check: a file in the cycle was recorded already and would read as empty.
    refuseIncludeCycle (currentValue.toString(), location);

    juce::String referenceName;
    auto text = getIncludeFileContent (currentValue.toString(), referenceName, false, location);

    if (text.isEmpty())
        return {};

    // Recorded before the file's text is parsed, so the entry is there if a nested include names
    // the same file again.
    auto* entry = specialData->includedFiles.add (new QuorSpecialData::ExternalFileData());

    // Only an absolute path is turned into a file; for other reference names both members stay as
    // constructed.
    if (juce::File::isAbsolutePath (referenceName))
    {
        entry->file = juce::File (referenceName);
        entry->scriptName = entry->file.getFullPathName();
    }

    return referenceName;
}

} // namespace quor
