#include "scripting_base/builtins/ArrayClass.h"
#include "scripting_base/api/ScriptMethodError.h"
#include "scripting_base/builtins/AudioThreadSort.h"
#include "scripting_base/builtins/ScriptArrayStorage.h"
#include "scripting_base/builtins/StableMergeSort.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "tools/helpers/SaturatingConversions.h"
#include "tools/helpers/ScriptSizeLimits.h"
#include "tools/text/ParserTextCheck.h"

#include <functional>

namespace quor
{

namespace array_class_detail
{
    using Args = juce::var::NativeFunctionArgs;

    juce::var argument (const Args& a, int index)
    {
        return index < a.numArguments ? a.arguments[index] : juce::var();
    }

    juce::Array<juce::var>* thisArray (const Args& a)
    {
        return a.thisObject.getArray();
    }

    /** A count argument as a 64-bit integer; NaN gives 0 and doubles beyond the range clamp. */
    juce::int64 countArgument (const Args& a, int index)
    {
        const auto v = argument (a, index);

        if (! v.isDouble())
            return (juce::int64) v;

        const double d = v;
        return std::isfinite (d) ? (juce::int64) juce::jlimit (-1.0e18, 1.0e18, d) : 0;
    }

    /** A position argument as an int: NaN gives 0, and a double or a 64-bit integer beyond the
        int range the nearest end (the int cast kept a 64-bit integer's low 32 bits, so
        4294967296 named the first element, and was undefined for a double). */
    int positionArgument (const Args& a, int index)
    {
        return toIntClamped (argument (a, index));
    }

    /** Removes the element, taking a nested value apart level by level (a million-deep
        value would overflow the stack if it went with the element). The array keeps its
        room, as every removal here does (ScriptArrayStorage). */
    void removeAt (juce::Array<juce::var>& array, int index)
    {
        ScriptValueGraph::release (array.getReference (index));
        ScriptArrayStorage::removeRange (array, index, 1);
    }

    bool isNumeric (const juce::var& v)
    {
        return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isUndefined();
    }

    juce::var contains (const Args& a)
    {
        if (auto* array = thisArray (a))
        {
            const auto value = argument (a, 0);

            for (const auto& element : *array)
                if (ScriptValueGraph::equals (value, element))
                    return true;
        }

        return false;
    }

    juce::var remove (const Args& a)
    {
        auto* array = thisArray (a);

        if (array == nullptr)
            return {};

        // One pass that moves each element kept to its place: taking the equal ones out one
        // by one moved all the rest each time (4 million elements took 18 s). The equal ones
        // are dropped as removeAt drops them, and the places they leave go at the end, also
        // when a comparison throws.
        struct ClosesTheGap
        {
            ~ClosesTheGap() { ScriptArrayStorage::removeRange (array, kept, read - kept); }

            juce::Array<juce::var>& array;
            int kept = 0, read = 0;
        } pass { *array };

        const auto value = argument (a, 0);

        for (; pass.read < array->size(); ++pass.read)
        {
            auto& element = array->getReference (pass.read);

            if (ScriptValueGraph::equals (value, element))
                ScriptValueGraph::release (element);
            else
                std::swap (array->getReference (pass.kept++), element);
        }

        return {};
    }

    juce::var removeElement (const Args& a)
    {
        if (auto* array = thisArray (a))
        {
            const int index = positionArgument (a, 0);

            if (juce::isPositiveAndBelow (index, array->size()))
                removeAt (*array, index);
        }

        return {};
    }

    juce::var join (const Args& a)
    {
        auto* array = thisArray (a);

        if (array == nullptr)
            return juce::String();

        // The size is known before the text is built: a result beyond the string limit is
        // refused without being made, and a long join stops when the run is stopped.
        const auto separator = argument (a, 0).toString();
        const auto separatorBytes = separator.getNumBytesAsUTF8();
        juce::StringArray texts;
        texts.ensureStorageAllocated (array->size());
        size_t numBytes = 0;

        for (int i = 0; i < array->size(); ++i)
        {
            if ((i & 1023) == 1023)
                QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped();

            texts.add (array->getReference (i).toString());
            numBytes += texts.getReference (i).getNumBytesAsUTF8() + (i > 0 ? separatorBytes : 0);
            ScriptSizeLimits::checkStringBytes (numBytes);
        }

        return texts.joinIntoString (separator);
    }

