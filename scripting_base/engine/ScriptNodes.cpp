#include "scripting_base/engine/ScriptFunctions.h"
#include "scripting_base/api/ScriptSoftError.h"
#include "scripting_base/builtins/fixobj/Array.h"
#include "tools/helpers/FloatSanitizers.h"
#include "tools/helpers/ScriptSizeLimits.h"
#include "tools/text/ParserTextCheck.h"
#include <algorithm>
#include <cstring>

namespace quor
{

namespace script_nodes
{
    static bool isNumericForOperator (const juce::var& v) noexcept
    {
        return v.isInt() || v.isInt64() || v.isBool() || v.isDouble() || v.isUndefined() || v.isVoid();
    }

    enum class NumberKind { none, integer, floating };

    /** How an operator combines the value: as a 64-bit integer (ints, bools, undefined and
        void), as a double, or not as a number. Asks the commonest kinds first. */
    static NumberKind getNumberKind (const juce::var& v) noexcept
    {
        // Integer arithmetic gives 64-bit integers, so they come right after plain ints.
        if (v.isInt() || v.isInt64())
            return NumberKind::integer;

        if (v.isDouble())
            return NumberKind::floating;

        return (v.isBool() || v.isUndefined() || v.isVoid()) ? NumberKind::integer : NumberKind::none;
    }

    /** A subscript or sample index as an int: doubles are truncated; NaN and values
        outside the int range give -1, which every container refuses. */
    static int toIndex (const juce::var& v) noexcept
    {
        if (! v.isDouble())
            return (int) juce::jlimit ((juce::int64) -1, (juce::int64) std::numeric_limits<int>::max(), (juce::int64) v);

        const double d = v;
        return (std::isfinite (d) && d > -1.0 && d < 2147483648.0) ? (int) d : -1;
    }

    static int toIndex (const ScriptNumber& n) noexcept
    {
        if (! n.isFloating())
            return (int) juce::jlimit ((juce::int64) -1, (juce::int64) std::numeric_limits<int>::max(), n.integer);

        const double d = n.real;
        return (std::isfinite (d) && d > -1.0 && d < 2147483648.0) ? (int) d : -1;
    }

    /** Writing past the end of an array pads it with undefined values only below this index. */
    static constexpr int maxPaddedArrayIndex = ScriptSizeLimits::requestedCount;

    /** A value stored into a sample: NaN, infinities, out-of-range and denormal values give 0.
        The value is read by ScriptNumber::numberOf. Kept out of line: inlined, the read
        made the array assignment that calls it larger, and the sort of a script array slower. */
    [[gnu::noinline]] static float toSample (const juce::var& v) noexcept
    {
        const double d = ScriptNumber::numberOf (v);

        if (! std::isfinite (d) || std::abs (d) > (double) std::numeric_limits<float>::max())
            return 0.0f;

        auto f = (float) d;
        return FloatSanitizers::sanitizeFloat (f);
    }

    /** Runs a walk of nested values, locating its text error at the node. */
    template <typename Function>
    static auto locateTextErrors (const ScriptRoot::CodeLocation& l, Function&& f)
    {
        try
        {
            auto result = f();
            l.locateQuietError(); // an error the walk noted quietly (the audio thread)
            return result;
        }
        catch (const juce::String& message)
        {
            l.raise (message);
            return decltype (f()) {};
        }
    }

    /** Raises VariantBuffer's text for a sample index outside the buffer (VariantBuffer::toString,
        then the access and the index), built in fixed storage in this function's own frame
        (see CodeLocation::raise). */
    [[gnu::noinline]] static void raiseBufferIndexError (const ScriptRoot::CodeLocation& l, const VariantBuffer& b, const char* what, int index)
    {
        ScriptErrorText text;
        text << "Buffer (size: " << b.size << ")";

        if (b.size > 0)
        {
            text << ", Max: ";
            text.appendFixed (b.buffer.getMagnitude (0, 0, b.size), 3);
            text << ", RMS: ";
            text.appendFixed (b.buffer.getRMSLevel (0, 0, b.size), 3);
        }

        l.raise (text << " Error: Invalid " << what << "index: " << index);
    }

    /** A sample read by a node: an index outside the buffer is the node's run-time error
        (raised without allocating on the audio thread), void then. */
    static juce::var readSample (const ScriptRoot::CodeLocation& l, const VariantBuffer& b, int index)
    {
        if ((unsigned) index >= (unsigned) b.size)
        {
            raiseBufferIndexError (l, b, "get sample ", index);
            return {};
        }

        return b.getSample (index);
    }

    /** A sample written by a node, as readSample. */
    static void writeSample (const ScriptRoot::CodeLocation& l, VariantBuffer& b, int index, float value)
    {
        if ((unsigned) index >= (unsigned) b.size)
        {
            raiseBufferIndexError (l, b, "set sample ", index);
            return;
        }

        b.setSample (index, value);
    }

    // Rounds to the nearest 32-bit integer, ties to even.
    static int roundToEvenInt (double x) noexcept
    {
        if (std::isnan (x))
            return 0;

        return (int) juce::jlimit (-2147483648.0, 2147483647.0, std::nearbyint (x));
    }

    /** Whether the bytes are all ASCII, looked at eight at a time. */
    static bool isAscii (const char* bytes, size_t numBytes) noexcept
    {
        juce::uint64 allBits = 0;
        size_t i = 0;

        for (; i + 8 <= numBytes; i += 8)
        {
            juce::uint64 word;
            std::memcpy (&word, bytes + i, sizeof (word));
            allBits |= word;
        }

        for (; i < numBytes; ++i)
            allBits |= (juce::uint8) bytes[i];

        return (allBits & 0x8080808080808080ull) == 0;
    }

    /** The texts that += grew last on this thread, so that the next append to one of them
        and its length need not count its bytes again (a text built piece by piece would
        otherwise cost the square of its length; a few are kept, so that texts built side by
        side keep theirs too). Each text is held: while held it can neither go nor change,
        since a juce::String changes in place only in the hands of its one holder, and only
        the append here takes it from the holder. The facts about them are plain data,
        readable without touching the holders (which allocate at their first use on a
        thread, as appends do anyway). The held texts take at most maxHeldBytes together. */
    struct GrownText
    {
        const char* address = nullptr;
        size_t numBytes = 0;
        bool isAscii = false;

        bool describes (const juce::String& text) const noexcept
        {
            return address != nullptr && text.getCharPointer().getAddress() == address;
        }
    };

    static constexpr size_t maxHeldBytes = 64 * 1024 * 1024;
    static constexpr int numGrownTexts = 4;
    static thread_local GrownText grownTexts[numGrownTexts];
    static thread_local int nextGrownText = 0;

    static juce::String* grownTextHolders()
    {
        static thread_local juce::String holders[numGrownTexts];
        return holders;
    }

