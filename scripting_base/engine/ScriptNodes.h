#pragma once

#include "scripting_base/engine/ScriptTokenReader.h"
#include "scripting_base/engine/ScriptStackBudget.h"
#include "scripting_base/engine/ScriptNumber.h"
#include "scripting_base/engine/ScriptCallScope.h"
#include "scripting_base/engine/ScriptObject.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting_base/api/ScopedBypassable.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/helpers/ScriptSizeLimits.h"
#include <cstring>

namespace quor
{

/** The scope record handed down the node tree: one per callback run or function call.
    Blocks, ifs and loops share the record of their body. */
struct ScriptRoot::EvaluationScope
{
    /** The record's scope object, not held: whoever makes a record keeps its object alive
        for the record's life (the engine its root, a call its scope), so that making a
        record for each call changes no reference count. */
    class ScopeObjectPointer
    {
    public:
        ScopeObjectPointer() noexcept = default;
        ScopeObjectPointer (juce::DynamicObject* o) noexcept : object (o) {}
        ScopeObjectPointer& operator= (juce::DynamicObject* o) noexcept { object = o; return *this; }

        juce::DynamicObject* get() const noexcept { return object; }
        juce::DynamicObject* operator->() const noexcept { return object; }
        juce::DynamicObject& operator*() const noexcept { return *object; }
        bool operator== (std::nullptr_t) const noexcept { return object == nullptr; }
        bool operator!= (std::nullptr_t) const noexcept { return object != nullptr; }

    private:
        juce::DynamicObject* object = nullptr;
    };

    const EvaluationScope* parent = nullptr;
    RootObject* root = nullptr;
    ScopeObjectPointer scopeObject;

    /** Set for the record of a script function's call, whose scope object loses no
        property while the call runs (the call removes "this" and its locals only after
        its body): a lookup passing through may then skip the object when a mask of its
        names (one bit per name) lacks the name's bit. The mask is made again whenever the
        object's size has changed, so properties added while the call runs (its vars, or a
        callee's this.x) are always seen. Names are looked up along the callers' records,
        so a recursion would otherwise scan every caller's scope for a global name. */
    bool isCallRecord = false;

    /** Set (with isCallRecord) when the scope object is a ScriptCallScope that only this
        record runs in. Such records also keep the mask of the names of the run of such
        callers above them: a lookup that finds none of its bit there goes on at the first
        record above that run at once. The callers' mask is made when first asked for and
        again after any ScriptCallScope changed its shape through a path that might touch
        a suspended caller (ScriptCallScope's generation), so it never misses a name. */
    bool isChainedCallRecord = false;

    /** The innermost stored property of the name along the chain, or nullptr. The
        optional hint, kept by the looking node, speeds up repeated lookups. Inline: every
        variable access runs it. */
    juce::var* findProperty (const juce::Identifier& name, std::atomic<int>* hint = nullptr) const
    {
        const juce::DynamicObject* lastSearched = nullptr;
        const auto bit = getNameBit (name);

        for (auto* s = this; s != nullptr;)
        {
            // Blocks and the top level share their record's object: each object is searched once.
            if (auto* o = s->scopeObject.get(); o != nullptr && o != lastSearched)
            {
                if (! s->isCallRecord)
                {
                    if (auto* v = findOwnProperty (*o, name, hint))
                        return v;
                }
                else if (auto* v = findAtHint (*o, name, hint))
                {
                    return v;
                }
                else if (s->mayHold (*o, bit))
                {
                    if (auto* scanned = findOwnProperty (*o, name, hint))
                        return scanned;
                }

                lastSearched = o;
            }

            s = s->isChainedCallRecord && ! s->callersMayHold (bit) ? s->firstRecordAboveCallers : s->parent;
        }

        if (root != nullptr && root != lastSearched)
            return findOwnProperty (*root, name, hint);

        return nullptr;
    }

    /** The name's bit in the masks: names compare by their pooled text's address. */
    static juce::uint64 getNameBit (const juce::Identifier& name) noexcept
    {
        const auto address = (juce::uint64) (juce::pointer_sized_uint) name.getCharPointer().getAddress();
        return (juce::uint64) 1 << ((address * 0x9e3779b97f4a7c15ull) >> 58);
    }

    /** The stored value of the name at the hinted position of the object, or nullptr. */
    static juce::var* findAtHint (juce::DynamicObject& o, const juce::Identifier& name, std::atomic<int>* hint) noexcept
    {
        if (hint == nullptr)
            return nullptr;

        const auto& properties = o.getProperties();
        auto* first = properties.begin();
        const int h = hint->load (std::memory_order_relaxed);
        return h < (int) (properties.end() - first) && first[h].name == name ? const_cast<juce::var*> (&first[h].value) : nullptr;
    }

    /** The value at a position fixed when the script was parsed, when the name is stored
        there; nullptr otherwise (the caller then looks the name up). */
    static juce::var* findAtSlot (const juce::NamedValueSet& properties, int slot, const juce::Identifier& name) noexcept
    {
        auto* first = properties.begin();
        return juce::isPositiveAndBelow (slot, (int) (properties.end() - first)) && first[slot].name == name
                   ? const_cast<juce::var*> (&first[slot].value)
                   : nullptr;
    }

    /** The innermost scope object's value at a fixed position, when it holds the name there:
        that is what a lookup along the chain finds first, as names are unique in an object. */
    juce::var* findInOwnSlot (int slot, const juce::Identifier& name) const noexcept
    {
        auto* o = scopeObject.get();
        return o != nullptr ? findAtSlot (o->getProperties(), slot, name) : nullptr;
    }

    /** The index of an object a lookup passes through, when it has one to use: a script's
        object, the variables all scripts share, or the root (the script's top-level scope). */
    static NameIndexedObject* findIndexedScope (juce::DynamicObject& o) noexcept
    {
        if (auto* indexed = ScriptObject::findIndexed (o))
            return indexed;

        return o.getProperties().size() > NameIndexedObject::indexThreshold && isExactType<RootObject> (&o) ? static_cast<RootObject*> (&o) : nullptr;
    }

    /** The stored value of the name in one object, or nullptr. Identifiers compare by
        pointer; the hint is the position the name was last found at (in any object), tried
        first and updated when a scan finds the name elsewhere. A large indexed object is
        looked up in its index instead of scanned. */
    static juce::var* findOwnProperty (juce::DynamicObject& o, const juce::Identifier& name, std::atomic<int>* hint) noexcept
    {
        const auto& properties = o.getProperties();
        auto* first = properties.begin();
        const auto size = (int) (properties.end() - first);

        if (hint != nullptr)
            if (const int h = hint->load (std::memory_order_relaxed); h < size && first[h].name == name)
                return const_cast<juce::var*> (&first[h].value);

        if (auto* indexed = findIndexedScope (o))
        {
            const int position = indexed->findPosition (name);

            if (position < 0)
                return nullptr;

            if (hint != nullptr)
                hint->store (position, std::memory_order_relaxed);

            return const_cast<juce::var*> (&first[position].value);
        }

        for (int i = 0; i < size; ++i)
        {
            if (first[i].name == name)
            {
                if (hint != nullptr)
                    hint->store (i, std::memory_order_relaxed);

                return const_cast<juce::var*> (&first[i].value);
            }
        }

        return nullptr;
    }

private:
    // The mask of the scope object's names and the size and shape generation it was made
    // at (isCallRecord only; a record belongs to the thread whose call stack holds it).
    mutable juce::uint64 nameMask = 0;
    mutable int maskedSize = -1;
    mutable juce::uint32 maskedGeneration = 0;

    // The names of the run of chained call records above this one (isChainedCallRecord
    // only), the record after that run, and the generation the mask was made at.
    mutable juce::uint64 callersMask = 0;
    mutable const EvaluationScope* firstRecordAboveCallers = nullptr;
    mutable juce::uint32 callersGeneration = 0;
    mutable bool callersKnown = false;

