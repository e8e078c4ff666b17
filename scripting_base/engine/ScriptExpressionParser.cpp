/*
 * Reads one expression by recursive descent and builds its tree of nodes. parseExpression()
 * handles the forms that bind loosest and goes down through the binary levels to parseUnary(),
 * parseFactor() and the suffixes; bracketed parts climb back up to parseExpression(). Names are
 * resolved while parsing, against state the parser's methods share: the current namespace, the
 * open loops, and the function, inline function or callback being read. What has been declared by
 * then therefore decides which node a name becomes. A function literal swaps part of that state
 * while its body is read and puts it back afterwards.
 */
#include "scripting_base/engine/ScriptParser.h"
#include "tools/text/PooledIdentifierOfText.h"

namespace quor
{

namespace script_expression_parser
{
    using T = ScriptTokens;

    // x++, x--, ++x and --x: the assignment's value adds or subtracts the integer 1 and holds
    // the operand, which is also the assignment's target.
    template <typename AssignmentType>
    static ScriptExpressionPtr makeIncrement (const ScriptRoot::CodeLocation& l, ScriptExpressionPtr operand, bool isIncrement)
    {
        // The address is read before the move empties operand. The node itself stays where it is
        // on the heap, so target remains valid as long as op lives.
        auto* target = operand.get();
        auto one = std::make_unique<ScriptRoot::LiteralValue> (l, 1);
        ScriptExpressionPtr op;

        if (isIncrement)
            op = std::make_unique<ScriptRoot::AdditionOp> (l, std::move (operand), std::move (one));
        else
            op = std::make_unique<ScriptRoot::SubtractionOp> (l, std::move (operand), std::move (one));

        return std::make_unique<AssignmentType> (l, target, std::move (op), isIncrement ? T::plus : T::minus);
    }

    template <typename OpType>
    static ScriptExpressionPtr makeOperator (const ScriptRoot::CodeLocation& l, ScriptExpressionPtr a, ScriptExpressionPtr b)
    {
        return std::make_unique<OpType> (l, std::move (a), std::move (b));
    }