    /** The facts about the text when it is one of the grown texts, else nullptr. */
    static const GrownText* findGrownText (const juce::String& text) noexcept
    {
        for (auto& g : grownTexts)
            if (g.describes (text))
                return &g;

        return nullptr;
    }

    /** Lets go of the text if it is held (before it grows: a held text is shared). */
    static void releaseGrownText (const juce::String& text)
    {
        for (int i = 0; i < numGrownTexts; ++i)
        {
            if (grownTexts[i].describes (text))
            {
                grownTexts[i] = {};
                grownTextHolders()[i] = juce::String();
            }
        }
    }

    /** Holds the text that just grew, in place of the oldest; older ones go while the held
        bytes would pass maxHeldBytes. */
    static void holdGrownText (const juce::String& text, size_t numBytes, bool isAscii)
    {
        auto* holders = grownTextHolders();
        const int slot = nextGrownText;
        nextGrownText = (nextGrownText + 1) % numGrownTexts;
        grownTexts[slot] = {};
        holders[slot] = juce::String();

        if (numBytes == 0 || numBytes > maxHeldBytes)
            return;

        size_t heldBytes = numBytes;

        for (int i = 0; i < numGrownTexts; ++i)
            heldBytes += grownTexts[i].numBytes;

        for (int i = nextGrownText; heldBytes > maxHeldBytes; i = (i + 1) % numGrownTexts)
        {
            heldBytes -= grownTexts[i].numBytes;
            grownTexts[i] = {};
            holders[i] = juce::String();
        }

        holders[slot] = text;
        grownTexts[slot] = { text.getCharPointer().getAddress(), numBytes, isAscii };
    }

    /** Writes the bytes after the first textBytes bytes of the text, which must be its whole
        length, and ends it there. The text is its buffer's only holder and has room for the
        bytes and the end (preallocateBytes made sure of both): juce::String's own += would
        count the text's bytes again, the square of the length over a text built piece by piece. */
    static void appendIntoRoom (juce::String& text, size_t textBytes, const char* bytes, size_t numBytes) noexcept
    {
        auto* end = const_cast<char*> (text.toRawUTF8()) + textBytes;
        std::memcpy (end, bytes, numBytes);
        end[numBytes] = 0;
    }