    /** Appends copies of the values in place, without a list of copies of its own: an
        append into room the script reserved allocates nothing, also on the audio thread.
        Values from the array's own storage (a push of arr[0], a concat of the array with
        itself) are found again after the array made room for them, as the storage may move. */
    void appendCopies (juce::Array<juce::var>& array, const juce::var* values, int numValues)
    {
        ScriptSizeLimits::checkArraySize ((juce::int64) array.size() + numValues);

        if (numValues <= 0)
            return;

        const std::less<const juce::var*> before;
        const bool fromOwnStorage = ! before (values, array.begin()) && before (values, array.end());

        if (fromOwnStorage)
        {
            const auto offset = values - array.begin();
            array.ensureStorageAllocated (array.size() + numValues);
            values = array.begin() + offset;
        }

        // Room for all of them is made before the first is copied, so the storage no longer moves.
        array.addArray (values, numValues);
    }

    juce::var push (const Args& a)
    {
        auto* array = thisArray (a);

        if (array == nullptr)
            return {};

        appendCopies (*array, a.arguments, a.numArguments);
        return array->size();
    }

    juce::var pushIfNotAlreadyThere (const Args& a)
    {
        auto* array = thisArray (a);

        if (array == nullptr)
            return {};

        for (int i = 0; i < a.numArguments; ++i)
        {
            const auto& value = a.arguments[i];
            bool found = false;

            for (const auto& element : *array)
                found = found || ScriptValueGraph::equals (value, element);

            if (! found)
                appendCopies (*array, &value, 1);
        }

        return array->size();
    }

    juce::var pop (const Args& a)
    {
        auto* array = thisArray (a);

        if (array == nullptr)
            return {};

        return ScriptArrayStorage::removeLast (*array);
    }

    /** A long sort (a million elements take a good part of a second, much of it filling
        memory) stops when its run is stopped. */
    void checkRun()
    {
        QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped();
    }

    /** Puts the sorted copy in the array's place, keeping the array's room, unless a
        comparison failed on a run that stops quietly (the audio thread): that error returned
        instead of throwing, so the copy is only half sorted, and the array stays as it was. */
    void takeSortedCopy (juce::Array<juce::var>& array, juce::Array<juce::var>& sorted)
    {
        if (! QuorJavascriptEngine::RunScope::isInnermostRunStoppedQuietly())
            ScriptArrayStorage::takeSortedCopy (array, sorted);
    }

    juce::var sortNatural (const Args& a)
    {
        if (auto* array = thisArray (a))
        {
            const auto less = [] (const juce::var& x, const juce::var& y)
            {
                return x.toString().compareNatural (y.toString()) < 0;
            };

            if (QuorJavascriptEngine::RunScope::innermostRunStopsQuietly())
            {
                sortOnAudioThreadRun (*array, less);
            }
            else
            {
                // Sorted as a copy: a stopped sort leaves the array as it was.
                auto sorted = sortedCopy (*array, less, checkRun);
                takeSortedCopy (*array, sorted);
            }
        }

        return a.thisObject;
    }

    juce::var insert (const Args& a)
    {
        if (auto* array = thisArray (a))
        {
            int index = positionArgument (a, 0);
            ScriptSizeLimits::checkArraySize ((juce::int64) array->size() + juce::jmax (0, a.numArguments - 1));

            // A position outside the array appends, as juce::Array::insert does. Each value is
            // copied before the array grows (it may be one of the array's own elements). The
            // last int position appends every value without counting past the int range.
            for (int i = 1; i < a.numArguments; ++i)
            {
                const auto value = a.arguments[i];
                array->insert (index, value);

                if (index < std::numeric_limits<int>::max())
                    ++index;
            }
        }

        return {};
    }

    juce::var concat (const Args& a)
    {
        if (auto* array = thisArray (a))
        {
            for (int i = 0; i < a.numArguments; ++i)
            {
                // The range is copied first: concatenating the array with itself appends
                // its elements once, read before its storage moves.
                if (auto* other = a.arguments[i].getArray())
                    appendCopies (*array, other->begin(), other->size());
            }
        }

        return {};
    }