    template <typename OpType>
    static ScriptExpressionPtr makeInPlaceOperation (const ScriptRoot::CodeLocation& l, ScriptExpressionPtr target, ScriptExpressionPtr value)
    {
        auto* targetNode = target.get();
        // As in makeIncrement(), the operator owns the target node and the assignment gets a plain
        // pointer to it: x += 2 becomes x = x + 2 with a single node for x.
        auto op = std::make_unique<OpType> (l, std::move (target), std::move (value));
        // Read while op still owns the operator; after the move below op is null.
        auto token = op->operation;
        return std::make_unique<ScriptRoot::SelfAssignment> (l, targetNode, std::move (op), token);
    }
} // namespace script_expression_parser


//==============================================================================
juce::String ScriptRoot::ScriptParser::getFirstTokenName() const
{
    // The characters of a name: ASCII letters and digits and "_-:#@$%". Tested one by one
    // against the class, not searched in a list of them: every expression asks this.
    const auto isNameCharacter = [] (juce::juce_wchar c)
    {
        // This is the set that juce::Identifier accepts as valid, so a text that passes can be
        // made into an Identifier.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '#'
            || c == '@' || c == '$' || c == '%';
    };

    // currentValue has to be that of the expression's first token, so parseExpression() asks for
    // the name before it parses anything.
    auto text = currentValue.toString();

    if (text.isEmpty())
        return {};

    // One character outside the set rejects the whole text: "a b" gives an empty string, not "a".
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (! isNameCharacter (p.getAndAdvance()))
            return {};

    return text;
}

// The left side is read first, and the token after it tells what it was: a loop variable, an arrow
// function's parameters, a condition, an assignment target or simply the value. Right sides come
// back to this function, so assignments group from the right: a = b = 3 is a = (b = 3), and a ? b
// : c ? d : e puts the second condition into the first one's false branch.
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseExpression()
{
    using namespace script_expression_parser;
    NestingGuard guard (*this);

    // Kept for the loop variable's name and for the Console test at the end. That test comes after
    // the left side was parsed, so a syntax error inside a Console expression is still raised.
    const auto firstName = getFirstTokenName();
    auto lhs = parseLogicOperator();
    // Taken after the left side, so the nodes made below stand at the operator and not at the
    // start of the expression.
    auto opLocation = location;

    if (matchIf (T::in))
    {
        // For "x in list" the node of x is dropped, only its name is kept, and the caller gets the
        // node of list.
        auto iterated = parseExpression();
        // The entry starts without a loop node. While that pointer is null, parseIteratorName()
        // stops at the entry and the name is resolved by the other rules. It is added after the
        // iterated expression was read, so it has no influence on the names in there.
        currentIterators.emplace_back (nullptr, firstName.isEmpty() ? juce::Identifier() : juce::Identifier (firstName));
        return iterated;
    }

    // The parameter list was already parsed as an ordinary expression, (a, b) as an
    // ExpressionList; parseArrowFunction() picks the names out of it.
    if (matchIf (T::arrow))
        return parseArrowFunction (std::move (lhs));

    if (matchIf (T::question))
    {
        auto c = std::make_unique<ConditionalOp> (opLocation);
        c->condition = std::move (lhs);
        c->trueBranch = parseExpression();
        match (T::colon);
        c->falseBranch = parseExpression();
        return c;
    }

    if (matchIf (T::assign))
        return std::make_unique<Assignment> (opLocation, std::move (lhs), parseExpression());

    // The compound forms take a whole expression on the right: x *= 2 + 3 multiplies x by 5.
    if (matchIf (T::plusEquals))       return makeInPlaceOperation<AdditionOp> (opLocation, std::move (lhs), parseExpression());
    if (matchIf (T::minusEquals))      return makeInPlaceOperation<SubtractionOp> (opLocation, std::move (lhs), parseExpression());
    if (matchIf (T::timesEquals))      return makeInPlaceOperation<MultiplyOp> (opLocation, std::move (lhs), parseExpression());
    if (matchIf (T::divideEquals))     return makeInPlaceOperation<DivideOp> (opLocation, std::move (lhs), parseExpression());
    if (matchIf (T::moduloEquals))     return makeInPlaceOperation<ModuloOp> (opLocation, std::move (lhs), parseExpression());
    if (matchIf (T::leftShiftEquals))  return makeInPlaceOperation<LeftShiftOp> (opLocation, std::move (lhs), parseExpression());
    if (matchIf (T::rightShiftEquals)) return makeInPlaceOperation<RightShiftOp> (opLocation, std::move (lhs), parseExpression());
    if (matchIf (T::andEquals))        return makeInPlaceOperation<BitwiseAndOp> (opLocation, std::move (lhs), parseExpression());
    if (matchIf (T::orEquals))         return makeInPlaceOperation<BitwiseOrOp> (opLocation, std::move (lhs), parseExpression());
    if (matchIf (T::xorEquals))        return makeInPlaceOperation<BitwiseXorOp> (opLocation, std::move (lhs), parseExpression());

    // Expressions that begin with Console have no effect in this dialect.
    if (firstName == "Console")
        return std::make_unique<Expression> (location);

    return lhs;
}

// Folds a run of operators of equal rank from the left: for 10 - 4 - 3 the first pass makes a = 10
// - 4 and the second a = (10 - 4) - 3, which is 3. The right operand has its own parse function
// because the shift operators read more on that side than on the left.
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseBinaryLevel (std::initializer_list<BinaryOperatorEntry> operators,
                                                                            ExpPtr (ScriptParser::*parseOperand)(),
                                                                            ExpPtr (ScriptParser::*parseRightOperand)())
{
    // The loop makes the tree deeper without recursing: a + b + c + d ends up three operators
    // deep. The guard therefore starts at 0 and is deepened once for each operator.
    NestingGuard chain (*this, 0);
    auto a = (this->*parseOperand)();

    for (;;)
    {
        auto l = location;
        auto entry = std::find_if (operators.begin(), operators.end(), [this] (const auto& e) { return e.token == currentType; });

        // An operator that is not in this level's table stays unread, for a caller further up to
        // match.
        if (entry == operators.end())
            return a;

        skip();
        a = entry->create (l, std::move (a), (this->*parseRightOperand)());
        chain.deepen();
    }
}

// With one shared level the order of writing decides: 1 || 0 && 0 groups as (1 || 0) && 0 and is
// false, where C++ would group the && first and give true. Comparisons bind tighter, so a & b == c
// is a & (b == c).
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseLogicOperator()
{
    using namespace script_expression_parser;
    // &&, ||, &, | and ^ share one level.
    return parseBinaryLevel ({ { T::logicalAnd, makeOperator<LogicalAndOp> }, { T::logicalOr, makeOperator<LogicalOrOp> },
                               { T::bitwiseAnd, makeOperator<BitwiseAndOp> }, { T::bitwiseOr, makeOperator<BitwiseOrOp> },
                               { T::bitwiseXor, makeOperator<BitwiseXorOp> } },
                             &ScriptParser::parseComparator, &ScriptParser::parseComparator);
}

ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseComparator()
{
    using namespace script_expression_parser;
    // Equality and ordering have the same rank here: a == b < c groups as (a == b) < c, while C++
    // compares b < c first.
    return parseBinaryLevel ({ { T::equals, makeOperator<EqualsOp> }, { T::notEquals, makeOperator<NotEqualsOp> },
                               { T::typeEquals, makeOperator<TypeEqualsOp> }, { T::typeNotEquals, makeOperator<TypeNotEqualsOp> },
                               { T::lessThan, makeOperator<LessThanOp> }, { T::lessThanOrEqual, makeOperator<LessThanOrEqualOp> },
                               { T::greaterThan, makeOperator<GreaterThanOp> }, { T::greaterThanOrEqual, makeOperator<GreaterThanOrEqualOp> } },
                             &ScriptParser::parseShiftOperator, &ScriptParser::parseShiftOperator);
}

// Since the right operand comes from parseExpression(), further shifts fall into it: 16 >> 2 >> 1
// is 16 >> (2 >> 1) = 8, where grouping from the left would give 2. Looser operators go the same
// way, so 1 << 2 == 4 is 1 << (2 == 4). Putting an additive operand here would change the results
// of such scripts.
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseShiftOperator()
{
    using namespace script_expression_parser;
    // The shift amount is a whole expression: everything after the operator belongs to it.
    return parseBinaryLevel ({ { T::leftShift, makeOperator<LeftShiftOp> }, { T::rightShift, makeOperator<RightShiftOp> },
                               { T::rightShiftUnsigned, makeOperator<RightShiftUnsignedOp> } },
                             &ScriptParser::parseAdditionSubtraction, &ScriptParser::parseExpression);
}

ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseAdditionSubtraction()
{
    using namespace script_expression_parser;
    // Both operands come from the next tighter level, so in 2 + 3 * 4 the right operand is already
    // the product and the sum is 14.
    return parseBinaryLevel ({ { T::plus, makeOperator<AdditionOp> }, { T::minus, makeOperator<SubtractionOp> } },
                             &ScriptParser::parseMultiplyDivide, &ScriptParser::parseMultiplyDivide);
}

ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseMultiplyDivide()
{
    using namespace script_expression_parser;
    // Signs and other prefixes bind tighter than these operators: -a * b negates a and then
    // multiplies.
    return parseBinaryLevel ({ { T::times, makeOperator<MultiplyOp> }, { T::divide, makeOperator<DivideOp> }, { T::modulo, makeOperator<ModuloOp> } },
                             &ScriptParser::parseUnary, &ScriptParser::parseUnary);
}

namespace script_expression_parser
{
/** "-x": 0 - x for every kind (integers stay integers, a text raises the '-' error, a buffer
    is subtracted from 0), except that a double changes its sign: 0 - 0.0 is +0, -0.0 is not. */
struct NegationOp final : public ScriptRoot::SubtractionOp
{
    NegationOp (const ScriptRoot::CodeLocation& l, ScriptRoot::Expression::Ptr operand)
        : SubtractionOp (l, std::make_unique<ScriptRoot::LiteralValue> (l, 0), std::move (operand)) {}

