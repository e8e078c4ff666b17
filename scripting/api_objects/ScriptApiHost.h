#pragma once

namespace quor
{

class QuorEvent;

/** What the global API objects need of the script processor that registers them, beyond
    ProcessorWithScriptingContent: whether script objects may be created now (onInit), the
    event that the running MIDI callback handles, and the compile-progress display.

    The script MIDI processor implements it; the API objects find it by a cross-cast of
    their owner, and a processor without it gives the defaults below (objects may be
    created while the owner's engine initialises; no event; no progress display).

    Threads: called on the thread that runs the script (the scripting thread in onInit,
    the audio thread in immediate MIDI callbacks); implementations read plain flags only.
*/
class ScriptApiHost
{
public:
    virtual ~ScriptApiHost() = default;

    /** True from the start of a compile until it ends (the onInit window). */
    virtual bool objectsCanBeCreated() const = 0;

    /** The event of the running MIDI callback, null outside MIDI callbacks. */
    virtual const QuorEvent* getCurrentMidiEvent() const = 0;

    /** Shows 0 ... 1 on the progress display of a running compile; nothing otherwise. */
    virtual void setCompileProgress (double progress) = 0;
};

} // namespace quor