    juce::uint64 getOwnMask (juce::DynamicObject& o) const noexcept
    {
        const auto& properties = o.getProperties();
        auto* first = properties.begin();
        const auto size = (int) (properties.end() - first);
        const auto generation = ScriptCallScope::getShapeGeneration();

        if (size != maskedSize || generation != maskedGeneration)
        {
            nameMask = 0;

            for (int i = 0; i < size; ++i)
                nameMask |= getNameBit (first[i].name);

            maskedSize = size;
            maskedGeneration = generation;
        }

        return nameMask;
    }

    bool mayHold (juce::DynamicObject& o, juce::uint64 bit) const noexcept { return (getOwnMask (o) & bit) != 0; }

    /** False when no chained caller above (up to the first other record) may hold the bit. */
    bool callersMayHold (juce::uint64 bit) const noexcept
    {
        const auto generation = ScriptCallScope::getShapeGeneration();

        if (! callersKnown || callersGeneration != generation)
        {
            juce::uint64 mask = 0;
            auto* a = parent;

            for (; a != nullptr && a->isChainedCallRecord; a = a->parent)
            {
                mask |= a->getOwnMask (*a->scopeObject);

                // A caller whose own mask of its callers is current finishes the walk.
                if (a->callersKnown && a->callersGeneration == generation)
                {
                    mask |= a->callersMask;
                    a = a->firstRecordAboveCallers;
                    break;
                }
            }

            callersMask = mask;
            firstRecordAboveCallers = a;
            callersGeneration = generation;
            callersKnown = true;
        }

        return (callersMask & bit) != 0;
    }
};

//==============================================================================
/** Every node is a statement; execute() runs it and reports how it ended. A node owns
    its children, and copies the parser's location when it is built, which is where its
    errors are reported. */
struct ScriptRoot::Statement
{
    /** stopReached: a run that stops quietly has stopped (RootObject::checkTimeout); every
        node passes it on at once, up to the entry of the run. */
    enum ExecutionResult { normal = 0, returnReached = 1, breakReached = 2, continueReached = 3, stopReached = 4 };
    using Ptr = std::unique_ptr<Statement>;

    explicit Statement (const CodeLocation& l) : location (l) {}
    virtual ~Statement() = default;

    /** Runs the node; a return statement writes its value to returnedValue when given. */
    virtual ExecutionResult execute (const EvaluationScope&, juce::var* /*returnedValue*/) { return normal; }

    // The tree-walking interface for an optimising pass (none runs yet).
    virtual bool hasConstantValue() const { return false; }
    virtual Statement* childAt (int /*index*/) { return nullptr; }

    /** Replaces oldChild (compared by identity) with newChild; the displaced child is
        handed back in newChild or deleted, as each slot kind says. */
    virtual bool swapChild (Ptr& /*newChild*/, Statement* /*oldChild*/) { return false; }

    CodeLocation location;

    /** Raises "Script nesting too deep" here once the thread's stack budget is spent;
        nodes whose children may nest deeply call it before evaluating them. True when a
        quiet run stopped on it (CodeLocation::raise): the node ends at once with a
        neutral value. */
    [[nodiscard]] bool checkNesting() const
    {
        if (! ScriptStackBudget::isNestingExhausted())
            return false;

        location.raise (ScriptStackBudget::nestingTooDeepText);
        return true;
    }

    /** Whether the run on the calling thread stopped quietly (a failure or the budget on the
        audio thread): the failing node gave a neutral value instead of throwing, so a store,
        branch, call or return that would complete with it ends instead. Checked after the
        operands are evaluated; one thread-local read. */
    static bool runHasStopped() noexcept { return QuorJavascriptEngine::RunScope::isInnermostRunStoppedQuietly(); }

protected:
    // The three ways a node replaces a child: an expression slot, a statement slot and a list of expressions.
    template <typename ExpressionType>
    static bool swapIfSameExpression (Ptr& newChild, Statement* oldChild, std::unique_ptr<ExpressionType>& member);
    static bool swapIfSameStatement (Ptr& newChild, Statement* oldChild, Ptr& member);

    template <typename ExpressionType>
    static bool swapIfInList (Ptr& newChild, Statement* oldChild, std::vector<std::unique_ptr<ExpressionType>>& list);

    template <typename Container>
    static Statement* childOfList (Container& list, int index)
    {
        return juce::isPositiveAndBelow (index, (int) list.size()) ? list[(size_t) index].get() : nullptr;
    }
};

/** A node that yields a value. The plain expression is the empty one: undefined. */
struct ScriptRoot::Expression : public Statement
{
    using Ptr = std::unique_ptr<Expression>;
    using Statement::Statement;

    virtual juce::var evaluate (const EvaluationScope&) { return juce::var::undefined(); }

    /** Stores through the expression; nodes that cannot be assigned raise
        "Cannot assign to this expression!". */
    virtual void assignValue (const EvaluationScope&, const juce::var&) { location.raise ("Cannot assign to this expression!"); }

    /** The name a reference node reads; empty for other nodes. */
    virtual juce::Identifier referencedName() const { return {}; }

    /** The cell a reference node reads and writes, found now; null for nodes that hold no
        cell of their own. A caller may use the cell only until anything else runs (a
        further evaluation may move the scope's cells). */
    virtual juce::var* getStoragePointer (const EvaluationScope&) { return nullptr; }

    /** True when evaluating the node changes nothing (reading names, literals, operators
        over such nodes): its evaluation may then move before or after another's. */
    virtual bool isFreeOfSideEffects() const { return false; }

    /** The node's value where it is kept (a literal, a variable's cell, an array element),
        to be read at once without copying it; null when the node must be evaluated. The
        pointer is good only until anything else runs. */
    virtual const juce::var* peekValue (const EvaluationScope&) { return nullptr; }

    /** This node as a member access, or nullptr: calls ask it on every run. */
    virtual DotOperator* asDotOperator() noexcept { return nullptr; }

    /** Evaluates the node for a caller that takes numbers unboxed (operators, conditions,
        assignments): a number goes into `number` and null is returned; any other value is
        returned, kept in `holder` or where the node keeps it (as peekValue(): good only
        until anything else runs). Operators override it to give their numbers without
        making a var. */
    virtual const juce::var* evaluateNumber (const EvaluationScope& s, ScriptNumber& number, ScriptValueHolder& holder)
    {
        if (auto* kept = peekValue (s))
            return ScriptNumber::read (*kept, number) ? nullptr : kept;

        auto& v = holder.set (evaluate (s));
        return ScriptNumber::read (v, number) ? nullptr : &v;
    }

    /** The cell an assignment of a number may overwrite directly, found now: the same cell
        assignValue() would store into, when assigning there is a plain store; null for
        nodes that store in another way (those get assignValue()). */
    virtual juce::var* getNumberCell (const EvaluationScope&) { return nullptr; }

    /** The value as a condition (if, loops, && and ||, ?:), without a var for numbers. */
    bool evaluateCondition (const EvaluationScope& s)
    {
        ScriptNumber n;
        ScriptValueHolder holder;

        if (auto* v = evaluateNumber (s, n, holder))
            return (bool) *v;

        return n.toBool();
    }

    /** Stores a number through the node: directly into its cell when that holds a plain
        value (nothing to take apart), else through assignValue(). */
    void assignNumber (const EvaluationScope& s, const ScriptNumber& n)
    {
        if (auto* cell = getNumberCell (s); cell != nullptr && ScriptNumber::isPlainValue (*cell))
            n.storeIn (*cell);
        else
            assignValue (s, n.toVar());
    }