    juce::var indexOf (const Args& a)
    {
        auto* array = thisArray (a);

        if (array == nullptr)
            return -1;

        const auto value = argument (a, 0);
        const int start = juce::jmax (0, positionArgument (a, 1));
        const bool strict = toIntClamped (argument (a, 2)) != 0;

        for (int i = start; i < array->size(); ++i)
        {
            const auto& element = array->getReference (i);

            if (ScriptValueGraph::equals (element, value) && (! strict || element.hasSameTypeAs (value)))
                return i;
        }

        return -1;
    }

    juce::var isArray (const Args& a)
    {
        return argument (a, 0).isArray();
    }

    juce::var reverse (const Args& a)
    {
        if (auto* array = thisArray (a))
            std::reverse (array->begin(), array->end());

        return {};
    }

    juce::var reserve (const Args& a)
    {
        if (auto* array = thisArray (a))
        {
            const auto count = countArgument (a, 0);
            ScriptSizeLimits::checkRequestedCount (count, "Array size");

            // Grows only beyond the capacity, to count + count / 2 + 8 rounded down to 8.
            if (count > 0)
                array->ensureStorageAllocated ((int) count);
        }

        return {};
    }

    juce::var clear (const Args& a)
    {
        if (auto* array = thisArray (a))
        {
            for (auto& element : *array)
                ScriptValueGraph::release (element);

            array->clearQuick();
        }

        return {};
    }

    // Made when the program starts: made at the first call, on the audio thread, they would
    // allocate there.
    const juce::Identifier functionalNames[] = { "find", "findIndex", "some", "map", "filter", "forEach", "every", "sort" };

