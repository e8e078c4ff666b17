#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quor
{

class Processor;
class ScriptComponent;
namespace ScriptingApi { class Content; }

/** The checks a product build runs over an interface script's controls before export (the
    plug-in itself never runs them):

    - plug-in parameter ids: every control that is a plug-in parameter has a
      "pluginParameterName", and no two share one;
    - meta parameters: changing a control that is not marked "isMetaParameter" must not change
      another control that is saved in presets and is a plug-in parameter (a host would
      record both, and play back a fight between them).

    A failing step throws a failed juce::Result with its message, which ends the run; the
    callable forms (for a tool that walks the components itself) do the same.

    Thread contract: the meta parameter check sets a control and waits (at most
    callbackTimeoutMs) for its control callback to finish, so it runs on a tool thread: on
    the message or the audio thread it refuses. The other operations run on any thread but
    the audio thread.
*/
struct InterfaceChecks
{
    static constexpr int callbackTimeoutMs = 2000;

    /** A check of one component; the state object is not used. */
    using Check = std::function<bool (juce::DynamicObject*, ScriptComponent*)>;

    /** Appends the component's plug-in parameter name to the seen ids; throws for an empty
        name or one that was seen before. */
    static bool checkPluginParameterIds (juce::StringArray& seenIds, ScriptComponent& c);

    /** Sets a test value on the control (a slider or panel: a random value in its range; a
        button: toggled; a combo box: a random item from 1 below its "max", or 1), waits for
        its control callback and compares every other saved plug-in parameter with its value
        from before. True when the control passed or is a meta parameter; throws
        "<name> changed <other> without being marked as meta parameter" otherwise, and when
        the callback does not finish in time or the thread may not wait. */
    static bool checkMetaParameter (ScriptingApi::Content& content, ScriptComponent& c);

    /** Calls f for every component of the content in order, except skip, that is saved in
        presets and is a plug-in parameter; stops with false as soon as f answers false. */
    static bool forEachSavedPluginParameter (ScriptingApi::Content& content, juce::DynamicObject& state,
                                             const std::function<bool (ScriptComponent&, juce::DynamicObject&)>& f,
                                             const ScriptComponent* skip);

    /** The callable forms; the first holds the seen ids by reference, the second the content. */
    static Check makePluginParameterIdCheck (juce::StringArray& seenIds);
    static Check makeMetaParameterCheck (ScriptingApi::Content& content);

    /** Both checks over every plug-in parameter of the content: first the ids of all of
        them, then the meta parameter check of each. The first failure is the result. */
    static juce::Result checkContent (ScriptingApi::Content& content);

    /** checkContent of a script processor's interface; a failure for a processor without one. */
    static juce::Result checkInterface (Processor& interfaceProcessor);
};

} // namespace quor
