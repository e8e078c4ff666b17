/*
 * Checks the syntax tree built by the script parser: node types, access to children and their
 * replacement, constant detection, and references that outlive their engine. ParsedExpression
 * pairs a parser with an engine and hands over the engine's special data; a test then parses and
 * inspects the returned nodes with dynamic_cast. childAt() and swapChild() work together, as the
 * child found by index is the key to the slot that is exchanged. Tests that need executed
 * declarations, or an engine they can delete, bring their own engine.
 */
#include "ScriptTestSupport.h"

namespace quor::script_test
{
namespace tree_tests
{
    struct ParsedExpression
    {
        explicit ParsedExpression (const juce::String& code) : parser (code, {})
        {
            // Must happen before the first parse call, as the parser looks up declared names
            // through this data.
            parser.setSpecialData (engine.getRootObject()->getSpecialData());
        }

        // Declared before the parser, so it is built first and destroyed last.
        QuorJavascriptEngine engine;
        ScriptRoot::ScriptParser parser;
    };
} // namespace tree_tests

using namespace tree_tests;

// "++x" is parsed as x = x + 1. The assignment owns the sum through newValue, while target is a
// plain pointer to the sum's left operand; whoever replaces that operand has to renew target too.
TEST (ScriptTree, PrefixIncrementIsASelfAssignmentSharingItsTarget)
{
    for (auto* code : { "++x", "--x" })
    {
        ParsedExpression p (code);
        auto e = p.parser.parseExpression();

        auto* self = dynamic_cast<ScriptRoot::SelfAssignment*> (e.get());
        ASSERT_NE (self, nullptr) << code;

        auto* op = dynamic_cast<ScriptRoot::BinaryOperatorBase*> (self->newValue.get());
        ASSERT_NE (op, nullptr) << code;
        EXPECT_EQ (op->operation, code[0] == '+' ? ScriptTokens::plus : ScriptTokens::minus);
        EXPECT_EQ (op->lhs.get(), self->target) << "the target is the operation's own left operand, not a copy";
        EXPECT_NE (dynamic_cast<ScriptRoot::UnqualifiedName*> (self->target), nullptr);

        auto* one = dynamic_cast<ScriptRoot::LiteralValue*> (op->rhs.get());
        ASSERT_NE (one, nullptr);
        // This 1 is made by the parser as an int, whereas a 1 written in a script is read as
        // int64.
        EXPECT_EQ (describe (one->value), "int 1");
    }
}

TEST (ScriptTree, ChildrenAreListedAndReplacedInTheirOrder)
{
    ParsedExpression p ("if (a) b(); else c();");
    auto statement = p.parser.parseStatement();
    auto* ifStatement = dynamic_cast<ScriptRoot::IfStatement*> (statement.get());
    ASSERT_NE (ifStatement, nullptr);

    auto* oldCondition = ifStatement->childAt (0);
    EXPECT_EQ (oldCondition, ifStatement->condition.get());
    EXPECT_EQ (ifStatement->childAt (1), ifStatement->trueBranch.get());
    EXPECT_EQ (ifStatement->childAt (2), ifStatement->falseBranch.get());
    // Asking past the last child gives null, which is how a walk over the children finds its end.
    EXPECT_EQ (ifStatement->childAt (3), nullptr);

    // The holder carries the new child in and, for this kind of slot, the old one out, so the raw
    // pointers taken above stay valid after the swap.
    ScriptRoot::Statement::Ptr holder = std::make_unique<ScriptRoot::LiteralValue> (statement->location, 1);
    auto* newCondition = holder.get();
    EXPECT_TRUE (ifStatement->swapChild (holder, oldCondition));
    EXPECT_EQ (ifStatement->condition.get(), newCondition);
    EXPECT_EQ (holder.get(), oldCondition) << "an expression slot hands the old child back";

    ScriptRoot::Statement::Ptr stranger = std::make_unique<ScriptRoot::LiteralValue> (statement->location, 2);
    ScriptRoot::LiteralValue unrelated (statement->location, 3);
    EXPECT_FALSE (ifStatement->swapChild (stranger, &unrelated)) << "a child the node does not hold changes nothing";
    // A refused swap leaves the new node with its holder.
    EXPECT_NE (stranger, nullptr);
}

TEST (ScriptTree, ReplacingACallArgumentDeletesTheOldOne)
{
    ParsedExpression p ("f(1, 2, 3)");
    auto e = p.parser.parseExpression();
    auto* call = dynamic_cast<ScriptRoot::FunctionCall*> (e.get());
    ASSERT_NE (call, nullptr);
    ASSERT_EQ (call->arguments.size(), 3u);

    // Child 0 is the called object, so argument n is child n + 1: child 2 is arguments[1], the
    // literal 2.
    EXPECT_EQ (call->childAt (0), call->object.get());
    auto* second = call->childAt (2);
    EXPECT_EQ (second, call->arguments[1].get());

    ScriptRoot::Statement::Ptr holder = std::make_unique<ScriptRoot::LiteralValue> (e->location, 20);
    // From here on the pointer in second dangles and must not be used.
    EXPECT_TRUE (call->swapChild (holder, second));
    EXPECT_EQ (holder, nullptr) << "a list slot deletes the old element and leaves the holder empty";

    ScriptFixture f;
    EXPECT_EQ (describe (dynamic_cast<ScriptRoot::LiteralValue*> (call->arguments[1].get())->value), "int 20");
}

TEST (ScriptTree, ConstantsAreKnownToTheTree)
{
    struct Case { const char* expression; bool constant; };
    const Case cases[] = {
        { "1 + 2",        true },
        { "(1, x)",       true },    // a parenthesised list has no value to depend on
        { "1 + x",        false },
        { "[1]",          false },
        { "isDefined(1)", true },
        { "1 ? 2 : 3",    true },
        { "x = 1",        false },
    };

    for (auto& c : cases)
    {
        ParsedExpression p (c.expression);
        EXPECT_EQ (p.parser.parseExpression()->hasConstantValue(), c.constant) << c.expression;
    }

    // These names need an engine that has run the declarations. Both become a ConstReference, but
    // only the number counts as constant, since the contents of a const list can still change.
    ScriptFixture f;
    ASSERT_EQ (f.run ("const var number = 1; const var list = [1];"), "");

    for (auto [name, constant] : { std::pair<const char*, bool> { "number", true }, { "list", false } })
    {
        ScriptRoot::ScriptParser parser (name, {});
        parser.setSpecialData (f.engine.getRootObject()->getSpecialData());
        auto e = parser.parseExpression();
        EXPECT_NE (dynamic_cast<ScriptRoot::ConstReference*> (e.get()), nullptr) << name;
        EXPECT_EQ (e->hasConstantValue(), constant) << name;
    }
}

TEST (ScriptTree, AReferenceToADestroyedNamespaceReadsVoid)
{
    // Held by a raw pointer so that it can be deleted while the parser and the parsed tree are
    // still alive.
    auto* engine = new QuorJavascriptEngine();
    ASSERT_TRUE (engine->execute ("namespace N { const var c = 5; }", true, {}).wasOk());

    ScriptRoot::ScriptParser parser ("N.c", {});
    parser.setSpecialData (engine->getRootObject()->getSpecialData());
    auto e = parser.parseExpression();

    // Evaluating with an empty scope works because the reference finds its value without one.
    ScriptRoot::EvaluationScope empty;
    EXPECT_EQ ((int) e->evaluate (empty), 5);

    delete engine;
    // The reference has to notice that its namespace is gone and give void instead of reading
    // freed memory.
    EXPECT_TRUE (e->evaluate (empty).isVoid());
}

} // namespace quor::script_test