    /** The value is dropped: a nested value only it held is taken apart level by level
        (a million-deep value would overflow the stack if it went at once). */
    ExecutionResult execute (const EvaluationScope& s, juce::var*) override
    {
        auto value = evaluate (s);
        dropValue (value);
        return normal;
    }

protected:
    /** Drops a statement's value: plain values need no care (most statements give one). */
    static void dropValue (juce::var& value)
    {
        if (! ScriptNumber::isPlainValue (value) && (value.isObject() || value.isArray()))
            ScriptValueGraph::release (value);
    }
};

using ScriptStatementPtr = ScriptRoot::Statement::Ptr;
using ScriptExpressionPtr = ScriptRoot::Expression::Ptr;

template <typename ExpressionType>
bool ScriptRoot::Statement::swapIfSameExpression (Ptr& newChild, Statement* oldChild, std::unique_ptr<ExpressionType>& member)
{
    if (oldChild == nullptr || member.get() != oldChild)
        return false;

    auto* incoming = newChild.release();
    newChild.reset (member.release());
    member.reset (dynamic_cast<ExpressionType*> (incoming));

    if (member == nullptr)
        delete incoming;

    return true;
}

template <typename ExpressionType>
bool ScriptRoot::Statement::swapIfInList (Ptr& newChild, Statement* oldChild, std::vector<std::unique_ptr<ExpressionType>>& list)
{
    for (auto& e : list)
    {
        if (oldChild != nullptr && e.get() == oldChild)
        {
            auto* incoming = newChild.release();
            e.reset (dynamic_cast<ExpressionType*> (incoming));

            if (e == nullptr)
                delete incoming;

            return true;
        }
    }

    return false;
}

//==============================================================================
// Simple expressions

struct ScriptRoot::LiteralValue : public Expression
{
    LiteralValue (const CodeLocation& l, const juce::var& v) : Expression (l), value (v) {}
    juce::var evaluate (const EvaluationScope&) override { return value; }
    bool hasConstantValue() const override { return true; }
    bool isFreeOfSideEffects() const override { return true; }
    const juce::var* peekValue (const EvaluationScope&) override { return &value; }

    // The literal read directly: operands that are literals cost one virtual call, not two.
    const juce::var* evaluateNumber (const EvaluationScope&, ScriptNumber& number, ScriptValueHolder&) override
    {
        return ScriptNumber::read (value, number) ? nullptr : &value;
    }

    juce::var value;
};

/** A constant of an API class, copied when the script was parsed. */
struct ScriptRoot::ApiConstant : public LiteralValue
{
    using LiteralValue::LiteralValue;
};

/** A parenthesised list with commas: its value is void and no member is evaluated. */
struct ScriptRoot::ExpressionList : public Expression
{
    using Expression::Expression;
    juce::var evaluate (const EvaluationScope&) override { return {}; }
    bool hasConstantValue() const override { return true; }
    Statement* childAt (int i) override { return childOfList (expressions, i); }
    std::vector<Expression::Ptr> expressions;
};

struct ScriptRoot::ObjectDeclaration : public Expression
{
    using Expression::Expression;
    juce::var evaluate (const EvaluationScope&) override;
    Statement* childAt (int i) override { return childOfList (initialisers, i); }
    bool swapChild (Statement::Ptr& n, Statement* o) override { return swapIfInList (n, o, initialisers); }
    juce::Array<juce::Identifier> names;
    std::vector<Expression::Ptr> initialisers;
};

struct ScriptRoot::ArrayDeclaration : public Expression
{
    using Expression::Expression;
    juce::var evaluate (const EvaluationScope&) override;
    Statement* childAt (int i) override { return childOfList (values, i); }
    bool swapChild (Statement::Ptr& n, Statement* o) override { return swapIfInList (n, o, values); }
    std::vector<Expression::Ptr> values;
};

/** isDefined (x): false for undefined and void, true for anything else. */
struct ScriptRoot::IsDefinedTest : public Expression
{
    IsDefinedTest (const CodeLocation& l, Expression::Ptr e) : Expression (l), test (std::move (e)) {}
    juce::var evaluate (const EvaluationScope& s) override;
    bool hasConstantValue() const override { return test->hasConstantValue(); }
    Statement* childAt (int i) override { return i == 0 ? test.get() : nullptr; }
    Expression::Ptr test;
};

struct ScriptRoot::Assignment : public Expression
{
    Assignment (const CodeLocation& l, Expression::Ptr dest, Expression::Ptr source)
        : Expression (l), target (std::move (dest)), newValue (std::move (source)) {}

    juce::var evaluate (const EvaluationScope& s) override
    {
        if (checkNesting())
            return {};

        // Held, not a local: when the target refuses the value with an error, the unwinding
        // drops it level by level as every other script value.
        ScriptValueHolder held;
        auto& value = held.set (newValue->evaluate (s));

        if (runHasStopped())
            return {};

        target->assignValue (s, value);
        return value;
    }

    /** As a statement: a number is stored without a var where the target allows it. */
    ExecutionResult execute (const EvaluationScope& s, juce::var*) override;

    Statement* childAt (int i) override { return i == 0 ? target.get() : i == 1 ? newValue.get() : nullptr; }
    bool swapChild (Statement::Ptr& n, Statement* o) override { return swapIfSameExpression (n, o, newValue); }

    Expression::Ptr target, newValue;
};

/** a += b and prefix ++/--: the value expression already holds the target as its left
    operand, so the target is not owned here. */
struct ScriptRoot::SelfAssignment : public Expression
{
    SelfAssignment (const CodeLocation& l, Expression* dest, Expression::Ptr source, TokenType op);

    /** A string grown by += is appended to in its own cell, with room to grow into, so that
        building a text piece by piece takes linear time; everything else stores the
        operator's result. The target is evaluated before the added value either way. */
    juce::var evaluate (const EvaluationScope& s) override;
    ExecutionResult execute (const EvaluationScope& s, juce::var*) override;
    const juce::var* evaluateNumber (const EvaluationScope& s, ScriptNumber& number, ScriptValueHolder& holder) override;

    Statement* childAt (int i) override { return i == 0 ? newValue.get() : nullptr; }

    Expression* target;
    Expression::Ptr newValue;
    TokenType operation;

private:
    juce::var appendInPlace (const EvaluationScope& s, juce::var currentValue, const juce::var& addedValue);

    // The addition whose left operand is the target (+= and prefix ++), or null.
    AdditionOp* concatenation = nullptr;
};

/** Postfix ++/--: stores the new value and gives the old one. */
struct ScriptRoot::PostAssignment : public SelfAssignment
{
    using SelfAssignment::SelfAssignment;

    juce::var evaluate (const EvaluationScope& s) override
    {
        ScriptValueHolder oldValue, held;
        oldValue.set (target->evaluate (s));
        auto& value = held.set (newValue->evaluate (s));

        if (runHasStopped())
            return {};

        target->assignValue (s, value);
        return oldValue.take();
    }

    /** As a statement (i++ in a loop's step) the old value is not needed: numbers are
        stored without a var. The target is still read first, as evaluate() reads it. */
    ExecutionResult execute (const EvaluationScope& s, juce::var*) override;

    // The old value, as evaluate() gives it (not the prefix form's new value).
    const juce::var* evaluateNumber (const EvaluationScope& s, ScriptNumber& number, ScriptValueHolder& holder) override
    {
        return Expression::evaluateNumber (s, number, holder);
    }
};

//==============================================================================
// Operators

struct ScriptRoot::BinaryOperatorBase : public Expression
{
    BinaryOperatorBase (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b, TokenType op)
        : Expression (l), lhs (std::move (a)), rhs (std::move (b)), operation (op) {}

    bool hasConstantValue() const override { return lhs->hasConstantValue() && rhs->hasConstantValue(); }
    bool isFreeOfSideEffects() const override { return lhs->isFreeOfSideEffects() && rhs->isFreeOfSideEffects(); }
    Statement* childAt (int i) override { return i == 0 ? lhs.get() : i == 1 ? rhs.get() : nullptr; }

    bool swapChild (Statement::Ptr& n, Statement* o) override
    {
        rightOperandIsFree.store (unknown, std::memory_order_relaxed);
        return swapIfSameExpression (n, o, lhs) || swapIfSameExpression (n, o, rhs);
    }

    /** Whether the right operand changes nothing when evaluated, so that the left one's
        value may be read in place before it (decided once, on the first evaluation). */
    bool isRightOperandFree()
    {
        auto answer = rightOperandIsFree.load (std::memory_order_relaxed);

        if (answer == unknown)
        {
            answer = rhs->isFreeOfSideEffects() ? yes : no;
            rightOperandIsFree.store (answer, std::memory_order_relaxed);
        }

        return answer == yes;
    }

