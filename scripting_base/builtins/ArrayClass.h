#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The default order of a script array sort without a comparison function: numbers
    (int, int64, double, bool, undefined) ascending, every other pair equal. Throws
    "Can't compare arrays or objects" (a juce::String) when the left value is one. */
int compareScriptArrayElements (const juce::var& a, const juce::var& b);

/** The name of an inline-function parameter type flag ("int", "number", ...), or
    "Unknown". */
juce::Identifier getParameterTypeName (int typeFlag);

/** The built-in "Array" class object: the native array methods that scripts call on
    array values ("push", "indexOf", "join", ...).

    The eight methods that take a script function ("find", "findIndex", "some", "map",
    "filter", "forEach", "every", "sort") are not properties: the call evaluation
    recognises their names and runs callFunctional() with a FunctionRunner that calls
    script and inline functions in the caller's scope.

    Every changing method works in place, for every holder of the array value. Errors
    are thrown as juce::String texts for the engine to locate.

    Threads: stateless; methods run on the thread that runs the script.
*/
class ArrayClass : public juce::DynamicObject
{
public:
    /** How the engine calls the function argument of a functional method. */
    struct FunctionRunner
    {
        enum class Kind { none, scriptFunction, inlineFunction, nativeMethod };

        virtual ~FunctionRunner() = default;

        virtual Kind getKind (const juce::var& function) const = 0;

        /** Declared parameter count of a script or inline function. */
        virtual int getNumParameters (const juce::var& function) const = 0;

        /** Calls a script or inline function with the values in the scope the runner
            was made for; a script function sees thisValue as "this". */
        virtual juce::var call (const juce::var& function, const juce::var& thisValue,
                                const juce::var* arguments, int numArguments) = 0;
    };

    enum class Functional { find, findIndex, some, map, filter, forEach, every, sort, numFunctionals };

    ArrayClass();

    static juce::Identifier getClassName();

    /** The functional method of that name, or numFunctionals. */
    static Functional findFunctional (const juce::Identifier& name);

    /** Runs one of the eight functional methods: args.thisObject is the array, argument
        0 the function and, for the iterating methods, argument 1 the calls' this-value. */
    static void callFunctional (Functional method, juce::var& result, const juce::var::NativeFunctionArgs& args,
                                FunctionRunner& runner);

private:
    static void iterate (Functional method, juce::var& result, const juce::var::NativeFunctionArgs& args,
                         FunctionRunner& runner);
    static void sort (const juce::var::NativeFunctionArgs& args, FunctionRunner& runner);
};

} // namespace quor
