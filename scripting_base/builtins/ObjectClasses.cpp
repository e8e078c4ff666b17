/*
 * Registers the native functions behind the script's "Object" and "JSON" objects and leaves the
 * walking, copying and writing of values to ScriptValueGraph.
 */
#include "scripting_base/builtins/ObjectClasses.h"
#include "scripting_base/builtins/ScriptValueGraph.h"

namespace quor
{

namespace object_classes_detail
{
    juce::var dump (const juce::var::NativeFunctionArgs&)        { return juce::var::undefined(); }
    juce::var clone (const juce::var::NativeFunctionArgs& args)
    {
        // Has to come before the copy, which recurses into every child and would not end on a
        // value that contains itself.
        if (! ScriptValueGraph::checkCopyable (args.thisObject, "clone"))
            return juce::var();

        return ScriptValueGraph::copyDeeply (args.thisObject);
    }
}

ObjectClass::ObjectClass()
{
    setMethod ("dump", object_classes_detail::dump);
    setMethod ("clone", object_classes_detail::clone);
}

juce::Identifier ObjectClass::getClassName()
{
    static const juce::Identifier name ("Object");
    return name;
}

JSONClass::JSONClass()
{
    setMethod ("stringify", stringify);
}

juce::var JSONClass::stringify (const juce::var::NativeFunctionArgs& args)
{
    // Without an argument a void value is written, so the argument array is not read.
    const auto value = args.numArguments > 0 ? args.arguments[0] : juce::var();
    return ScriptValueGraph::toJsonText (value, "JSON.stringify");
}

} // namespace quor