    Expression::Ptr lhs, rhs;
    TokenType operation;

private:
    enum : juce::int8 { unknown = -1, no = 0, yes = 1 };
    std::atomic<juce::int8> rightOperandIsFree { unknown };
};

/** An operator that combines two values by their kinds: two numbers as doubles or as
    64-bit integers, objects and arrays, or else the two values as strings. A kind the
    operator does not support raises "'op' is not allowed on the <Type> type". */
struct ScriptRoot::BinaryOperator : public BinaryOperatorBase
{
    using BinaryOperatorBase::BinaryOperatorBase;

    juce::var evaluate (const EvaluationScope& s) override;

    /** Numbers go through without a var: both operands numbers give a number. */
    const juce::var* evaluateNumber (const EvaluationScope& s, ScriptNumber& number, ScriptValueHolder& holder) override;

    /** The operator applied to two values by their kinds (see the class notes). */
    juce::var combine (const juce::var& a, const juce::var& b);

    /** The operator applied to two numbers, as combine() applies it to their vars. */
    ScriptNumber combineNumbers (const ScriptNumber& a, const ScriptNumber& b)
    {
        if (a.isFloating() || b.isFloating())
            return combineDoubles (a.toDouble(), b.toDouble());

        return combineIntegers (a.toInt64(), b.toInt64());
    }

    virtual juce::var combineUndefined() { return juce::var::undefined(); }
    virtual ScriptNumber combineDoubles (double, double) { raiseTypeError ("Double"); return {}; }
    virtual ScriptNumber combineIntegers (juce::int64, juce::int64) { raiseTypeError ("Integer"); return {}; }
    virtual juce::var combineObjects (const juce::var& a, const juce::var&) { raiseTypeError (a.isArray() ? "Array" : "Object"); return {}; }
    virtual juce::var combineStrings (const juce::String&, const juce::String&) { raiseTypeError ("String"); return {}; }

    /** Whether the operator has a form for texts (combineStrings): without one, combine()
        raises the type error before it turns its values into texts. */
    virtual bool combinesStrings() const noexcept { return false; }

    /** Value equality that refuses cyclic or too deep arrays with a located error. */
    bool valuesEqual (const juce::var& a, const juce::var& b) const;

    /** "- is not allowed on the String type" (see CodeLocation::raise; joined out of line
        for the same reason). */
    [[gnu::noinline]] void raiseTypeError (const char* typeName) const
    {
        // The operator as ScriptTokenReader::getTokenName names it, without making a text.
        ScriptErrorText text;

        if (operation[0] == '$' && operation[1] != 0)
            text << (operation + 1);
        else
            text << "'" << operation << "'";

        location.raise (text << " is not allowed on the " << typeName << " type");
    }
};

#define QUOR_SCRIPT_BINARY_OPERATOR(ClassName, token, body) \
    struct ScriptRoot::ClassName : public BinaryOperator \
    { \
        ClassName (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b) \
            : BinaryOperator (l, std::move (a), std::move (b), ScriptTokens::token) {} \
        body \
    };

QUOR_SCRIPT_BINARY_OPERATOR (AdditionOp, plus,
    ScriptNumber combineDoubles (double a, double b) override { return a + b; }
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return (juce::int64) ((juce::uint64) a + (juce::uint64) b); }
    bool combinesStrings() const noexcept override { return true; }
    juce::var combineStrings (const juce::String& a, const juce::String& b) override
    {
        if (std::strlen (a.toRawUTF8()) + std::strlen (b.toRawUTF8()) >= ScriptSizeLimits::stringBytes)
        {
            location.raise ("String too long");
            return {};
        }

        return a + b;
    }
    juce::var combineObjects (const juce::var& a, const juce::var& b) override;
)

QUOR_SCRIPT_BINARY_OPERATOR (SubtractionOp, minus,
    ScriptNumber combineDoubles (double a, double b) override { return a - b; }
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return (juce::int64) ((juce::uint64) a - (juce::uint64) b); }
    juce::var combineObjects (const juce::var& a, const juce::var& b) override;
)

QUOR_SCRIPT_BINARY_OPERATOR (MultiplyOp, times,
    ScriptNumber combineDoubles (double a, double b) override { return a * b; }
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return (juce::int64) ((juce::uint64) a * (juce::uint64) b); }
    juce::var combineObjects (const juce::var& a, const juce::var& b) override;
)

// Division by zero is not an error: it gives +infinity, whatever the dividend's sign.
QUOR_SCRIPT_BINARY_OPERATOR (DivideOp, divide,
    ScriptNumber combineDoubles (double a, double b) override { return b != 0.0 ? a / b : std::numeric_limits<double>::infinity(); }
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return b != 0 ? (double) a / (double) b : std::numeric_limits<double>::infinity(); }
)

QUOR_SCRIPT_BINARY_OPERATOR (ModuloOp, modulo,
    ScriptNumber combineDoubles (double a, double b) override;
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override;
)

QUOR_SCRIPT_BINARY_OPERATOR (BitwiseAndOp, bitwiseAnd,
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return a & b; }
)

QUOR_SCRIPT_BINARY_OPERATOR (BitwiseOrOp, bitwiseOr,
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return a | b; }
)

QUOR_SCRIPT_BINARY_OPERATOR (BitwiseXorOp, bitwiseXor,
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return a ^ b; }
)

// Shifts work on the low 32 bits and give a 32-bit int; the amount is taken modulo 32.
// On sample buffers they copy and fill (BufferOperators.cpp); other objects are left as they are.
QUOR_SCRIPT_BINARY_OPERATOR (LeftShiftOp, leftShift,
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return (int) (juce::uint32) ((juce::uint32) a << (b & 31)); }
    juce::var combineObjects (const juce::var& a, const juce::var& b) override;
)

QUOR_SCRIPT_BINARY_OPERATOR (RightShiftOp, rightShift,
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return (int) ((juce::int32) a >> (b & 31)); }
    juce::var combineObjects (const juce::var& a, const juce::var& b) override;
)

QUOR_SCRIPT_BINARY_OPERATOR (RightShiftUnsignedOp, rightShiftUnsigned,
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return (int) ((juce::uint32) a >> (b & 31)); }
)

QUOR_SCRIPT_BINARY_OPERATOR (EqualsOp, equals,
    juce::var combineUndefined() override { return true; }
    ScriptNumber combineDoubles (double a, double b) override { return a == b; }
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return a == b; }
    bool combinesStrings() const noexcept override { return true; }
    juce::var combineStrings (const juce::String& a, const juce::String& b) override { return a == b; }
    juce::var combineObjects (const juce::var& a, const juce::var& b) override { return valuesEqual (a, b); }
)

QUOR_SCRIPT_BINARY_OPERATOR (NotEqualsOp, notEquals,
    juce::var combineUndefined() override { return false; }
    ScriptNumber combineDoubles (double a, double b) override { return a != b; }
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return a != b; }
    bool combinesStrings() const noexcept override { return true; }
    juce::var combineStrings (const juce::String& a, const juce::String& b) override { return a != b; }
    juce::var combineObjects (const juce::var& a, const juce::var& b) override { return ! valuesEqual (a, b); }
)

QUOR_SCRIPT_BINARY_OPERATOR (LessThanOp, lessThan,
    ScriptNumber combineDoubles (double a, double b) override { return a < b; }
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return a < b; }
    bool combinesStrings() const noexcept override { return true; }
    juce::var combineStrings (const juce::String& a, const juce::String& b) override { return a.compare (b) < 0; }
)

QUOR_SCRIPT_BINARY_OPERATOR (LessThanOrEqualOp, lessThanOrEqual,
    ScriptNumber combineDoubles (double a, double b) override { return a <= b; }
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return a <= b; }
    bool combinesStrings() const noexcept override { return true; }
    juce::var combineStrings (const juce::String& a, const juce::String& b) override { return a.compare (b) <= 0; }
)

QUOR_SCRIPT_BINARY_OPERATOR (GreaterThanOp, greaterThan,
    ScriptNumber combineDoubles (double a, double b) override { return a > b; }
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return a > b; }
    bool combinesStrings() const noexcept override { return true; }
    juce::var combineStrings (const juce::String& a, const juce::String& b) override { return a.compare (b) > 0; }
)

