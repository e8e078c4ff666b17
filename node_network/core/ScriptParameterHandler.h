#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** A list of indexed float parameters with identifiers: what a script-driven processor
    routes its attribute reads and writes to. The processor's own interface controls are
    one such list, the root parameters of its active node network another, a compiled
    network node a third.

    Thread contract: set and get may be called from any thread that drives parameters
    (the audio thread included), so implementations keep them lock- and allocation-free;
    the identifier queries run on the message or scripting thread.
*/
class ScriptParameterHandler
{
public:
    virtual ~ScriptParameterHandler() = default;

    /** The id of parameter index; an empty identifier when index is out of range. */
    virtual juce::Identifier getParameterId (int index) const = 0;

    /** The index of the parameter with the id; -1 when there is none. */
    virtual int getParameterIndexForIdentifier (const juce::Identifier& id) const = 0;

    virtual int getNumParameters() const = 0;

    /** Ignored for an index out of range. */
    virtual void setParameter (int index, float newValue) = 0;

    /** 0 for an index out of range. */
    virtual float getParameter (int index) const = 0;
};

} // namespace quor