    const juce::Identifier* getFunctionalNames() { return functionalNames; }
}

//==============================================================================
int compareScriptArrayElements (const juce::var& a, const juce::var& b)
{
    using namespace array_class_detail;

    if (isNumeric (a) && isNumeric (b))
    {
        if (a.isDouble() || b.isDouble())
        {
            const double x = a, y = b;
            return x > y ? 1 : (x == y ? 0 : -1);
        }

        const int x = a, y = b;
        return x > y ? 1 : (x == y ? 0 : -1);
    }

    if ((a.isVoid() || a.isUndefined()) && (b.isVoid() || b.isUndefined()))
        return 0;

    if (a.isArray() || a.isObject())
        raiseMethodError ("Can't compare arrays or objects");

    return 0;
}

juce::Identifier getParameterTypeName (int typeFlag)
{
    switch (typeFlag)
    {
        case 0:   return "undefined";
        case 1:   return "int";
        case 2:   return "double";
        case 3:   return "number";
        case 4:   return "string";
        case 7:   return "Colour";
        case 8:   return "Array";
        case 9:   return "IndexOrArray";
        case 16:  return "Buffer";
        case 24:  return "AudioData";
        case 28:  return "ObjectWithLength";
        case 32:  return "JSON";
        case 64:  return "ScriptObject";
        case 96:  return "object";
        case 128: return "Function";
        case 252: return "ComplexType";
        default:  return "Unknown";
    }
}

//==============================================================================
ArrayClass::ArrayClass()
{
    using namespace array_class_detail;

    setMethod ("contains", contains);
    setMethod ("remove", remove);
    setMethod ("removeElement", removeElement);
    setMethod ("join", join);
    setMethod ("push", push);
    setMethod ("pushIfNotAlreadyThere", pushIfNotAlreadyThere);
    setMethod ("pop", pop);
    setMethod ("sortNatural", sortNatural);
    setMethod ("insert", insert);
    setMethod ("concat", concat);
    setMethod ("indexOf", indexOf);
    setMethod ("isArray", isArray);
    setMethod ("reverse", reverse);
    setMethod ("reserve", reserve);
    setMethod ("clear", array_class_detail::clear);
}

juce::Identifier ArrayClass::getClassName()
{
    static const juce::Identifier name ("Array");
    return name;
}

ArrayClass::Functional ArrayClass::findFunctional (const juce::Identifier& name)
{
    const auto* names = array_class_detail::getFunctionalNames();

    for (int i = 0; i < (int) Functional::numFunctionals; ++i)
        if (names[i] == name)
            return (Functional) i;

    return Functional::numFunctionals;
}

void ArrayClass::callFunctional (Functional method, juce::var& result, const juce::var::NativeFunctionArgs& args,
                                 FunctionRunner& runner)
{
    if (method == Functional::sort)
    {
        sort (args, runner);
        result = args.thisObject;
        return;
    }

    if (method != Functional::numFunctionals)
        iterate (method, result, args, runner);
}

void ArrayClass::iterate (Functional method, juce::var& result, const juce::var::NativeFunctionArgs& args,
                          FunctionRunner& runner)
{
    using namespace array_class_detail;

    result = juce::var();
    auto* array = thisArray (args);

    if (array == nullptr)
        return;

    const auto function = argument (args, 0);
    const auto kind = runner.getKind (function);

    if (kind == FunctionRunner::Kind::none)
        return raiseMethodError ("not a function");

    const auto thisValue = argument (args, 1);
    const int numElements = array->size();

    for (int i = 0; i < numElements; ++i)
    {
        // The function may shrink the array: positions that are gone read as void.
        const auto element = i < array->size() ? array->getReference (i) : juce::var();

        if (element.isVoid() || element.isUndefined())
            continue;

        juce::var callResult;

        // A native method passes the check but is not called: its result reads as void.
        if (kind != FunctionRunner::Kind::nativeMethod)
        {
            const juce::var callArgs[3] = { element, i, args.thisObject };
            callResult = runner.call (function, thisValue, callArgs, 3);
        }

        switch (method)
        {
            case Functional::find:
                if ((bool) callResult) { result = element; return; }
                break;
            case Functional::findIndex:
                if ((bool) callResult) { result = i; return; }
                break;
            case Functional::some:
                result = (bool) callResult;
                if ((bool) callResult) return;
                break;
            case Functional::every:
                result = (bool) callResult;
                if (! (bool) callResult) return;
                break;
            case Functional::map:
                if (! result.isArray()) result = juce::Array<juce::var>();
                result.getArray()->add (callResult);
                break;
            case Functional::filter:
                if (! result.isArray()) result = juce::Array<juce::var>();
                if ((bool) callResult) result.getArray()->add (element);
                break;
            case Functional::forEach:
            case Functional::sort:
            case Functional::numFunctionals:
                break;
        }
    }
}

void ArrayClass::sort (const juce::var::NativeFunctionArgs& args, FunctionRunner& runner)
{
    using namespace array_class_detail;

    auto* array = thisArray (args);

    if (array == nullptr)
        return;

    const auto function = argument (args, 0);

    if (function.isObject())
    {
        const auto kind = runner.getKind (function);
        const bool callable = kind == FunctionRunner::Kind::scriptFunction || kind == FunctionRunner::Kind::inlineFunction;
        const auto less = [&] (const juce::var& a, const juce::var& b)
        {
            if (! callable)
                return false;

            const juce::var pair[2] = { a, b };
            // Read as a number as everywhere else: juce::var's comparison would read a text
            // answer with JUCE's reader, which sums an exponent's digits in an int.
            return parser_text::toDouble (runner.call (function, {}, pair, 2)) < 0.0;
        };

        if (QuorJavascriptEngine::RunScope::innermostRunStopsQuietly())
        {
            sortOnAudioThreadRun (*array, less);
            return;
        }

        // Sort a copy so that an error thrown by the comparator leaves the array intact.
        juce::Array<juce::var> sorted;

        try
        {
            sorted = sortedCopy (*array, less, checkRun);
        }
        catch (const std::exception& e)
        {
            return raiseMethodError (e.what());
        }

        takeSortedCopy (*array, sorted);
        return;
    }

    if (array->size() < 2)
        return;

    // NaN makes this order inconsistent too; the merge sort stays inside the array.
    const auto less = [] (const juce::var& a, const juce::var& b)
    {
        return compareScriptArrayElements (a, b) < 0;
    };

    if (QuorJavascriptEngine::RunScope::innermostRunStopsQuietly())
    {
        sortOnAudioThreadRun (*array, less);
        return;
    }

    auto sorted = sortedCopy (*array, less, checkRun);

    takeSortedCopy (*array, sorted);
}

} // namespace quor