QUOR_SCRIPT_BINARY_OPERATOR (GreaterThanOrEqualOp, greaterThanOrEqual,
    ScriptNumber combineDoubles (double a, double b) override { return a >= b; }
    ScriptNumber combineIntegers (juce::int64 a, juce::int64 b) override { return a >= b; }
    bool combinesStrings() const noexcept override { return true; }
    juce::var combineStrings (const juce::String& a, const juce::String& b) override { return a.compare (b) >= 0; }
)

#undef QUOR_SCRIPT_BINARY_OPERATOR

/** && and ||: short-circuit, and the result is always a bool. */
struct ScriptRoot::LogicalAndOp : public BinaryOperatorBase
{
    LogicalAndOp (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b) : BinaryOperatorBase (l, std::move (a), std::move (b), ScriptTokens::logicalAnd) {}
    juce::var evaluate (const EvaluationScope& s) override { return test (s); }

    const juce::var* evaluateNumber (const EvaluationScope& s, ScriptNumber& number, ScriptValueHolder&) override
    {
        number = test (s);
        return nullptr;
    }

private:
    bool test (const EvaluationScope& s) { if (checkNesting()) return false; return lhs->evaluateCondition (s) && rhs->evaluateCondition (s); }
};

struct ScriptRoot::LogicalOrOp : public BinaryOperatorBase
{
    LogicalOrOp (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b) : BinaryOperatorBase (l, std::move (a), std::move (b), ScriptTokens::logicalOr) {}
    juce::var evaluate (const EvaluationScope& s) override { return test (s); }

    const juce::var* evaluateNumber (const EvaluationScope& s, ScriptNumber& number, ScriptValueHolder&) override
    {
        number = test (s);
        return nullptr;
    }

private:
    bool test (const EvaluationScope& s) { if (checkNesting()) return false; return lhs->evaluateCondition (s) || rhs->evaluateCondition (s); }
};

/** === and !==: same value kind (int and int64 differ) and equal; the right operand is
    evaluated first. */
struct ScriptRoot::TypeEqualsOp : public BinaryOperatorBase
{
    TypeEqualsOp (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b, TokenType op = ScriptTokens::typeEquals)
        : BinaryOperatorBase (l, std::move (a), std::move (b), op) {}

    juce::var evaluate (const EvaluationScope& s) override { return areTypeEqual (s); }
    bool areTypeEqual (const EvaluationScope& s);

    /** The value's exact kind: void, undefined, int, int64, bool, double, string, array,
        binary data, method or object, as distinct numbers. */
    static int getValueKind (const juce::var& v) noexcept;
};

struct ScriptRoot::TypeNotEqualsOp : public TypeEqualsOp
{
    TypeNotEqualsOp (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b) : TypeEqualsOp (l, std::move (a), std::move (b), ScriptTokens::typeNotEquals) {}
    juce::var evaluate (const EvaluationScope& s) override { return ! areTypeEqual (s); }
};

struct ScriptRoot::ConditionalOp : public Expression
{
    using Expression::Expression;

    juce::var evaluate (const EvaluationScope& s) override
    {
        if (checkNesting())
            return {};

        auto& branch = condition->evaluateCondition (s) ? trueBranch : falseBranch;
        return runHasStopped() ? juce::var() : branch->evaluate (s);
    }

    void assignValue (const EvaluationScope& s, const juce::var& v) override
    {
        auto& branch = condition->evaluateCondition (s) ? trueBranch : falseBranch;

        if (! runHasStopped())
            branch->assignValue (s, v);
    }

    bool hasConstantValue() const override { return condition->hasConstantValue() && trueBranch->hasConstantValue() && falseBranch->hasConstantValue(); }
    bool isFreeOfSideEffects() const override
    {
        return condition->isFreeOfSideEffects() && trueBranch->isFreeOfSideEffects() && falseBranch->isFreeOfSideEffects();
    }

    Statement* childAt (int i) override { return i == 0 ? condition.get() : i == 1 ? trueBranch.get() : i == 2 ? falseBranch.get() : nullptr; }
    bool swapChild (Statement::Ptr& n, Statement* o) override
    {
        return swapIfSameExpression (n, o, condition) || swapIfSameExpression (n, o, trueBranch) || swapIfSameExpression (n, o, falseBranch);
    }

    Expression::Ptr condition, trueBranch, falseBranch;
};

//==============================================================================
// Statements

/** A block: its scoped statements wrap the run of its statements in their entry and
    exit actions. A block makes no scope of its own. */
struct ScriptRoot::BlockStatement : public Statement
{
    using Statement::Statement;
    ~BlockStatement() override;

    ExecutionResult execute (const EvaluationScope& s, juce::var* returnedValue) override;
    Statement* childAt (int i) override;
    bool swapChild (Statement::Ptr& n, Statement* o) override;

    std::vector<Statement::Ptr> statements;
    std::vector<std::unique_ptr<ScopedBlockStatement>> scopedStatements;
    int currentScopeIndex = -1;

private:
    ExecutionResult executeStatements (const EvaluationScope& s, juce::var* returnedValue);
    void leaveScopes (const EvaluationScope& s);
};

struct ScriptRoot::IfStatement : public Statement
{
    using Statement::Statement;

    ExecutionResult execute (const EvaluationScope& s, juce::var* returnedValue) override
    {
        if (checkNesting())
            return stopReached;

        auto& branch = condition->evaluateCondition (s) ? trueBranch : falseBranch;
        return runHasStopped() ? stopReached : branch->execute (s, returnedValue);
    }

    Statement* childAt (int i) override { return i == 0 ? condition.get() : i == 1 ? trueBranch.get() : i == 2 ? falseBranch.get() : nullptr; }
    bool swapChild (Statement::Ptr& n, Statement* o) override
    {
        return swapIfSameExpression (n, o, condition) || swapIfSameStatement (n, o, trueBranch) || swapIfSameStatement (n, o, falseBranch);
    }

    Expression::Ptr condition;
    Statement::Ptr trueBranch, falseBranch;
};

/** One or more merged case labels with one body, or the default. */
struct ScriptRoot::CaseStatement : public Statement
{
    CaseStatement (const CodeLocation& l, bool isCaseLabel) : Statement (l), isNotDefault (isCaseLabel) {}

    ExecutionResult execute (const EvaluationScope& s, juce::var* returnedValue) override { return body->execute (s, returnedValue); }
    Statement* childAt (int i) override;

    /** Called by the parser once the case has all its labels: the labels that are literals,
        array and object literals of literals included, get their values now, off the audio
        thread, and the others a place in labelValues that the first run fills. That first run
        may be an audio-thread callback's, where building [1, 2] would allocate. */
    void prepareLabels();

    /** Gives the labels that prepareLabels could not read their values: on the first run. */
    void readLabelsOnFirstRun (const EvaluationScope& s);

    std::vector<Expression::Ptr> conditions;
    juce::Array<juce::var> labelValues; // one per condition from the parse on
    bool isNotDefault;
    bool labelsInitialised = false;
    Statement::Ptr body;
};

/** A switch without fall-through: a matching case that does not break or return lets
    the later cases be tested, and then the default runs. Labels are evaluated once: the
    literal ones at the parse, the others on the first run. */
struct ScriptRoot::SwitchStatement : public Statement
{
    using Statement::Statement;
    ExecutionResult execute (const EvaluationScope& s, juce::var* returnedValue) override;

    std::vector<std::unique_ptr<CaseStatement>> cases;
    std::unique_ptr<CaseStatement> defaultCase;
    Expression::Ptr condition;
};

/** Counting, while, do and for-in loops. A for-in loop keeps its index and collection
    in the node while it runs, so one loop node must not run twice at once. */
struct ScriptRoot::LoopStatement : public Statement
{
    LoopStatement (const CodeLocation& l, bool isDo, bool isIteratorLoop = false)
        : Statement (l), isDoLoop (isDo), isIterator (isIteratorLoop) {}