    /** The string's length in characters; all-ASCII text (the usual case) is counted by
        its bytes. */
    static int countCharacters (const juce::String& text) noexcept
    {
        if (auto* grown = findGrownText (text))
            return grown->isAscii ? (int) grown->numBytes : text.length();

        auto* bytes = text.toRawUTF8();
        const auto numBytes = std::strlen (bytes);
        return isAscii (bytes, numBytes) ? (int) numBytes : text.length();
    }
} // namespace script_nodes

//==============================================================================
namespace script_nodes
{
    /** The value's object as a plain DynamicObject by one or two type comparisons, falling
        back to the dynamic_cast of getDynamicObject() for derived classes. */
    static juce::DynamicObject* asDynamicObject (const juce::var& v) noexcept
    {
        auto* o = v.getObject();

        if (o == nullptr)
            return nullptr;

        if (ScriptObject::isPlainObject (o))
            return static_cast<juce::DynamicObject*> (o);

        return dynamic_cast<juce::DynamicObject*> (o);
    }
}

bool ScriptRoot::Statement::swapIfSameStatement (Ptr& newChild, Statement* oldChild, Ptr& member)
{
    if (oldChild == nullptr || member.get() != oldChild)
        return false;

    std::swap (newChild, member);
    return true;
}

//==============================================================================
juce::var ScriptRoot::ObjectDeclaration::evaluate (const EvaluationScope& s)
{
    if (checkNesting())
        return {};

    juce::DynamicObject::Ptr newObject (new ScriptObject());

    for (size_t i = 0; i < initialisers.size(); ++i)
        newObject->setProperty (names[(int) i], initialisers[i]->evaluate (s));

    return newObject.get();
}

juce::var ScriptRoot::ArrayDeclaration::evaluate (const EvaluationScope& s)
{
    if (checkNesting())
        return {};

    juce::Array<juce::var> a;

    for (auto& v : values)
        a.add (v->evaluate (s));

    return a;
}

juce::var ScriptRoot::IsDefinedTest::evaluate (const EvaluationScope& s)
{
    if (checkNesting())
        return {};

    auto v = test->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedV { v };
    return ! (v.isUndefined() || v.isVoid());
}

//==============================================================================
juce::var ScriptRoot::BinaryOperator::evaluate (const EvaluationScope& s)
{
    ScriptNumber n;
    ScriptValueHolder holder;

    if (auto* v = evaluateNumber (s, n, holder))
        return holder.holds (v) ? holder.take() : *v;

    return n.toVar();
}

const juce::var* ScriptRoot::BinaryOperator::evaluateNumber (const EvaluationScope& s, ScriptNumber& number, ScriptValueHolder& holder)
{
    if (checkNesting())
        return &holder.set ({});

    // Operands are read where they are kept, without copies, where the order allows: a
    // number is copied out at once; another left value is read in place only when
    // evaluating the right operand cannot change it.
    ScriptNumber na, nb;
    ScriptValueHolder heldA, heldB;
    const juce::var* a = lhs->evaluateNumber (s, na, heldA);

    if (a != nullptr && ! heldA.holds (a) && ! isRightOperandFree())
        a = &heldA.set (*a);

    const juce::var* b = rhs->evaluateNumber (s, nb, heldB);

    if (a == nullptr && b == nullptr)
    {
        number = combineNumbers (na, nb);
        return nullptr;
    }

    if (a == nullptr)
        a = &heldA.set (na.toVar());

    if (b == nullptr)
        b = &heldB.set (nb.toVar());

    auto& result = holder.set (combine (*a, *b));
    return ScriptNumber::read (result, number) ? nullptr : &result;
}

juce::var ScriptRoot::BinaryOperator::combine (const juce::var& a, const juce::var& b)
{
    using namespace script_nodes;
    const auto kindA = getNumberKind (a);

    if (kindA != NumberKind::none)
    {
        const auto kindB = getNumberKind (b);

        if (kindB != NumberKind::none)
        {
            if (kindA == NumberKind::floating || kindB == NumberKind::floating)
                return combineDoubles ((double) a, (double) b).toVar();

            return combineIntegers ((juce::int64) a, (juce::int64) b).toVar();
        }
    }

    if (a.isObject() || a.isArray())
        return combineObjects (a, b);

    if (isNumericForOperator (a) && VariantBuffer::isBuffer (b))
        return combineObjects (a, b);

    if (! combinesStrings())
    {
        raiseTypeError ("String");
        return {};
    }

    return combineStrings (a.toString(), b.toString());
}

bool ScriptRoot::BinaryOperator::valuesEqual (const juce::var& a, const juce::var& b) const
{
    return script_nodes::locateTextErrors (location, [&] { return ScriptValueGraph::equals (a, b); });
}

ScriptNumber ScriptRoot::ModuloOp::combineDoubles (double a, double b)
{
    auto dividend = script_nodes::roundToEvenInt (a);
    auto divisor = script_nodes::roundToEvenInt (b);

    if (divisor == 0)
        return std::numeric_limits<double>::infinity();

    return divisor == -1 ? 0 : dividend % divisor;
}

ScriptNumber ScriptRoot::ModuloOp::combineIntegers (juce::int64 a, juce::int64 b)
{
    if (b == 0)
        return std::numeric_limits<double>::infinity();

    return b == -1 ? (juce::int64) 0 : a % b;
}

int ScriptRoot::TypeEqualsOp::getValueKind (const juce::var& v) noexcept
{
    if (v.isVoid())      return 0;
    if (v.isUndefined()) return 1;
    if (v.isInt())       return 2;
    if (v.isInt64())     return 3;
    if (v.isBool())      return 4;
    if (v.isDouble())    return 5;
    if (v.isString())    return 6;
    if (v.isArray())     return 7;
    if (v.isBinaryData()) return 8;
    if (v.isMethod())    return 9;
    return 10;
}

// A local is written only when the new value differs from it in kind or value; an array is
// another value when it is another array, as for a var (equal elements kept the old array,
// and a push through the local was lost for the new one). Assignments of every kind store
// through this, the nodes' and the functions' alike.
void ScriptRoot::LocalVarStatement::storeLocal (juce::NamedValueSet& locals, const juce::Identifier& localName, const juce::var& value, int slot)
{
    auto* existing = EvaluationScope::findAtSlot (locals, slot, localName);

    if (existing == nullptr)
        existing = locals.getVarPointer (localName);

    if (existing != nullptr)
    {
        const bool isSame = TypeEqualsOp::getValueKind (*existing) == TypeEqualsOp::getValueKind (value)
                            && (value.isArray() ? existing->getArray() == value.getArray() : parser_text::equals (*existing, value));

        if (! isSame)
            *existing = value;

        return;
    }

    locals.set (localName, value);
}

bool ScriptRoot::TypeEqualsOp::areTypeEqual (const EvaluationScope& s)
{
    if (checkNesting())
        return false;

    auto b = rhs->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedB { b };
    auto a = lhs->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedA { a };

    if (getValueKind (a) != getValueKind (b))
        return false;

    const bool aIsFunction = dynamic_cast<FunctionValue*> (a.getObject()) != nullptr;
    const bool bIsFunction = dynamic_cast<FunctionValue*> (b.getObject()) != nullptr;

    if (aIsFunction != bIsFunction)
        return false;

    if ((a.isUndefined() && b.isUndefined()) || (a.isVoid() && b.isVoid()))
        return true;

    return script_nodes::locateTextErrors (location, [&] { return ScriptValueGraph::equals (a, b); });
}

//==============================================================================
ScriptRoot::BlockStatement::~BlockStatement() = default;

ScriptRoot::Statement::ExecutionResult ScriptRoot::BlockStatement::executeStatements (const EvaluationScope& s, juce::var* returnedValue)
{
    if (checkNesting())
        return stopReached;

    const Statement* current = this;

    try
    {
        for (auto& statement : statements)
        {
            current = statement.get();

            if (auto r = statement->execute (s, returnedValue); r != normal)
                return r;

            // A call inside the statement may have ended a quiet run (its loop stopped).
            if (QuorJavascriptEngine::RunScope::isInnermostRunStoppedQuietly())
                return stopReached;
        }
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory is the script's error, located at the innermost statement
        // that asked for it; the engine's entry turns it into a failed result.
        current->location.throwError ("out of memory");
    }

    return normal;
}

void ScriptRoot::BlockStatement::leaveScopes (const EvaluationScope& s)
{
    for (int i = juce::jmin (currentScopeIndex, (int) scopedStatements.size() - 1); i >= 0; --i)
    {
        auto& scoped = *scopedStatements[(size_t) i];

        if (! scoped.active)
            continue;

        try
        {
            scoped.leaveScope (s);
        }
        catch (...)
        {
            // An exit action's error must not keep the remaining exit actions from running.
        }
    }
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::BlockStatement::execute (const EvaluationScope& s, juce::var* returnedValue)
{
    if (scopedStatements.empty())
        return executeStatements (s, returnedValue);

    currentScopeIndex = -1;

    try
    {
        for (size_t i = 0; i < scopedStatements.size(); ++i)
        {
            currentScopeIndex = (int) i;
            auto& scoped = *scopedStatements[i];

            if (scoped.condition != nullptr)
                scoped.active = (bool) scoped.condition->evaluate (s);

            if (scoped.active)
                scoped.execute (s, returnedValue);
        }

        auto r = executeStatements (s, returnedValue);
        leaveScopes (s);
        return r;
    }
    catch (...)
    {
        leaveScopes (s);
        throw;
    }
}

ScriptRoot::Statement* ScriptRoot::BlockStatement::childAt (int i)
{
    if (juce::isPositiveAndBelow (i, (int) statements.size()))
        return statements[(size_t) i].get();

    return childOfList (scopedStatements, i - (int) statements.size());
}

bool ScriptRoot::BlockStatement::swapChild (Statement::Ptr& n, Statement* o)
{
    for (auto it = statements.begin(); it != statements.end(); ++it)
    {
        if (o != nullptr && it->get() == o)
        {
            if (n == nullptr)
            {
                n = std::move (*it);
                statements.erase (it);
            }
            else
            {
                std::swap (n, *it);
            }

            return true;
        }
    }

    return false;
}

ScriptRoot::Statement* ScriptRoot::CaseStatement::childAt (int i)
{
    if (juce::isPositiveAndBelow (i, (int) conditions.size()))
        return conditions[(size_t) i].get();

    return i == (int) conditions.size() ? body.get() : nullptr;
}

namespace
{
    /** Whether the expression is a literal, or an array or object literal whose members are
        such expressions: its value is the same whenever and wherever it is evaluated. */
    bool isLiteralTree (ScriptRoot::Expression& e)
    {
        if (dynamic_cast<ScriptRoot::LiteralValue*> (&e) != nullptr)
            return true;

        const auto allLiteral = [] (const std::vector<ScriptRoot::Expression::Ptr>& members)
        {
            return std::all_of (members.begin(), members.end(), [] (const auto& m) { return isLiteralTree (*m); });
        };

        if (auto* a = dynamic_cast<ScriptRoot::ArrayDeclaration*> (&e))
            return allLiteral (a->values);

        if (auto* o = dynamic_cast<ScriptRoot::ObjectDeclaration*> (&e))
            return allLiteral (o->initialisers);

        return false;
    }
} // namespace

void ScriptRoot::CaseStatement::prepareLabels()
{
    const EvaluationScope noScope;
    labelValues.ensureStorageAllocated ((int) conditions.size());

    for (auto& label : conditions)
        labelValues.add (isLiteralTree (*label) ? label->evaluate (noScope) : juce::var());
}

void ScriptRoot::CaseStatement::readLabelsOnFirstRun (const EvaluationScope& s)
{
    if (labelsInitialised)
        return;

    for (size_t i = 0; i < conditions.size(); ++i)
        if (! isLiteralTree (*conditions[i]))
            labelValues.set ((int) i, conditions[i]->evaluate (s));

    labelsInitialised = true;
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::SwitchStatement::execute (const EvaluationScope& s, juce::var* returnedValue)
{
    if (checkNesting())
        return stopReached;

    auto value = condition->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedValue { value };

    if (runHasStopped())
        return stopReached;

    for (auto& c : cases)
    {
        c->readLabelsOnFirstRun (s);

        for (auto& labelValue : c->labelValues)
        {
            if (script_nodes::locateTextErrors (location, [&] { return ScriptValueGraph::equals (labelValue, value); }))
            {
                auto r = c->execute (s, returnedValue);

                if (r == breakReached)
                    return normal;

                if (r == returnReached || r == stopReached)
                    return r;

                break; // no fall-through: the scan goes on with the next case's labels
            }
        }
    }

    if (defaultCase != nullptr)
        if (const auto r = defaultCase->execute (s, returnedValue); r == returnReached || r == stopReached)
            return r;

    return normal;
}

//==============================================================================
ScriptRoot::Statement::ExecutionResult ScriptRoot::LoopStatement::execute (const EvaluationScope& s, juce::var* returnedValue)
{
    if (checkNesting())
        return stopReached;

    if (isIterator)
        return executeIteratorLoop (s, returnedValue);

    if (initialiser != nullptr)
        initialiser->execute (s, nullptr);

    for (;;)
    {
        if (const auto before = checkBeforePass (s); before != normal)
            return before == breakReached ? normal : before;

        const auto r = body->execute (s, returnedValue);

        if (r == returnReached || r == stopReached)
            return r;

        if (r == breakReached)
            return normal;

        if (const auto after = finishPass (s, r); after != normal)
            return after == breakReached ? normal : after;
    }
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::LoopStatement::checkBeforePass (const EvaluationScope& s)
{
    if (s.root != nullptr && s.root->checkTimeout (location))
        return stopReached;

    // A condition that fails ends the loop as a break does.
    if (! isDoLoop && ! condition->evaluateCondition (s))
        return runHasStopped() ? stopReached : breakReached;

    return runHasStopped() ? stopReached : normal;
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::LoopStatement::finishPass (const EvaluationScope& s, ExecutionResult r)
{
    if (iterator != nullptr)
        iterator->execute (s, nullptr);

    if (isDoLoop && r != continueReached && ! condition->evaluateCondition (s))
        return runHasStopped() ? stopReached : breakReached;

    return normal;
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::LoopStatement::executeIteratorLoop (const EvaluationScope& s, juce::var* returnedValue)
{
    const int size = beginIteration (s);

    if (size < 0)
        return stopReached;

    // Each way out returns at once, so that no result is kept across the body's run.
    for (index = 0; index < size; ++index)
    {
        if (hasTimedOut (s))
            return endIteration (stopReached);

        const auto r = body->execute (s, returnedValue);

        if (r == returnReached || r == breakReached || r == stopReached)
            return endIteration (r == breakReached ? normal : r);
    }

    return endIteration (normal);
}

bool ScriptRoot::LoopStatement::hasTimedOut (const EvaluationScope& s) const
{
    return s.root != nullptr && s.root->checkTimeout (location);
}

int ScriptRoot::LoopStatement::beginIteration (const EvaluationScope& s)
{
    if (currentIterator == nullptr)
    {
        location.raise ("Iterator does not exist");
        return -1;
    }

    ScriptValueGraph::replace (currentObject, currentIterator->evaluate (s));
    index = 0;

    if (auto* a = currentObject.getArray())
        return a->size();

    if (auto* b = VariantBuffer::fromVar (currentObject))
        return b->size;

    if (auto* o = currentObject.getDynamicObject())
        return o->getProperties().size();

    if (auto* fixedArray = fixobj::Array::fromVar (currentObject))
        return fixedArray->size();

    location.raise ("no iterable type");
    ScriptValueGraph::release (currentObject);
    return -1;
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::LoopStatement::endIteration (ExecutionResult result)
{
    ScriptValueGraph::release (currentObject);
    return result;
}

ScriptRoot::Statement* ScriptRoot::LoopStatement::childAt (int i)
{
    if (isIterator)
        return i == 0 ? currentIterator.get() : i == 1 ? body.get() : nullptr;

    Statement* children[] = { initialiser.get(), iterator.get(), condition.get(), body.get() };
    return juce::isPositiveAndBelow (i, 4) ? children[i] : nullptr;
}

bool ScriptRoot::LoopStatement::swapChild (Statement::Ptr& n, Statement* o)
{
    return swapIfSameStatement (n, o, initialiser) || swapIfSameStatement (n, o, iterator) || swapIfSameExpression (n, o, condition)
        || swapIfSameStatement (n, o, body) || swapIfSameExpression (n, o, currentIterator);
}

juce::var ScriptRoot::LoopStatement::IteratorName::evaluate (const EvaluationScope&)
{
    auto& source = loop->currentObject;

    if (auto* a = source.getArray())
    {
        if (loop->index >= a->size())
        {
            location.raise ("Loop iterator index invalid. Do not change the array in a for...in loop");
            return {};
        }

        return a->getReference (loop->index);
    }

    if (auto* b = VariantBuffer::fromVar (source))
        return script_nodes::readSample (location, *b, loop->index);

    if (auto* o = source.getDynamicObject())
    {
        auto& props = o->getProperties();
        return juce::isPositiveAndBelow (loop->index, props.size()) ? props.getName (loop->index).toString() : juce::String();
    }

    if (auto* fixedArray = fixobj::Array::fromVar (source))
        return fixedArray->getAssignedValue (loop->index);

    location.raise ("Illegal iterator target");
    return {};
}

void ScriptRoot::LoopStatement::IteratorName::assignValue (const EvaluationScope&, const juce::var& newValue)
{
    auto& source = loop->currentObject;

    if (auto* a = source.getArray())
    {
        if (juce::isPositiveAndBelow (loop->index, a->size()))
            a->set (loop->index, newValue);
        else
            a->add (newValue);
    }
    else if (auto* b = VariantBuffer::fromVar (source))
    {
        script_nodes::writeSample (location, *b, loop->index, script_nodes::toSample (newValue));
    }
    else if (auto* o = source.getDynamicObject())
    {
        if (auto* v = o->getProperties().getVarPointerAt (loop->index))
            *v = newValue;
    }
    else if (auto* fixedArray = fixobj::Array::fromVar (source))
    {
        // The loop variable stands for the element: assigning copies the object's bytes in.
        if (auto* fixedObject = fixobj::ObjectReference::fromVar (newValue))
            fixedArray->copyIntoSlot (loop->index, *fixedObject);
    }
}

//==============================================================================
ScriptRoot::Statement::ExecutionResult ScriptRoot::VarStatement::execute (const EvaluationScope& s, juce::var*)
{
    auto value = initialiser->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedValue { value };

    if (runHasStopped())
        return stopReached;

    if (s.scopeObject == nullptr)
        return normal;

    auto* existing = s.findInOwnSlot (slot, name);

    if (existing == nullptr)
        existing = EvaluationScope::findOwnProperty (*s.scopeObject, name, &lookupHint);

    if (existing != nullptr)
        ScriptValueGraph::replace (*existing, value);
    else if (s.isChainedCallRecord)
        static_cast<ScriptCallScope*> (s.scopeObject.get())->setOwnProperty (name, value); // the running call's own var
    else
        s.scopeObject->setProperty (name, value);

    return normal;
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::ConstVarStatement::execute (const EvaluationScope& s, juce::var*)
{
    auto value = initialiser->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedValue { value };

    if (runHasStopped())
        return stopReached;

    ScriptValueGraph::setProperty (ns->constObjects, name, value);
    return normal;
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::GlobalVarStatement::execute (const EvaluationScope& s, juce::var*)
{
    auto value = initialiser->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedValue { value };

    if (runHasStopped())
        return stopReached;

    if (s.root != nullptr)
        ScriptValueGraph::setProperty (*s.root->getSpecialData().globals, name, value);

    return normal;
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::RegisterVarStatement::execute (const EvaluationScope& s, juce::var*)
{
    juce::var value;

    try
    {
        value = initialiser->evaluate (s);
    }
    catch (const juce::String& message)
    {
        location.throwError (message);
    }

    const ScriptValueGraph::ReleasedAtExit releasedValue { value };

    if (runHasStopped())
        return stopReached;

    registers.addRegister (name, value);
    return normal;
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::CallbackLocalStatement::execute (const EvaluationScope& s, juce::var*)
{
    auto value = initialiser->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedValue { value };

    if (runHasStopped())
        return stopReached;

    LocalVarStatement::storeLocal (callback->localProperties, name, value, slot);
    return normal;
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::ScopedSetter::execute (const EvaluationScope& s, juce::var*)
{
    savedValue = target->evaluate (s);
    auto newValue = value->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedNewValue { newValue };

    if (runHasStopped())
        return stopReached;

    target->assignValue (s, newValue);
    return normal;
}

namespace scoped_statements
{
    static ScriptEngineOwner* findOwner (const ScriptRoot::EvaluationScope& s)
    {
        return s.root != nullptr ? s.root->getSpecialData().owner : nullptr;
    }

    static const char* const noOwnerForLock = "lock needs an owning script processor";
    static const char* const noOwnerForDefer = "defer needs an owning script processor";
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::ScopedLocker::execute (const EvaluationScope& s, juce::var*)
{
    holdsLock = false;
    lockOwner = scoped_statements::findOwner (s);

    if (lockOwner == nullptr)
        location.throwError (scoped_statements::noOwnerForLock);

    const auto type = (ScriptEngineOwner::LockType) lockType;

    if (lockOwner->isLockHeldByCurrentThread (type))
        return normal;

    auto r = lockOwner->enterLock (type);

    if (r.failed())
        location.throwError (r.getErrorMessage());

    holdsLock = true;
    return normal;
}

void ScriptRoot::ScopedLocker::leaveScope (const EvaluationScope&)
{
    if (! holdsLock || lockOwner == nullptr)
        return;

    holdsLock = false;
    lockOwner->exitLock ((ScriptEngineOwner::LockType) lockType);

    if ((ScriptEngineOwner::LockType) lockType == ScriptEngineOwner::LockType::ScriptLock)
        lockOwner->wakeScriptThreadPool();
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::ScopedBypasser::execute (const EvaluationScope& s, juce::var*)
{
    broadcaster = nullptr;
    auto value = broadcasterExpression->evaluate (s);
    auto* b = dynamic_cast<ScopedBypassable*> (value.getObject());

    if (b == nullptr)
        location.throwError ("expression is not a broadcaster");

    broadcaster = b;
    wasBypassed = b->isBypassed();
    b->setBypassed (true);
    return normal;
}

void ScriptRoot::ScopedBypasser::leaveScope (const EvaluationScope&)
{
    auto* b = broadcaster.get();

    if (b == nullptr || b->isBypassed() == wasBypassed)
        return;

    b->setBypassed (wasBypassed);

    if (! wasBypassed)
        b->resendLastMessage (false);
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::ScopedSuspender::execute (const EvaluationScope& s, juce::var*)
{
    deferOwner = scoped_statements::findOwner (s);

    if (deferOwner == nullptr)
        location.throwError (scoped_statements::noOwnerForDefer);

    deferOwner->setDispatchSourcesDeferred (path, true);
    return normal;
}

void ScriptRoot::ScopedSuspender::leaveScope (const EvaluationScope&)
{
    if (auto* o = std::exchange (deferOwner, nullptr))
        o->setDispatchSourcesDeferred (path, false);
}

//==============================================================================
juce::var ScriptRoot::UnqualifiedName::evaluate (const EvaluationScope& s)
{
    if (auto* v = s.findProperty (name, &lookupHint))
    {
        if (isThisName && v->isUndefined() && s.root != nullptr)
            return s.root->getCurrentThisObject();

        return *v;
    }

    if (isThisName && s.root != nullptr)
        return s.root->getCurrentThisObject();

    return juce::var::undefined();
}

void ScriptRoot::UnqualifiedName::assignValue (const EvaluationScope& s, const juce::var& newValue)
{
    if (auto* v = s.findProperty (name, &lookupHint))
    {
        ScriptValueGraph::replace (*v, newValue);
        return;
    }

    if (allowUnqualifiedDefinition && s.root != nullptr)
    {
        s.root->setProperty (name, newValue);
        return;
    }

    location.throwError ("Unqualified assignments are not supported anymore. Use `var` or `const var` or `reg` for definitions");
}

ScriptRoot::ConstReference::ConstReference (const CodeLocation& l, JavascriptNamespace* owner, int constIndex)
    : Expression (l), ns (owner), index (constIndex)
{
}

juce::var ScriptRoot::ConstReference::evaluate (const EvaluationScope&)
{
    if (auto* n = ns.get())
        if (juce::isPositiveAndBelow (index, n->constObjects.size()))
            return n->constObjects.getValueAt (index);

    return {};
}

juce::Identifier ScriptRoot::ConstReference::referencedName() const
{
    if (auto* n = ns.get())
        if (juce::isPositiveAndBelow (index, n->constObjects.size()))
            return n->constObjects.getName (index);

    return {};
}

bool ScriptRoot::ConstReference::hasConstantValue() const
{
    auto* n = ns.get();

    if (n == nullptr || ! juce::isPositiveAndBelow (index, n->constObjects.size()))
        return false;

    auto v = n->constObjects.getValueAt (index);
    return ! (v.isObject() || v.isArray());
}

ScriptRoot::CallbackLocalReference::CallbackLocalReference (const CodeLocation& l, Callback* owner, const juce::Identifier& n)
    : Expression (l), callback (owner), name (n), slot (owner->localProperties.indexOf (n))
{
}

juce::var ScriptRoot::CallbackLocalReference::evaluate (const EvaluationScope& s)
{
    if (auto* v = getStoragePointer (s))
        return *v;

    return {};
}

void ScriptRoot::CallbackLocalReference::assignValue (const EvaluationScope&, const juce::var& newValue)
{
    LocalVarStatement::storeLocal (callback->localProperties, name, newValue, slot);
}

juce::var* ScriptRoot::CallbackLocalReference::getStoragePointer (const EvaluationScope&)
{
    if (auto* v = EvaluationScope::findAtSlot (callback->localProperties, slot, name))
        return v;

    return callback->localProperties.getVarPointer (name);
}

//==============================================================================
ScriptRoot::SelfAssignment::SelfAssignment (const CodeLocation& l, Expression* dest, Expression::Ptr source, TokenType op)
    : Expression (l), target (dest), newValue (std::move (source)), operation (op)
{
    if (auto* addition = dynamic_cast<AdditionOp*> (newValue.get()); addition != nullptr && addition->lhs.get() == target)
        concatenation = addition;
}

const juce::var* ScriptRoot::SelfAssignment::evaluateNumber (const EvaluationScope& s, ScriptNumber& number, ScriptValueHolder& holder)
{
    if (concatenation == nullptr || concatenation != newValue.get())
    {
        auto* v = newValue->evaluateNumber (s, number, holder);

        if (runHasStopped())
            return &holder.set ({});

        if (v == nullptr)
        {
            target->assignNumber (s, number);
            return nullptr;
        }

        auto& value = holder.set (*v);
        target->assignValue (s, value);
        return &value;
    }

    if (checkNesting())

        return &holder.set ({});

    // The target is read (copied) before the added value is evaluated.
    ScriptNumber current, added;
    ScriptValueHolder heldCurrent, heldAdded;
    auto* currentValue = target->evaluateNumber (s, current, heldCurrent);

    if (currentValue != nullptr)
        currentValue = &heldCurrent.set (*currentValue);

    auto* addedValue = concatenation->rhs->evaluateNumber (s, added, heldAdded);

    if (runHasStopped())
        return &holder.set ({});

    if (currentValue == nullptr && addedValue == nullptr)
    {
        number = concatenation->combineNumbers (current, added);
        target->assignNumber (s, number);
        return nullptr;
    }

    if (currentValue == nullptr)
        currentValue = &heldCurrent.set (current.toVar());

    if (addedValue == nullptr)
        addedValue = &heldAdded.set (added.toVar());

    if (currentValue->isString())
        return &holder.set (appendInPlace (s, heldCurrent.take(), *addedValue));

    auto& value = holder.set (concatenation->combine (*currentValue, *addedValue));
    target->assignValue (s, value);
    return &value;
}

juce::var ScriptRoot::SelfAssignment::evaluate (const EvaluationScope& s)
{
    ScriptNumber n;
    ScriptValueHolder holder;

    if (auto* v = evaluateNumber (s, n, holder))
        return holder.holds (v) ? holder.take() : *v;

    return n.toVar();
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::SelfAssignment::execute (const EvaluationScope& s, juce::var*)
{
    ScriptNumber n;
    ScriptValueHolder holder;

    if (auto* v = evaluateNumber (s, n, holder); v != nullptr && holder.holds (v))
        dropValue (holder.get());

    return normal;
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::PostAssignment::execute (const EvaluationScope& s, juce::var*)
{
    ScriptNumber oldNumber, n;
    ScriptValueHolder oldValue, holder;

    if (auto* old = target->evaluateNumber (s, oldNumber, oldValue); old != nullptr)
        oldValue.set (*old);

    if (auto* v = newValue->evaluateNumber (s, n, holder))
    {
        if (! runHasStopped())
            target->assignValue (s, holder.set (*v));
    }
    else if (! runHasStopped())
    {
        target->assignNumber (s, n);
    }

    if (oldValue.hasValue())
        dropValue (oldValue.get());

    return normal;
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::Assignment::execute (const EvaluationScope& s, juce::var*)
{
    if (checkNesting())
        return stopReached;

    ScriptNumber n;
    ScriptValueHolder holder;

    auto* v = newValue->evaluateNumber (s, n, holder);

    if (runHasStopped())
        return stopReached;

    if (v != nullptr)
    {
        auto& value = holder.set (*v);
        target->assignValue (s, value);
        dropValue (value);
        return normal;
    }

    target->assignNumber (s, n);
    return normal;
}

juce::var ScriptRoot::SelfAssignment::appendInPlace (const EvaluationScope& s, juce::var currentValue, const juce::var& addedValue)
{
    juce::String text (currentValue.toString());
    currentValue = juce::var();
    auto* cell = target->getStoragePointer (s);

    // Only when the cell still holds the very text the target gave (the added value's
    // evaluation may have changed it), else the plain operator.
    if (cell == nullptr || ! cell->isString() || cell->toString().getCharPointer() != text.getCharPointer())
    {
        auto value = concatenation->combineStrings (text, addedValue.toString());
        target->assignValue (s, value);
        return value;
    }

    const auto tail = addedValue.toString();

    // Byte counts by strlen (getNumBytesAsUTF8 decodes every character), a grown text's
    // from what its last append left.
    const auto* grown = script_nodes::findGrownText (text);
    const auto textBytes = grown != nullptr ? grown->numBytes : text.getCharPointer().sizeInBytes() - 1;
    const auto tailBytes = tail.getCharPointer().sizeInBytes() - 1;
    const auto numBytes = textBytes + tailBytes;

    if (numBytes >= ScriptSizeLimits::stringBytes)
    {
        location.raise ("String too long");
        return {};
    }

    const bool allAscii = (grown != nullptr ? grown->isAscii : script_nodes::isAscii (text.toRawUTF8(), textBytes))
                       && script_nodes::isAscii (tail.toRawUTF8(), tailBytes);

    // The cell and the held copy let go of the text, so that the text is (usually) its only
    // holder and grows in place: room for twice its size is kept, so n appends copy O(n)
    // bytes in all.
    *cell = juce::var();
    script_nodes::releaseGrownText (text);

    try
    {
        if (numBytes > 0)
        {
            text.preallocateBytes (juce::jmin ((size_t) juce::nextPowerOfTwo ((int) juce::jmin (numBytes + 1, (size_t) 1 << 30)),
                                               ScriptSizeLimits::stringBytes) - 1);
            script_nodes::appendIntoRoom (text, textBytes, tail.toRawUTF8(), tailBytes);
        }
    }
    catch (...)
    {
        *cell = text;
        throw;
    }

    script_nodes::holdGrownText (text, numBytes, allAscii);
    *cell = std::move (text);
    return *cell;
}

//==============================================================================
namespace script_nodes
{
    // Made when the program starts: made at its first use, it would take the string pool's
    // lock (and allocate) on whichever thread runs a script first, the audio thread included.
    static const juce::Identifier lengthId ("length");
}

juce::DynamicObject* ScriptRoot::DotOperator::findObjectInPlace (const EvaluationScope& s)
{
    // "length" of arrays, buffers and strings is asked of the value itself (evaluate()).
    if (child == script_nodes::lengthId)
        return nullptr;

    auto* kept = parent->peekValue (s);
    return kept != nullptr ? script_nodes::asDynamicObject (*kept) : nullptr;
}

const juce::var* ScriptRoot::DotOperator::peekValue (const EvaluationScope& s)
{
    if (checkNesting())
        return nullptr;

    auto* o = findObjectInPlace (s);
    return o != nullptr ? EvaluationScope::findOwnProperty (*o, child, &propertyHint) : nullptr;
}

juce::var ScriptRoot::DotOperator::evaluate (const EvaluationScope& s)
{
    if (checkNesting())
        return {};

    if (auto* o = findObjectInPlace (s))
    {
        if (auto* v = EvaluationScope::findOwnProperty (*o, child, &propertyHint))
            return *v;

        return o->getProperty (child);
    }

    auto p = parent->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedP { p };
    const auto& lengthId = script_nodes::lengthId;

    if (child == lengthId)
    {
        if (auto* a = ScriptNumber::getArray (p))
            return a->size();

        if (auto* b = VariantBuffer::fromVar (p))
            return b->size;

        if (p.isString())
            return script_nodes::countCharacters (p.toString());
    }

    if (auto* o = script_nodes::asDynamicObject (p))
    {
        if (auto* v = ScriptObject::findProperty (*o, child))
            return *v;

        return o->getProperty (child);
    }

    if (auto* fixedObject = fixobj::ObjectReference::fromVar (p))
    {
        if (auto* member = fixedObject->getMember (child))
            return member->getValue();

        location.raiseJoined ("can't find property ", child);
        return {};
    }

    if (auto* api = dynamic_cast<ConstScriptingObject*> (p.getObject()))
    {
        const auto index = api->findConstant (child);

        if (index != -1)
            return api->getConstantValue (index);
    }

    if (auto* dotObject = dynamic_cast<AssignableDotObject*> (p.getObject()))
        return dotObject->getDotProperty (child);

    return juce::var::undefined();
}

void ScriptRoot::DotOperator::assignValue (const EvaluationScope& s, const juce::var& newValue)
{
    if (checkNesting())
        return;

    // The object stays alive while its property changes: the parent's cell holds it, and
    // that cell's own object is held by the running scope or the root.
    if (auto* o = findObjectInPlace (s))
    {
        if (auto* existing = EvaluationScope::findOwnProperty (*o, child, &propertyHint))
            ScriptValueGraph::replace (*existing, newValue);
        else
            o->setProperty (child, newValue);

        return;
    }

    auto p = parent->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedP { p };

    if (runHasStopped())
        return;

    if (auto* o = script_nodes::asDynamicObject (p))
    {
        if (auto* existing = ScriptObject::findProperty (*o, child))
            ScriptValueGraph::replace (*existing, newValue);
        else
            o->setProperty (child, newValue);

        return;
    }

    if (auto* member = dynamic_cast<fixobj::ObjectReference::MemberReference*> (p.getObject()))
    {
        member->setValue (newValue);
        return;
    }

    if (auto* fixedObject = fixobj::ObjectReference::fromVar (p))
    {
        if (auto* member = fixedObject->getMember (child))
        {
            member->setValue (newValue);
            return;
        }

        location.raiseJoined ("Can't find property ", child);
        return;
    }

    if (auto* dotObject = dynamic_cast<AssignableDotObject*> (p.getObject()))
    {
        if (! dotObject->assignToDotProperty (child, newValue))
            location.raiseJoined ("Cannot assign to ", child, " property");

        return;
    }

    Expression::assignValue (s, newValue);
}

bool ScriptRoot::DotOperator::hasConstantValue() const
{
    if (! parent->hasConstantValue())
        return false;

    const EvaluationScope noScope;
    auto* api = dynamic_cast<ConstScriptingObject*> (parent->evaluate (noScope).getObject());
    return api != nullptr && api->findConstant (child) != -1;
}

juce::Identifier ScriptRoot::ArraySubscript::getKey (const EvaluationScope& s)
{
    if (keyIsCached.load (std::memory_order_acquire))
        return cachedKey;

    ScriptValueHolder keyValue;
    auto text = keyValue.set (index->evaluate (s)).toString();
    juce::Identifier key = text.isEmpty() ? juce::Identifier() : juce::Identifier (text);

    if (index->hasConstantValue())
    {
        const juce::SpinLock::ScopedLockType sl (keyLock);

        if (! keyIsCached.load (std::memory_order_relaxed))
        {
            cachedKey = key;
            keyIsCached.store (true, std::memory_order_release);
        }
    }

    return key;
}

bool ScriptRoot::ArraySubscript::isIndexFree()
{
    auto free = indexIsFree.load (std::memory_order_relaxed);

    if (free == unknown)
    {
        free = index->isFreeOfSideEffects() ? yes : no;
        indexIsFree.store (free, std::memory_order_relaxed);
    }

    return free == yes;
}

juce::Array<juce::var>* ScriptRoot::ArraySubscript::findArrayInPlace (const EvaluationScope& s)
{
    if (! isIndexFree())
        return nullptr;

    auto* cell = object->getStoragePointer (s);
    return cell != nullptr ? ScriptNumber::getArray (*cell) : nullptr;
}

VariantBuffer* ScriptRoot::ArraySubscript::findBufferInPlace (const EvaluationScope& s)
{
    if (! isIndexFree())
        return nullptr;

    auto* cell = object->peekValue (s);

    if (cell == nullptr || ScriptNumber::isPlainValue (*cell))
        return nullptr;

    // One type comparison for the buffers themselves, the cast for classes derived from them.
    auto* o = cell->getObject();

    if (isExactType<VariantBuffer> (o))
        return static_cast<VariantBuffer*> (o);

    return VariantBuffer::fromVar (*cell);
}

int ScriptRoot::ArraySubscript::evaluateIndex (const EvaluationScope& s)
{
    ScriptNumber n;
    ScriptValueHolder holder;

    if (auto* v = index->evaluateNumber (s, n, holder))
        return script_nodes::toIndex (*v);

    return script_nodes::toIndex (n);
}

const juce::var* ScriptRoot::ArraySubscript::evaluateNumber (const EvaluationScope& s, ScriptNumber& number, ScriptValueHolder& holder)
{
    if (checkNesting())
        return &holder.set ({});

    if (auto* element = peekValue (s))
        return ScriptNumber::read (*element, number) ? nullptr : element;

    if (auto* b = findBufferInPlace (s))
    {
        const auto sample = script_nodes::readSample (location, *b, evaluateIndex (s));
        return ScriptNumber::read (sample, number) ? nullptr : &holder.set (sample);
    }

    auto& v = holder.set (evaluate (s));
    return ScriptNumber::read (v, number) ? nullptr : &v;
}

namespace
{
// An index outside the array reads this void. Built at start-up: a static inside the function
// would register its destructor on first use, allocating on the audio thread.
const juce::var outsideAnyArray;
} // namespace

const juce::var* ScriptRoot::ArraySubscript::peekValue (const EvaluationScope& s)
{
    auto* a = findArrayInPlace (s);

    if (a == nullptr)
        return nullptr;

    const auto i = evaluateIndex (s);
    return juce::isPositiveAndBelow (i, a->size()) ? &a->getReference (i) : &outsideAnyArray;
}

juce::var ScriptRoot::ArraySubscript::evaluate (const EvaluationScope& s)
{
    if (checkNesting())
        return {};

    if (auto* element = peekValue (s))
        return *element;

    if (auto* b = findBufferInPlace (s))
        return script_nodes::readSample (location, *b, evaluateIndex (s));

    auto target = object->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedTarget { target };

    // The index's value is dropped as every other script value (it may be a nested one).
    ScriptValueHolder indexValue;

    // Arrays first: they are neither buffers nor assignable objects, and the commonest case.
    if (auto* a = ScriptNumber::getArray (target))
    {
        // Indices beyond the int range are outside every array (never cut to a smaller one).
        const auto i = script_nodes::toIndex (indexValue.set (index->evaluate (s)));
        return juce::isPositiveAndBelow (i, a->size()) ? a->getReference (i) : juce::var();
    }

    if (auto* b = VariantBuffer::fromVar (target))
        return script_nodes::readSample (location, *b, script_nodes::toIndex (indexValue.set (index->evaluate (s))));

    if (auto* assignable = dynamic_cast<AssignableObject*> (target.getObject()))
        return assignable->getAssignedValue (assignable->getCachedIndex (indexValue.set (index->evaluate (s))));

    if (auto* o = target.getDynamicObject())
    {
        auto key = getKey (s);
        return key.isValid() ? o->getProperty (key) : juce::var();
    }

    return juce::var::undefined();
}

void ScriptRoot::ArraySubscript::assignValue (const EvaluationScope& s, const juce::var& newValue)
{
    if (checkNesting())
        return;

    if (auto* a = findArrayInPlace (s))
    {
        assignToArray (*a, s, newValue);
        return;
    }

    if (auto* b = findBufferInPlace (s))
    {
        const auto i = evaluateIndex (s);

        if (! runHasStopped())
            script_nodes::writeSample (location, *b, i, script_nodes::toSample (newValue));

        return;
    }

    auto target = object->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedTarget { target };

    if (auto* a = ScriptNumber::getArray (target))
    {
        assignToArray (*a, s, newValue);
        return;
    }

    if (runHasStopped())
        return;

    ScriptValueHolder indexValue;

    if (auto* b = VariantBuffer::fromVar (target))
    {
        const auto i = script_nodes::toIndex (indexValue.set (index->evaluate (s)));

        if (! runHasStopped())
            script_nodes::writeSample (location, *b, i, script_nodes::toSample (newValue));

        return;
    }

    if (auto* assignable = dynamic_cast<AssignableObject*> (target.getObject()))
    {
        const auto& key = indexValue.set (index->evaluate (s));

        if (! runHasStopped())
            assignable->assign (assignable->getCachedIndex (key), newValue);

        return;
    }

    if (auto* o = target.getDynamicObject())
    {
        if (auto key = getKey (s); key.isValid() && ! runHasStopped())
        {
            // A plain object's old value goes level by level; other objects decide themselves.
            auto* existing = ScriptObject::isPlainObject (o) ? ScriptObject::findProperty (*o, key) : nullptr;

            if (existing != nullptr)
                ScriptValueGraph::replace (*existing, newValue);
            else
                o->setProperty (key, newValue);
        }

        return;
    }

    Expression::assignValue (s, newValue);
}

void ScriptRoot::ArraySubscript::assignToArray (juce::Array<juce::var>& a, const EvaluationScope& s, const juce::var& newValue)
{
    auto i = evaluateIndex (s);

    if (i < 0 || runHasStopped())
        return;

    // Padding is bounded, so one stray index cannot take gigabytes of undefined values.
    if (i > a.size() && i >= script_nodes::maxPaddedArrayIndex)
    {
        location.raiseJoined ("Array index out of range: ", i);
        return;
    }

    while (a.size() < i)
        a.add (juce::var::undefined());

    if (i == a.size())
    {
        if (i >= ScriptSizeLimits::arraySize)
        {
            location.raiseJoined ("Array size out of range: ", (juce::int64) i + 1);
            return;
        }

        a.add (newValue);
    }
    else
        ScriptValueGraph::replace (a.getReference (i), newValue);
}

juce::var ScriptRoot::ApiCall::evaluate (const EvaluationScope& s)
{
    if (checkNesting())
        return {};

    juce::var values[ApiClass::maxArguments];

    for (size_t i = 0; i < arguments.size() && i < (size_t) ApiClass::maxArguments; ++i)
        if (arguments[i] != nullptr)
            values[i] = arguments[i]->evaluate (s);

    if (runHasStopped())
        return {};

    if (apiClass == nullptr)
    {
        location.raise ("API class does not exist");
        return {};
    }

    // The method's soft errors name this call's place.
    const ScriptCallSite site { &location.program, &location.externalFile, location.location.getAddress() };
    const ScriptCallSite::Scope siteScope (site);

    try
    {
        auto result = apiClass->callFunction (functionIndex, values, expectedArguments);
        location.locateQuietError(); // a method's error on a quietly stopping run
        return result;
    }
    catch (const juce::String& message)
    {
        location.raise (message);
        return {};
    }
}

bool ScriptRoot::ApiCall::hasConstantValue() const
{
    if (apiClass == nullptr || ! apiClass->isConstantMethod (name))
        return false;

    for (auto& a : arguments)
        if (a != nullptr && ! a->hasConstantValue())
            return false;

    return true;
}

} // namespace quor