    // The first value is the literal 0 and can be ignored: for 2.5 the result is -2.5 either way,
    // and only a zero operand shows the difference.
    ScriptNumber combineDoubles (double, double b) override { return -b; }
};
} // namespace script_expression_parser

// Minus, "!" and typeof read their operand through this function again, so prefixes stack up: !-x
// tests the negated x. Each one costs a recursion, which is why the function holds a nesting
// guard. Without a prefix it goes straight on to parseFactor().
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseUnary()
{
    using namespace script_expression_parser;
    NestingGuard guard (*this);
    auto l = location;

    if (matchIf (T::minus))
        return std::make_unique<NegationOp> (l, parseUnary());

    // !x is built as the comparison 0 == x: 0 gives true, 5 gives false. Only a unary expression
    // is taken as the operand, so !a == b compares the result of !a with b.
    if (matchIf (T::logicalNot))
        return std::make_unique<EqualsOp> (l, std::make_unique<LiteralValue> (l, 0), parseUnary());

    if (matchIf (T::plusplus))
        return parsePreIncrement();

    if (matchIf (T::minusminus))
        return parsePreDecrement();

    if (matchIf (T::typeof_))
    {
        // typeof is an ordinary call of the root's function of that name.
        auto call = std::make_unique<FunctionCall> (l);
        call->object = std::make_unique<UnqualifiedName> (l, juce::Identifier ("typeof"), true);
        // The argument is a unary expression too: typeof x == y calls typeof with x and compares
        // its result with y. The parentheses of typeof (x) are merely part of the operand.
        call->arguments.push_back (parseUnary());
        return call;
    }

    return parseFactor();
}

ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parsePreIncrement()  { return parsePreIncrementOrDecrement (true); }
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parsePreDecrement()  { return parsePreIncrementOrDecrement (false); }

// The operand is a factor with its suffixes, so ++a.b[0] increments the element and not a. Another
// prefix is no factor: ++-x ends in parseFactor()'s error.
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parsePreIncrementOrDecrement (bool isIncrement)
{
    // parseUnary() has already consumed the "++" or "--", so this is the operand's position.
    auto l = location;
    return script_expression_parser::makeIncrement<SelfAssignment> (l, parseFactor(), isIncrement);
}

// Wraps e in one node per suffix, from left to right: a.b(1)[2] becomes a subscript of a call of a
// member of a. A method call has no node type of its own here; it is a FunctionCall whose object
// is a DotOperator.
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseSuffixes (ExpPtr e)
{
    using namespace script_expression_parser;
    NestingGuard chain (*this, 0);

    for (;;)
    {
        auto l = location;

        if (matchIf (T::dot))
        {
            auto member = parseIdentifier();
            e = std::make_unique<DotOperator> (l, std::move (e), member);
        }
        else if (currentType == T::openParen)
        {
            auto call = std::make_unique<FunctionCall> (l);
            call->object = std::move (e);
            // The opening parenthesis was only looked at, not consumed, because this function
            // matches it itself.
            parseFunctionCallArguments (call->arguments);
            e = std::move (call);
        }
        else if (matchIf (T::openBracket))
        {
            auto subscript = std::make_unique<ArraySubscript> (l);
            subscript->object = std::move (e);
            subscript->index = parseExpression();
            match (T::closeBracket);
            e = std::move (subscript);
        }
        else if (matchesAny (T::plusplus, T::minusminus))
        {
            // Must be read before skip() moves on to the next token. A postfix step also leaves
            // the loop: its result is returned at once, and no suffix is read after it here.
            const bool isIncrement = currentType == T::plusplus;
            skip();
            return makeIncrement<PostAssignment> (l, std::move (e), isIncrement);
        }
        else
        {
            return e;
        }

        chain.deepen();
    }
}

// Starts at the opening parenthesis and ends after the closing one. A comma before the closing
// parenthesis is accepted, as the loop condition is tested again after it: f (1, 2,) has two
// arguments. An empty place, f (1,, 2), is refused by parseFactor().
void ScriptRoot::ScriptParser::parseFunctionCallArguments (std::vector<ExpPtr>& arguments)
{
    match (ScriptTokens::openParen);

    while (currentType != ScriptTokens::closeParen)
    {
        arguments.push_back (parseExpression());

        if (currentType == ScriptTokens::closeParen)
            break;

        match (ScriptTokens::comma);
    }

    match (ScriptTokens::closeParen);
}

// ns is given when parseIdentifierReference() has just read a namespace and its dot. It matters
// only to an identifier, which is then looked up in that namespace first.
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseFactor (JavascriptNamespace* ns)
{
    using namespace script_expression_parser;
    NestingGuard guard (*this);
    auto l = location;

    if (currentType == T::identifier)
        return parseSuffixes (parseIdentifierReference (ns));

    if (matchIf (T::openParen))
        return parseSuffixes (parseParenthesis());

    // There is no boolean literal node: true becomes the integer 1 and false the integer 0, so
    // true + 1 adds two integers.
    if (matchIf (T::true_))
        return parseSuffixes (std::make_unique<LiteralValue> (l, 1));

    if (matchIf (T::false_))
        return parseSuffixes (std::make_unique<LiteralValue> (l, 0));

    if (matchIf (T::null_))
        return parseSuffixes (std::make_unique<LiteralValue> (l, juce::var()));

    // undefined is a bare Expression node, the same one that replaces a Console expression, while
    // null above is a literal that holds a void juce::var.
    if (matchIf (T::undefined))
        return parseSuffixes (std::make_unique<Expression> (l));

    if (currentType == T::literal)
    {
        // The node copies the value before skip() replaces currentValue with that of the next
        // token.
        auto literalNode = std::make_unique<LiteralValue> (l, currentValue);
        skip();
        return parseSuffixes (std::move (literalNode));
    }

    if (matchIf (T::openBrace))
        return parseSuffixes (parseObjectLiteral());

    if (matchIf (T::openBracket))
        return parseSuffixes (parseArrayLiteral());

    // A function literal takes no suffixes, so a parenthesis right after its body does not call
    // it. Written as (function() { ... }) (3) it can be called, because the parenthesis branch
    // above does read suffixes.
    if (matchIf (T::function))
    {
        juce::Identifier name;
        auto function = parseFunctionDefinition (name);

        // The name is checked once the whole definition has been read, so this error is placed
        // after the function's body.
        if (name.isValid())
            location.throwError ("Inline functions definitions cannot have a name");

        auto* fo = dynamic_cast<FunctionObject*> (function.getObject());

        // Without captures a literal is enough: it hands out the one function object made here
        // each time it is evaluated. Captured expressions stand for values of the running code,
        // which are not known yet, so such a function gets a node of its own.
        if (fo != nullptr && ! fo->capturedLocals.empty())
            return std::make_unique<AnonymousFunctionWithCapture> (l, function);

        return std::make_unique<LiteralValue> (l, function);
    }

    if (matchIf (T::new_))
        location.throwError ("new is not supported anymore");

    if (matchIf (T::isDefined))
    {
        match (T::openParen);
        auto tested = parseExpression();
        match (T::closeParen);
        return std::make_unique<IsDefinedTest> (l, std::move (tested));
    }

    // Reached by a token that cannot start an expression, such as a stray comma or closing
    // bracket. throwError() does not return, so no value is needed here.
    location.throwError ("Found " + getTokenName (currentType) + " when expecting an expression");
}

// The opening parenthesis is already consumed. A single expression comes back as it is, without a
// node for the parentheses; only a comma makes an ExpressionList. Unlike an argument list, (a, b,)
// is refused, since an expression must follow each comma.
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseParenthesis()
{
    auto l = location;
    auto first = parseExpression();

    if (currentType != ScriptTokens::closeParen)
    {
        auto list = std::make_unique<ExpressionList> (l);
        list->expressions.push_back (std::move (first));

        while (currentType != ScriptTokens::closeParen)
        {
            match (ScriptTokens::comma);
            list->expressions.push_back (parseExpression());
        }

        first = std::move (list);
    }

    match (ScriptTokens::closeParen);
    return first;
}

ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseObjectLiteral()
{
    auto o = std::make_unique<ObjectDeclaration> (location);

    while (currentType != ScriptTokens::closeBrace)
    {
        // Read before match() moves on. The keys a and "a" give the same name; a number as key
        // fails in the match for an identifier.
        auto key = currentValue.toString();
        const bool isStringKey = currentType == ScriptTokens::literal && currentValue.isString();
        match (isStringKey ? ScriptTokens::literal : ScriptTokens::identifier);
        match (ScriptTokens::colon);

        // Empty text gets a null Identifier, because juce::Identifier asserts when it is made from
        // an empty string.
        o->names.add (key.isEmpty() ? juce::Identifier() : juce::Identifier (key));
        // Added in the same pass as its name, so that names and initialisers stay parallel: entry
        // i of one belongs to entry i of the other.
        o->initialisers.push_back (parseExpression());

        if (currentType == ScriptTokens::closeBrace)
            break;

        match (ScriptTokens::comma);
    }

    match (ScriptTokens::closeBrace);
    return o;
}

// The opening bracket is already consumed. [] gives an empty array, and a comma before the closing
// bracket adds no element: [1, 2,] has two.
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseArrayLiteral()
{
    auto a = std::make_unique<ArrayDeclaration> (location);

    while (currentType != ScriptTokens::closeBracket)
    {
        a->values.push_back (parseExpression());

        if (currentType == ScriptTokens::closeBracket)
            break;

        match (ScriptTokens::comma);
    }

    match (ScriptTokens::closeBracket);
    return a;
}

//==============================================================================
juce::var ScriptRoot::ScriptParser::parseFunctionDefinition (juce::Identifier& functionName)
{
    // The keyword was consumed by the caller, so functionCode will start at the name, or at the
    // first bracket of a function without one.
    auto start = location.location;

    if (currentType == ScriptTokens::identifier)
        functionName = parseIdentifier();

    auto* fo = new FunctionObject();
    // The var holds a reference from here on, so an error thrown while the body is parsed frees
    // the new object.
    juce::var function (fo);
    fo->scopeRegistry = getScopeRegistry();
    fo->locationName = location.getLocationName();
    fo->locationOffset = getByteOffset();

    parseFunctionParamsAndBody (*fo);

    fo->functionCode = juce::String (start, location.location);
    fo->setFunctionName (functionName);
    fo->description = lastComment;
    // Has to wait for the body, since its vars are added to the layout only while it is parsed.
    fo->prepareScopes();
    // The comment is used up, so that a later function without one does not get this description.
    lastComment = {};
    return function;
}

// Reads "[captures] (parameters) { body }", where the bracketed list may be missing. For function
// [c] (x, y) { var z; } the slots are x, y, c, z in that order.
void ScriptRoot::ScriptParser::parseFunctionParamsAndBody (FunctionObject& fo)
{
    using T = ScriptTokens;

    if (matchIf (T::openBracket))
    {
        while (currentType != T::closeBracket)
        {
            // Parsed before the parser's state is switched to the new function, so the names in
            // the list mean what they mean in the surrounding code.
            fo.capturedLocals.push_back (parseExpression());

            if (currentType == T::closeBracket)
                break;

            match (T::comma);
        }

        // A captured value is found by its name in the body and in the call layout, so an
        // expression without one, such as a + b, is refused.
        for (auto& captured : fo.capturedLocals)
            if (captured->referencedName().isNull())
                location.throwError ("Can't capture anonymous expressions");

        match (T::closeBracket);
    }

    match (T::openParen);

    while (currentType != T::closeParen)
    {
        auto parameterName = currentValue.toString();

        // Called for its error only: an identifier is consumed by skip() below, after its name has
        // been stored.
        if (currentType != T::identifier)
            match (T::identifier);

        fo.parameters.add (parameterName);
        skip();

        if (currentType == T::closeParen)
            break;

        match (T::comma);
    }

    match (T::closeParen);

    // The call layout after "this": the parameters, then the captured values; the body's
    // vars follow as the parser meets them.
    for (auto& p : fo.parameters)
        fo.addLocalSlot (p);

    for (auto& captured : fo.capturedLocals)
        fo.addLocalSlot (captured->referencedName());

    auto* previousFunction = currentlyParsedFunction;
    auto* previousEnclosing = enclosingInlineFunction;
    auto* previousInline = currentInlineFunction;

    // From here on names belong to the new function. An inline function around it moves to
    // enclosingInlineFunction, which makes parseInlineFunctionName() refuse its parameters and
    // locals instead of making references to them; their values can come in only as captures.
    currentlyParsedFunction = &fo;
    enclosingInlineFunction = currentInlineFunction;
    currentInlineFunction = nullptr;

    fo.body = parseBlock();

    // The code after the body belongs to the outer function again, so its slots and inline
    // parameters must be visible as before.
    currentlyParsedFunction = previousFunction;
    enclosingInlineFunction = previousEnclosing;
    currentInlineFunction = previousInline;
}

ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseArrowFunction (ExpPtr parameters)
{
    auto l = location;
    auto* fo = new FunctionObject();
    juce::var function (fo);
    fo->scopeRegistry = getScopeRegistry();
    fo->locationName = location.getLocationName();
    fo->locationOffset = getByteOffset();

    // Only plain names become parameters: a name that resolved to anything else is left out.
    if (auto* list = dynamic_cast<ExpressionList*> (parameters.get()))
    {
        for (auto& e : list->expressions)
            if (auto* name = dynamic_cast<UnqualifiedName*> (e.get()))
                fo->parameters.add (name->name);
    }
    else if (auto* name = dynamic_cast<UnqualifiedName*> (parameters.get()))
    {
        fo->parameters.add (name->name);
    }

    // A brace after the arrow opens a body of statements, so x => { ... } does not return an
    // object literal.
    if (matchIf (ScriptTokens::openBrace))
    {
        fo->body = parseStatementList();
        match (ScriptTokens::closeBrace);
    }
    else
    {
        // A body without braces is the returned value: x => x + 1 gets a single return statement.
        fo->body = std::make_unique<ReturnStatement> (l, parseExpression());
    }

    fo->prepareScopes();

    // The arrow is not a bare function literal: evaluating it assigns the function to the name
    // unusedArrow.
    return std::make_unique<Assignment> (l, std::make_unique<UnqualifiedName> (l, juce::Identifier ("unusedArrow"), true),
                                         std::make_unique<LiteralValue> (l, function));
}

//==============================================================================
ScriptRoot::JavascriptNamespace* ScriptRoot::ScriptParser::findNamespaceForStorage (int storageKind, JavascriptNamespace* ns, const juce::Identifier& name) const
{
    // Kind 0 looks among the registers, 1 among the constants and any other number among the
    // inline functions.
    auto holds = [storageKind, &name] (JavascriptNamespace* n)
    {
        switch (storageKind)
        {
            case 0:  return n->varRegister.getRegisterIndex (name) != -1;
            case 1:  return n->constObjects.contains (name);
            default: return n->getInlineFunction (name) != nullptr;
        }
    };

    // The given namespace is asked before specialData, the root's own storage, so its entry hides
    // one of the same name there.
    if (ns != nullptr && holds (ns))
        return ns;

    if (holds (specialData))
        return specialData;

    return nullptr;
}

// The first test that matches decides, so their order is the precedence of names: loop iterators,
// inline function parameters and locals, namespaces, captures, inline functions, constants,
// registers, API classes, globals, callback parameters and locals, and last plain names. Moving a
// test changes the meaning of scripts in which two kinds share a name.
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseIdentifierReference (JavascriptNamespace* ns)
{
    using T = ScriptTokens;
    auto l = location;
    auto name = pooledIdentifier (currentValue.toString());

    // An explicit prefix wins over the namespace being parsed. At the root this is null, as
    // findNamespaceForStorage() looks in specialData anyway.
    auto* effectiveNamespace = ns != nullptr ? ns : (currentNamespace != specialData ? currentNamespace : nullptr);

    // Inside namespace Foo, Foo.x means x of Foo.
    if (ns == nullptr && currentNamespace != specialData && name == currentNamespace->id)
    {
        skip();
        match (T::dot);

        if (currentType != T::identifier)
            match (T::identifier);

        name = pooledIdentifier (currentValue.toString());
        // The node, and any error it raises, should stand at x and not at the prefix.
        l = location;
    }

    if (auto iterator = parseIteratorName (l, name))
        return iterator;

    if (auto inlineName = parseInlineFunctionName (l, name))
        return inlineName;

    if (auto* namespaceOfName = specialData->findNamespace (name))
    {
        match (T::identifier);
        match (T::dot);
        // Comes back to this function with ns set if an identifier follows. The prefix only puts
        // that namespace first: a name it lacks is still looked for in the root and by the later
        // tests.
        return parseFactor (namespaceOfName);
    }

    // Asked before the storage lookups, so that inside the body a captured name means the value in
    // the call's scope and not a constant, register or global of the same name.
    if (isCapturedName (name))
    {
        parseIdentifier();
        return makePlainName (l, name);
    }

    // Each kind is searched in the namespace and in the root before the next kind is tried. An
    // inline function of the root therefore hides a constant of the same name in the namespace.
    if (auto* owner = findNamespaceForStorage (2, effectiveNamespace, name))
        return parseInlineFunctionCall (*owner->getInlineFunction (name));

    if (auto* owner = findNamespaceForStorage (1, effectiveNamespace, name))
    {
        parseIdentifier();
        // The node keeps the constant's index, so constants must hold their positions as long as
        // the parsed code is used.
        return std::make_unique<ConstReference> (l, owner, owner->constObjects.indexOf (name));
    }

    if (auto* owner = findNamespaceForStorage (0, effectiveNamespace, name))
    {
        parseIdentifier();
        return std::make_unique<RegisterName> (l, owner->varRegister, owner->varRegister.getRegisterIndex (name), name);
    }

    if (specialData->findApiClass (name) != nullptr)
        return parseApiConstant();

    // Only a global that exists by now is bound here; any other name goes on to the tests below.
    if (specialData->globals != nullptr && specialData->globals->hasProperty (name))
    {
        parseIdentifier();
        return std::make_unique<GlobalReference> (l, specialData->globals.get(), name);
    }

    if (auto callbackName = parseCallbackName (l, name))
        return callbackName;

    parseIdentifier();
    return makePlainName (l, name);
}

ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseIteratorName (const CodeLocation& l, const juce::Identifier& name)
{
    // The innermost loop of the name wins.
    for (auto entry = currentIterators.rbegin(); entry != currentIterators.rend(); ++entry)
    {
        if (entry->second == name)
        {
            if (entry->first != nullptr)
            {
                parseIdentifier();
                return std::make_unique<LoopStatement::IteratorName> (l, entry->first, name);
            }

            // An inner entry without a loop node ends the search, so an outer loop's iterator of
            // the same name is not used by mistake.
            break;
        }
    }

    return nullptr;
}

bool ScriptRoot::ScriptParser::isCapturedName (const juce::Identifier& name) const
{
    // Only the list of the function being read counts. A function nested in it must name the value
    // in its own brackets.
    if (currentlyParsedFunction != nullptr)
        for (auto& captured : currentlyParsedFunction->capturedLocals)
            if (captured->referencedName() == name)
                return true;

    return false;
}

// Plays two parts. In a function nested directly in an inline function it makes no node and only
// refuses names that would need the inline function's frame. In the inline function itself it
// makes the references, with parameters before locals, so a parameter hides a local of the same
// name.
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseInlineFunctionName (const CodeLocation& l, const juce::Identifier& name)
{
    if (enclosingInlineFunction != nullptr)
    {
        // A captured name is allowed although it matches a parameter or local, because the
        // function carries its own value for it.
        if (! isCapturedName (name))
        {
            if (enclosingInlineFunction->parameterNames.contains (name))
                location.throwError ("Can't reference inline function parameters in nested function body");

            if (enclosingInlineFunction->getLocalLayout().contains (name))
                location.throwError ("Can't reference local variables in nested function body");
        }
    }
    else if (currentInlineFunction != nullptr)
    {
        auto index = currentInlineFunction->parameterNames.indexOf (name);

        if (index != -1)
        {
            parseIdentifier();
            return std::make_unique<InlineFunction::ParameterReference> (l, *currentInlineFunction, index);
        }

        if (currentInlineFunction->getLocalLayout().contains (name))
        {
            parseIdentifier();
            return std::make_unique<LocalReference> (l, *currentInlineFunction, name);
        }
    }

    return nullptr;
}

ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseCallbackName (const CodeLocation& l, const juce::Identifier& name)
{
    if (currentlyParsedCallback.isValid())
    {
        if (auto* callback = specialData->findCallback (currentlyParsedCallback))
        {
            for (int i = 0; i < callback->numParameters; ++i)
            {
                if (callback->parameters[(size_t) i] == name)
                {
                    parseIdentifier();
                    // The node keeps the address of the value's slot, so the slot must stay in
                    // place while the parsed code is in use; a new value written there is seen
                    // without parsing again.
                    return std::make_unique<CallbackParameterReference> (l, &callback->parameterValues[(size_t) i]);
                }
            }

            // Only locals already declared at this point are found; an earlier use falls through
            // to a plain name.
            if (callback->localProperties.contains (name))
            {
                parseIdentifier();
                return std::make_unique<CallbackLocalReference> (l, callback, name);
            }
        }
    }

    return nullptr;
}

// In function (x) { y = x; var y; } x becomes a slot reference, but the first y stays an
// UnqualifiedName, as its var has not been read yet. Slots of outer functions are not looked at.
ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::makePlainName (const CodeLocation& l, const juce::Identifier& name) const
{
    // A parameter, captured value or var of the function being read gets its position in
    // the call's scope object.
    if (currentlyParsedFunction != nullptr)
        if (const auto slot = currentlyParsedFunction->getLocalSlot (name); slot != -1)
            return std::make_unique<FunctionLocalReference> (l, name, slot);

    return std::make_unique<UnqualifiedName> (l, name, false);
}

ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseInlineFunctionCall (InlineFunction::Object& f)
{
    auto l = location;
    auto call = std::make_unique<InlineFunction::FunctionCall> (l, f, true);
    parseIdentifier();

    // Without a parenthesis the name is a value, the function object itself, for instance to hand
    // it on; the call node made above is then dropped.
    if (currentType != ScriptTokens::openParen)
        return std::make_unique<LiteralValue> (l, juce::var (&f));

    match (ScriptTokens::openParen);

    while (currentType != ScriptTokens::closeParen)
    {
        call->parameterExpressions.push_back (parseExpression());

        if (currentType == ScriptTokens::closeParen)
            break;

        match (ScriptTokens::comma);
    }

    const auto numGiven = (int) call->parameterExpressions.size();

    // Checked while the closing parenthesis is still the current token, so the error is placed at
    // the end of the call. A mismatch is found at parse time, before any of the code runs.
    if (numGiven != f.getNumParameters())
        location.throwError ("Inline function call " + f.name.toString() + ": parameter amount mismatch: " + juce::String (numGiven)
                             + " (Expected: " + juce::String (f.getNumParameters()) + ")");

    match (ScriptTokens::closeParen);
    return call;
}

ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseApiConstant()
{
    auto l = location;
    auto className = parseIdentifier();
    // Not null here: parseIdentifierReference() calls this function only after findApiClass() has
    // found the same name.
    auto* apiClass = specialData->findApiClass (className);
    match (ScriptTokens::dot);
    auto memberName = parseIdentifier();

    // Constants are tried before functions, so a constant hides a function of the same name.
    auto constantIndex = apiClass->findConstant (memberName);

    // API constants are copied now: later changes of the class do not reach parsed code.
    if (apiClass->getNumConstants() > 0 && constantIndex != -1)
        return std::make_unique<ApiConstant> (l, apiClass->getConstantValue (constantIndex));

    return parseApiCall (*apiClass, className, memberName);
}

ScriptRoot::ScriptParser::ExpPtr ScriptRoot::ScriptParser::parseApiCall (ApiClass& apiClass, const juce::Identifier&, const juce::Identifier& memberName)
{
    auto l = location;
    int slot = -1, numArguments = -1;
    apiClass.findFunction (memberName, slot, numArguments);

    const auto displayName = apiClass.getObjectName().toString() + "." + memberName.toString();

    // The constants were searched before this call, so the member is neither of the two.
    if (slot == -1)
        location.throwError ("Function / constant not found: " + displayName);

    auto call = std::make_unique<ApiCall> (l, &apiClass, slot, numArguments, memberName);
    match (ScriptTokens::openParen);

    while (currentType != ScriptTokens::closeParen)
    {
        // Tested before the next argument is parsed, so the error stands at the first one too
        // many: with two expected, at the start of the third.
        if ((int) call->arguments.size() >= numArguments)
            location.throwError ("Too many arguments in API call " + displayName + "(). Expected: " + juce::String (numArguments));

        call->arguments.push_back (parseExpression());

        if (currentType == ScriptTokens::closeParen)
            break;

        match (ScriptTokens::comma);
    }

    const auto numGiven = (int) call->arguments.size();

    // Too many arguments were refused in the loop, so only too few can be left to report.
    if (numGiven < numArguments)
        location.throwError ("Call to " + displayName + "(): argument number mismatch : " + juce::String (numGiven)
                             + " (Expected : " + juce::String (numArguments) + ")");

    match (ScriptTokens::closeParen);
    return call;
}

} // namespace quor