    ExecutionResult execute (const EvaluationScope& s, juce::var* returnedValue) override;
    Statement* childAt (int i) override;
    bool swapChild (Statement::Ptr& n, Statement* o) override;

    /** The loop variable of a for-in loop: the current element, or a property's name. */
    struct IteratorName;

    Statement::Ptr initialiser, iterator, body;
    Expression::Ptr condition, currentIterator;
    bool isDoLoop, isIterator;
    int index = 0;
    juce::var currentObject;

private:
    /** The for-in loop. Its frame, which a recursion through the loop keeps on the stack
        for every level, holds only the loop's count and what the body needs: taking the
        collection, the time-out check and letting the collection go run in frames of their
        own that end before the body runs. */
    ExecutionResult executeIteratorLoop (const EvaluationScope& s, juce::var* returnedValue);

    /** Takes the collection into currentObject and gives its number of elements; -1 (the
        error raised, nothing kept) for a missing iterator or a value that is no collection. */
    [[gnu::noinline]] int beginIteration (const EvaluationScope& s);

    /** Whether the run ends before the next pass (the time-out, a stopped run). */
    [[gnu::noinline]] bool hasTimedOut (const EvaluationScope& s) const;

    /** Lets the collection go; gives the result. */
    [[gnu::noinline]] ExecutionResult endIteration (ExecutionResult result);

    // Out of line, so that the frame that runs the body (which a recursion through the
    // loop keeps on the stack) holds little more than the body's result: the condition's
    // value and the time-out check live in frames that end before the body runs.

    /** Before a pass of the body: normal to run it, breakReached when the condition failed,
        stopReached when the run ends (the time-out, a stopped run). */
    [[gnu::noinline]] ExecutionResult checkBeforePass (const EvaluationScope& s);

    /** After a pass that ended with r (normal or continue): runs the iterator and, in a do
        loop, the condition; as checkBeforePass for what it gives. */
    [[gnu::noinline]] ExecutionResult finishPass (const EvaluationScope& s, ExecutionResult r);
};

struct ScriptRoot::LoopStatement::IteratorName : public Expression
{
    IteratorName (const CodeLocation& l, LoopStatement* owner, const juce::Identifier& n) : Expression (l), loop (owner), name (n) {}

    juce::var evaluate (const EvaluationScope&) override;
    void assignValue (const EvaluationScope&, const juce::var& newValue) override;
    juce::Identifier referencedName() const override { return name; }

    LoopStatement* loop;
    juce::Identifier name;
};

struct ScriptRoot::ReturnStatement : public Statement
{
    ReturnStatement (const CodeLocation& l, Expression::Ptr v) : Statement (l), returnValue (std::move (v)) {}

    ExecutionResult execute (const EvaluationScope& s, juce::var* returnedValue) override
    {
        if (returnedValue == nullptr)
            return returnReached;

        auto value = returnValue->evaluate (s);

        // A value the stopped run does not return is dropped level by level, as every other.
        if (runHasStopped())
        {
            ScriptValueGraph::release (value);
            return stopReached;
        }

        *returnedValue = std::move (value);
        return returnReached;
    }

    Statement* childAt (int i) override { return i == 0 ? returnValue.get() : nullptr; }
    bool swapChild (Statement::Ptr& n, Statement* o) override { return swapIfSameExpression (n, o, returnValue); }

    Expression::Ptr returnValue;
};

struct ScriptRoot::BreakStatement : public Statement
{
    using Statement::Statement;
    ExecutionResult execute (const EvaluationScope&, juce::var*) override { return breakReached; }
};

struct ScriptRoot::ContinueStatement : public Statement
{
    using Statement::Statement;
    ExecutionResult execute (const EvaluationScope&, juce::var*) override { return continueReached; }
};

//==============================================================================
// Declarations

/** var: a property of the running body's scope object. As an expression it gives
    undefined and declares nothing. */
struct ScriptRoot::VarStatement : public Expression
{
    using Expression::Expression;

    ExecutionResult execute (const EvaluationScope& s, juce::var*) override;
    juce::var evaluate (const EvaluationScope&) override { return juce::var::undefined(); }
    Statement* childAt (int i) override { return i == 0 ? initialiser.get() : nullptr; }
    bool swapChild (Statement::Ptr& n, Statement* o) override { return swapIfSameExpression (n, o, initialiser); }

    juce::Identifier name;
    Expression::Ptr initialiser;

    /** Inside a script function: the var's position in a call's scope object, given by the
        parser (see FunctionLocalReference); -1 elsewhere. Checked by name at each run. */
    int slot = -1;

private:
    // Where the name was found last in the scope object: only a hint (see findOwnProperty).
    std::atomic<int> lookupHint { 0 };
};

struct ScriptRoot::ConstVarStatement : public Statement
{
    ConstVarStatement (const CodeLocation& l, JavascriptNamespace* owner) : Statement (l), ns (owner) {}

    ExecutionResult execute (const EvaluationScope& s, juce::var*) override;
    Statement* childAt (int i) override { return i == 0 ? initialiser.get() : nullptr; }
    bool swapChild (Statement::Ptr& n, Statement* o) override { return swapIfSameExpression (n, o, initialiser); }

    JavascriptNamespace* ns;
    juce::Identifier name;
    Expression::Ptr initialiser;
};

struct ScriptRoot::GlobalVarStatement : public Statement
{
    using Statement::Statement;
    ExecutionResult execute (const EvaluationScope& s, juce::var*) override;
    Statement* childAt (int i) override { return i == 0 ? initialiser.get() : nullptr; }

    juce::Identifier name;
    Expression::Ptr initialiser;
};

struct ScriptRoot::RegisterVarStatement : public Statement
{
    RegisterVarStatement (const CodeLocation& l, RegisterBank& bank) : Statement (l), registers (bank) {}

    ExecutionResult execute (const EvaluationScope& s, juce::var*) override;
    Statement* childAt (int i) override { return i == 0 ? initialiser.get() : nullptr; }

    RegisterBank& registers;
    juce::Identifier name;
    Expression::Ptr initialiser;
};

struct ScriptRoot::CallbackLocalStatement : public Statement
{
    CallbackLocalStatement (const CodeLocation& l, Callback* owner) : Statement (l), callback (owner) {}

    ExecutionResult execute (const EvaluationScope& s, juce::var*) override;
    Statement* childAt (int i) override { return i == 0 ? initialiser.get() : nullptr; }

    Callback* callback;
    juce::Identifier name;
    Expression::Ptr initialiser;

    /** The local's position among the callback's locals, given by the parser once it has
        entered the name; checked by name at each run. */
    int slot = -1;
};

//==============================================================================
// Scoped statements: written at the start of a block with a leading ".", they give the
// block an entry action and an exit action that runs however the block ends.

struct ScriptRoot::ScopedBlockStatement : public Statement
{
    ScopedBlockStatement (const CodeLocation& l, Expression::Ptr optionalCondition)
        : Statement (l), condition (std::move (optionalCondition)) {}

    /** True for the debugging kinds, which the parser checks and then discards. */
    virtual bool isRemovedKind() const = 0;
    virtual void leaveScope (const EvaluationScope& s) = 0;

    Expression::Ptr condition;
    bool active = true;
};

/** .set (target, value): changes the target for the rest of the block. */
struct ScriptRoot::ScopedSetter : public ScopedBlockStatement
{
    ScopedSetter (const CodeLocation& l, Expression::Ptr cond, Expression::Ptr t, Expression::Ptr v)
        : ScopedBlockStatement (l, std::move (cond)), target (std::move (t)), value (std::move (v)) {}

    bool isRemovedKind() const override { return false; }
    ExecutionResult execute (const EvaluationScope& s, juce::var*) override;
    void leaveScope (const EvaluationScope& s) override { target->assignValue (s, savedValue); }

    Expression::Ptr target, value;
    juce::var savedValue;
};

/** .lock (type): holds one of the main controller's locks for the block, through the
    engine's owner; an engine without owner raises an error and holds nothing. */
struct ScriptRoot::ScopedLocker : public ScopedBlockStatement
{
    ScopedLocker (const CodeLocation& l, Expression::Ptr cond, int type)
        : ScopedBlockStatement (l, std::move (cond)), lockType (type) {}

    bool isRemovedKind() const override { return false; }
    ExecutionResult execute (const EvaluationScope& s, juce::var*) override;
    void leaveScope (const EvaluationScope& s) override;

    int lockType;
    ScriptEngineOwner* lockOwner = nullptr;
    bool holdsLock = false;
};

/** .bypass (broadcaster): silences a broadcaster for the block. Only broadcaster
    objects are accepted; anything else raises "expression is not a broadcaster". */
struct ScriptRoot::ScopedBypasser : public ScopedBlockStatement
{
    ScopedBypasser (const CodeLocation& l, Expression::Ptr cond, Expression::Ptr e)
        : ScopedBlockStatement (l, std::move (cond)), broadcasterExpression (std::move (e)) {}

    bool isRemovedKind() const override { return false; }
    ExecutionResult execute (const EvaluationScope& s, juce::var*) override;
    void leaveScope (const EvaluationScope&) override;

    Expression::Ptr broadcasterExpression;
    juce::WeakReference<ScopedBypassable> broadcaster;
    bool wasBypassed = false;
};

/** .defer ("path"): holds back synchronous notifications of the matching dispatch
    sources for the block, through the engine's owner; an engine without owner raises an
    error and holds nothing back. */
struct ScriptRoot::ScopedSuspender : public ScopedBlockStatement
{
    ScopedSuspender (const CodeLocation& l, Expression::Ptr cond, const juce::StringArray& pathComponents)
        : ScopedBlockStatement (l, std::move (cond)), path (pathComponents) {}

    bool isRemovedKind() const override { return false; }
    ExecutionResult execute (const EvaluationScope& s, juce::var*) override;
    void leaveScope (const EvaluationScope&) override;

    juce::StringArray path;
    ScriptEngineOwner* deferOwner = nullptr;
};

/** The debugging kinds (trace, profile, count, print, dump, noop, before, after): checked
    for syntax, then discarded by the statement list, so they never run. */
struct ScriptRoot::ScopedDebugStatement : public ScopedBlockStatement
{
    ScopedDebugStatement (const CodeLocation& l, Expression::Ptr cond, const juce::Identifier& kindWord)
        : ScopedBlockStatement (l, std::move (cond)), kind (kindWord) {}

    bool isRemovedKind() const override { return true; }
    void leaveScope (const EvaluationScope&) override {}

    juce::Identifier kind;
};

//==============================================================================
// References, resolved to their storage when the script is parsed

/** A name looked up along the scope chain when it runs. Assigning to a name that no
    scope holds raises an error unless the node may define itself (statement-level
    functions, for-loop initialisers, arrow functions). */
struct ScriptRoot::UnqualifiedName : public Expression
{
    UnqualifiedName (const CodeLocation& l, const juce::Identifier& n, bool mayDefine)
        : Expression (l), name (n), allowUnqualifiedDefinition (mayDefine), isThisName (n.toString() == "this") {}

    juce::var evaluate (const EvaluationScope& s) override;
    void assignValue (const EvaluationScope& s, const juce::var& newValue) override;
    juce::Identifier referencedName() const override { return name; }
    juce::var* getStoragePointer (const EvaluationScope& s) override { return isThisName ? nullptr : s.findProperty (name, &lookupHint); }
    const juce::var* peekValue (const EvaluationScope& s) override { return getStoragePointer (s); }

    // assignValue() replaces the value of the cell it finds; a plain value is simply overwritten.
    juce::var* getNumberCell (const EvaluationScope& s) override { return getStoragePointer (s); }
    bool isFreeOfSideEffects() const override { return true; }

    juce::Identifier name;
    bool allowUnqualifiedDefinition;
    const bool isThisName;

private:
    // Where the name was found last; may be stale or shared by threads: it is only a hint.
    std::atomic<int> lookupHint { 0 };
};

/** A parameter, captured value or var of the script function whose body the name stands
    in. A call keeps these at fixed positions of its scope object ("this" first, then the
    parameters, the captured values and the vars in the order they are declared), so the
    parser gives the node its position and the node reads it there, in the innermost scope
    object, without a search. The position is checked by name at each access; a scope of
    another layout (the Array methods' shared scope object, vars declared in another order
    or not yet, a nested arrow function's scope) falls back to the plain name's lookup, so
    the result is always the one the lookup along the chain gives. */
struct ScriptRoot::FunctionLocalReference : public UnqualifiedName
{
    FunctionLocalReference (const CodeLocation& l, const juce::Identifier& n, int slotIndex)
        : UnqualifiedName (l, n, false), slot (slotIndex) {}

    juce::var evaluate (const EvaluationScope& s) override
    {
        if (auto* v = s.findInOwnSlot (slot, name))
            return *v;

        return UnqualifiedName::evaluate (s);
    }

    void assignValue (const EvaluationScope& s, const juce::var& newValue) override
    {
        if (auto* v = s.findInOwnSlot (slot, name))
            ScriptValueGraph::replace (*v, newValue);
        else
            UnqualifiedName::assignValue (s, newValue);
    }

    juce::var* getStoragePointer (const EvaluationScope& s) override
    {
        if (auto* v = s.findInOwnSlot (slot, name))
            return v;

        return UnqualifiedName::getStoragePointer (s);
    }

    const juce::var* peekValue (const EvaluationScope& s) override
    {
        if (auto* v = s.findInOwnSlot (slot, name))
            return v;

        return UnqualifiedName::getStoragePointer (s);
    }

    juce::var* getNumberCell (const EvaluationScope& s) override { return getStoragePointer (s); }

    // As Expression::evaluateNumber() reads a kept value, without its two virtual calls.
    const juce::var* evaluateNumber (const EvaluationScope& s, ScriptNumber& number, ScriptValueHolder& holder) override
    {
        if (auto* v = s.findInOwnSlot (slot, name))
            return ScriptNumber::read (*v, number) ? nullptr : v;

        return UnqualifiedName::evaluateNumber (s, number, holder);
    }

    const int slot;
};

struct ScriptRoot::ConstReference : public Expression
{
    ConstReference (const CodeLocation& l, JavascriptNamespace* ns, int constIndex);

    juce::var evaluate (const EvaluationScope&) override;
    void assignValue (const EvaluationScope&, const juce::var&) override { location.raise ("Can't assign to this expression!"); }
    juce::Identifier referencedName() const override;
    bool hasConstantValue() const override;
    bool isFreeOfSideEffects() const override { return true; }

    juce::WeakReference<JavascriptNamespace> ns;
    int index;
};

struct ScriptRoot::RegisterName : public Expression
{
    RegisterName (const CodeLocation& l, RegisterBank& bank, int slot, const juce::Identifier& n)
        : Expression (l), registers (bank), index (slot), data (bank.getValuePointer (slot)), name (n) {}

    juce::var evaluate (const EvaluationScope&) override { return *data; }
    void assignValue (const EvaluationScope&, const juce::var& newValue) override { ScriptValueGraph::replace (*data, newValue); }
    juce::Identifier referencedName() const override { return name; }
    juce::var* getStoragePointer (const EvaluationScope&) override { return data; }
    juce::var* getNumberCell (const EvaluationScope&) override { return data; }
    const juce::var* peekValue (const EvaluationScope&) override { return data; }
    bool isFreeOfSideEffects() const override { return true; }

    RegisterBank& registers;
    int index;
    juce::var* data;
    juce::Identifier name;
};

struct ScriptRoot::GlobalReference : public Expression
{
    GlobalReference (const CodeLocation& l, juce::DynamicObject* globalStorage, const juce::Identifier& n)
        : Expression (l), globals (globalStorage), name (n) {}

    juce::var evaluate (const EvaluationScope&) override { return globals->getProperty (name); }
    void assignValue (const EvaluationScope&, const juce::var& newValue) override { ScriptValueGraph::setProperty (*globals, name, newValue); }

    juce::DynamicObject::Ptr globals;
    juce::Identifier name;
};

struct ScriptRoot::CallbackParameterReference : public Expression
{
    CallbackParameterReference (const CodeLocation& l, juce::var* parameterCell) : Expression (l), data (parameterCell) {}
    juce::var evaluate (const EvaluationScope&) override { return *data; }
    const juce::var* peekValue (const EvaluationScope&) override { return data; }
    bool isFreeOfSideEffects() const override { return true; }
    juce::var* data;
};

struct ScriptRoot::CallbackLocalReference : public Expression
{
    /** The local's position among the callback's locals is taken now (the parser entered
        the name); each access checks it by name and looks the name up when it moved. */
    CallbackLocalReference (const CodeLocation& l, Callback* owner, const juce::Identifier& n);

    juce::var evaluate (const EvaluationScope&) override;
    void assignValue (const EvaluationScope&, const juce::var& newValue) override;
    juce::Identifier referencedName() const override { return name; }
    juce::var* getStoragePointer (const EvaluationScope&) override;
    const juce::var* peekValue (const EvaluationScope& s) override { return getStoragePointer (s); }
    bool isFreeOfSideEffects() const override { return true; }

    Callback* callback;
    juce::Identifier name;
    const int slot;
};

//==============================================================================
// Member access, subscripts, calls

struct ScriptRoot::DotOperator : public Expression
{
    DotOperator (const CodeLocation& l, Expression::Ptr p, const juce::Identifier& member)
        : Expression (l), parent (std::move (p)), child (member) {}

    juce::var evaluate (const EvaluationScope& s) override;
    void assignValue (const EvaluationScope& s, const juce::var& newValue) override;
    Statement* childAt (int i) override { return i == 0 ? parent.get() : nullptr; }
    DotOperator* asDotOperator() noexcept override { return this; }
    bool isFreeOfSideEffects() const override { return parent->isFreeOfSideEffects(); }

    /** The stored property of an object that the parent keeps in a cell (a variable), read
        in place; null for everything else (those are evaluated). */
    const juce::var* peekValue (const EvaluationScope& s) override;

    /** True for a constant of an API object that a constant parent gives, so that an
        optimiser may put the constant's value in its place. */
    bool hasConstantValue() const override;

    Expression::Ptr parent;
    juce::Identifier child;

private:
    /** The object the parent keeps in a cell, found without copying the parent's value
        (no reference count changes); null when the parent is no such cell or holds no object. */
    juce::DynamicObject* findObjectInPlace (const EvaluationScope& s);

    // Where the property was found last in its object: checked by name at every use, so a
    // stale position (another object, a changed shape) only costs the scan it saves.
    std::atomic<int> propertyHint { 0 };
};

struct ScriptRoot::ArraySubscript : public Expression
{
    using Expression::Expression;

    juce::var evaluate (const EvaluationScope& s) override;
    void assignValue (const EvaluationScope& s, const juce::var& newValue) override;
    Statement* childAt (int i) override { return i == 0 ? object.get() : i == 1 ? index.get() : nullptr; }
    bool swapChild (Statement::Ptr& n, Statement* o) override
    {
        indexIsFree.store (unknown, std::memory_order_relaxed);
        return swapIfSameExpression (n, o, object) || swapIfSameExpression (n, o, index);
    }

    bool isFreeOfSideEffects() const override { return object->isFreeOfSideEffects() && index->isFreeOfSideEffects(); }

    /** An element of an array held in a variable's cell (or void outside it); null for
        everything else. */
    const juce::var* peekValue (const EvaluationScope& s) override;

    /** A sample of a buffer held in a variable's cell is read as a number, without a var. */
    const juce::var* evaluateNumber (const EvaluationScope& s, ScriptNumber& number, ScriptValueHolder& holder) override;

    Expression::Ptr object, index;

private:
    juce::Identifier getKey (const EvaluationScope& s);

    /** The index as an int (see script_nodes::toIndex), numbers read without a var. */
    int evaluateIndex (const EvaluationScope& s);

    /** The buffer in the object's own cell, under the same condition as findArrayInPlace(). */
    VariantBuffer* findBufferInPlace (const EvaluationScope& s);
    bool isIndexFree();

    /** The array in the object's own cell when the index can be evaluated without changing
        anything (so the cell stays where it is); null otherwise. Saves copying the array
        value, with its two atomic reference count changes, on every element access. */
    juce::Array<juce::var>* findArrayInPlace (const EvaluationScope& s);
    void assignToArray (juce::Array<juce::var>& a, const EvaluationScope& s, const juce::var& newValue);

    // Whether the index changes nothing when evaluated, decided on the first access.
    enum : juce::int8 { unknown = -1, no = 0, yes = 1 };
    std::atomic<juce::int8> indexIsFree { unknown };

    // The key of a constant index, published once: written under the lock before
    // keyIsCached is set, never changed afterwards, so readers that see the flag need no lock.
    juce::Identifier cachedKey;
    std::atomic<bool> keyIsCached { false };
    juce::SpinLock keyLock;
};

/** A method of a registered API class, resolved to its table slot at parse time. */
struct ScriptRoot::ApiCall : public Expression
{
    ApiCall (const CodeLocation& l, ApiClass* object, int slot, int numArguments, const juce::Identifier& methodName)
        : Expression (l), apiClass (object), functionIndex (slot), expectedArguments (numArguments), name (methodName) {}

    juce::var evaluate (const EvaluationScope& s) override;
    bool hasConstantValue() const override;
    Statement* childAt (int i) override { return i < expectedArguments ? childOfList (arguments, i) : nullptr; }
    bool swapChild (Statement::Ptr& n, Statement* o) override { return swapIfInList (n, o, arguments); }

    ApiClass::Ptr apiClass;
    int functionIndex, expectedArguments;
    juce::Identifier name;
    std::vector<Expression::Ptr> arguments;
};

/** A call whose callee is decided when it runs: an API method, an inline function, a
    native function, a script function or a method of an object. Text errors raised
    below it are reported at the call. */
struct ScriptRoot::FunctionCall : public Expression
{
    using Expression::Expression;

    juce::var evaluate (const EvaluationScope& s) override;

    // A call keeps no value: its result goes straight into the holder.
    const juce::var* evaluateNumber (const EvaluationScope& s, ScriptNumber& number, ScriptValueHolder& holder) override
    {
        auto& v = holder.set (evaluate (s));
        return ScriptNumber::read (v, number) ? nullptr : &v;
    }

    Statement* childAt (int i) override { return i == 0 ? object.get() : childOfList (arguments, i - 1); }
    bool swapChild (Statement::Ptr& n, Statement* o) override { return swapIfSameExpression (n, o, object) || swapIfInList (n, o, arguments); }

    Expression::Ptr object;
    std::vector<Expression::Ptr> arguments;

    static constexpr int maxPlainArguments = 16;

private:
    // A method call on a constant API object is resolved once, at the first evaluation,
    // which may happen on several threads at once: the target is written completely
    // under the lock, then published through `resolution`; it never changes afterwards.
    enum Resolution { unresolved = 0, dynamicCall, constantCall };

    struct ConstantCallTarget
    {
        ConstScriptingObject* apiObject = nullptr;
        int methodIndex = -1;
        int expectedNumArguments = -1;
    };

    std::atomic<int> resolution { unresolved };
    ConstantCallTarget constantTarget;
    juce::SpinLock resolveLock;

    void resolveConstantCall (const EvaluationScope& s);
    juce::var callApiMethod (const EvaluationScope& s, ConstScriptingObject& o, int index, int numExpected);
    juce::var callArrayFunctional (const EvaluationScope& s, const juce::var& array, ArrayClass::Functional method);
    juce::var evaluateUnchecked (const EvaluationScope& s);
    juce::var invoke (const EvaluationScope& s, const juce::var& function, const juce::var& thisObject);
    /** The value the name gives on the object, its prototypes or its built-in class: a
        pointer into the property list it lives in (read it before anything else runs), or
        to a void value. */
    const juce::var* findMethod (const EvaluationScope& s, const juce::var& thisObject, const juce::Identifier& name) const;
    juce::var callInlineFunction (const EvaluationScope& s, InlineFunction::Object& f);
};

} // namespace quor
