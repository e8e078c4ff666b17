/*
 * Records script errors that do not stop the script, and turns them into console lines later on
 * another thread. A scope publishes the running call in a thread-local pointer; make reads that
 * pointer and stores the call's place as a byte offset beside a shared program string. The record
 * then travels through the queue, and only drain builds the text, because formatting allocates.
 * Records that find the queue full are merely counted, and the next drain reports the new losses
 * in one line.
 */
#include "scripting_base/api/ScriptSoftError.h"

#include "scripting_base/engine/RootObject.h"

namespace quor
{

namespace
{
// Points at a site owned by the code that opened the scope; nothing here copies or frees it.
thread_local const ScriptCallSite* currentCallSite = nullptr;

const char* getMessageTemplate (ScriptSoftError::Id id) noexcept
{
    using I = ScriptSoftError::Id;

    // The switch has no default case, so a compiler that checks enum switches can point out an id
    // that was added without a template. The empty text below serves numIds and values outside the
    // enum.
    switch (id)
    {
        case I::text:                       return "%a";
        case I::illegalCall:                return "Call of %a outside of %b callback";
        case I::channelRange:               return "Channel must be between 1 and 16.";
        case I::noteNumberRange:            return "Note number must be between 0 and 127";
        case I::velocityRange:              return "Velocity must be between 0 and 127";
        case I::timestampNotNegative:       return "Timestamp must be >= 0";
        case I::timestampPositive:          return "Timestamp must be > 0";
        case I::onlyInMidiProcessors:       return "Only valid in MidiProcessors";
        case I::maxStartOffset:             return "Max start offset is 65536 (2^16)";
        case I::velocityZero:               return "A velocity of 0 is not valid!";
        case I::outsideMidiProcessors:      return "Can't call this outside of MIDI script processors";
        case I::controllerNumberRange:      return "CC number must be between 0 and 127";
        case I::controllerValueRange:       return "CC Value must be between 0 and 127";
        case I::controllerNumberPositive:   return "CC number must be positive";
        case I::controllerValuePositive:    return "CC value must be positive";
        case I::eventIdPositive:            return "Event ID must be positive";
        case I::eventIdRange:               return "Event ID must be below 65536";
        case I::fadeTimePositive:           return "Fade time must be positive";
        case I::noteOnNotFound:             return "NoteOn with ID%1 wasn't found";
        case I::notAMessageHolder:          return "Not a message holder";
        case I::eventIsEmpty:               return "Event is empty";
        case I::fixNoteOnFirst:             return "You must call setFixNoteOnAfterNoteOff() before calling this method";
        case I::timersOnlyInMidiProcessors: return "Timers only work in MIDI processors!";
        case I::allTimersUsed:              return "All 4 timers are used";
        case I::timerIntervalNotFinite:     return "The timer interval must be a finite number of seconds";
        case I::eventsDropped:              return "Injected events are being dropped (the pending event buffer or the request queue is full); %1 so far";
        case I::reportsDropped:             return "%1 script error reports were dropped (the report queue was full)";
        case I::unknownType:                return "Unknown Type: %1";
        case I::noValidChainType:           return "No valid chainType - 1= GainModulation, 2=PitchModulation";
        case I::noModulatorFound:           return "No Modulator found in %a at index %1";
        case I::macroOnlyOnChains:          return "setMacroControl() can only be called on ModulatorSynthChains";
        case I::macroIndexRange:            return "macroIndex must be between 1 and 8!";
        case I::unknownClockSpeed:          return "Unknown clockspeed. Use 1,2,4,8,16 or 32";
        case I::containerNotFound:          return "Can't find Container with ID %s";
        case I::roundRobinNotDisabled:      return "Round Robin is not disabled. Call 'Synth.enableRoundRobin(false)' before calling this method.";
        case I::invalidGroupIndex:          return "%1 is not a valid group index.";
        case I::scriptText:                 return "%s";
        case I::textPair:                   return "%a%b";
        case I::assertionText:              return "Assertion failure: %s";
        case I::numIds:                     break;
    }

    return "";
}
} // namespace

//==============================================================================
const ScriptCallSite* ScriptCallSite::getCurrent() noexcept
{
    return currentCallSite;
}

// Keeps only the address of the site, so the site must outlive the scope. Scopes on one thread
// must close in reverse order of opening, or the restored pointer would name the wrong call.
ScriptCallSite::Scope::Scope (const ScriptCallSite& site) noexcept : previous (currentCallSite)
{
    currentCallSite = &site;
}

ScriptCallSite::Scope::~Scope()
{
    // After a nested call returns, errors of the outer call are located at the outer call again;
    // the outermost scope puts back null.
    currentCallSite = previous;
}

//==============================================================================
ScriptSoftError ScriptSoftError::make (Id id, int value1, int value2, const char* text1, const char* text2) noexcept
{
    ScriptSoftError e;
    e.id = id;
    e.values[0] = value1;
    e.values[1] = value2;
    e.texts[0] = text1;
    e.texts[1] = text2;

    // Outside a published call the program stays empty and the offset stays -1, which
    // getLocationText reads as "no location".
    if (const auto* site = ScriptCallSite::getCurrent(); site != nullptr && site->program != nullptr)
    {
        e.program = *site->program; // shares the text: a reference count, no copy
        e.externalFile = site->externalFile != nullptr ? *site->externalFile : juce::String();
        // The copied string shares its characters with *site->program, so subtracting the start of
        // the copy is valid for a position inside the original. An offset, unlike the raw pointer,
        // stays meaningful for as long as the record holds the program.
        e.offset = (int) (site->position - e.program.getCharPointer().getAddress());
    }

    return e;
}

juce::String ScriptSoftError::getMessage() const
{
    auto text = [] (const char* t) { return juce::String (t != nullptr ? t : ""); };

    // The placeholders are replaced one after another over the whole text, and the script's own
    // text goes in last, so a "%1" inside it is printed as it stands. For noteOnNotFound with 12
    // as the first value the result is "NoteOn with ID12 wasn't found".
    return juce::String (getMessageTemplate (id))
        .replace ("%1", juce::String (values[0]))
        .replace ("%2", juce::String (values[1]))
        .replace ("%a", text (texts[0]))
        .replace ("%b", text (texts[1]))
        .replace ("%s", scriptText);
}

juce::String ScriptSoftError::getLocationText() const
{
    // The default of -1 ends here. An offset equal to the byte length is accepted, since a call
    // site may stand at the very end of the text.
    if (offset < 0 || offset > (int) program.getNumBytesAsUTF8())
        return {};

    ScriptRoot::CodeLocation location (program, externalFile);
    // Turns the byte offset back into a pointer, taken from the string inside the location so that
    // the pointer and the program it is measured against belong together.
    location.location = juce::String::CharPointerType (location.program.getCharPointer().getAddress() + offset);

    const auto where = ScriptRoot::Error::fromLocation (location, {}).getLocationString();

    // An included file names itself in the location ("file (3)").
    if (externalFile.isNotEmpty() && ! externalFile.contains ("()"))
        return where;

    // Code from the main script has no file name to show, so the line starts with the name of the
    // surrounding callback. An external name that contains "()" takes this path too.
    return location.getLocationName() + "() - " + where;
}

juce::String ScriptSoftError::toString() const
{
    const auto where = getLocationText();
    return where.isEmpty() ? getMessage() : where + ": " + getMessage();
}

//==============================================================================
ScriptSoftErrorQueue::ScriptSoftErrorQueue (Sink sinkToUse) : sink (std::move (sinkToUse))
{
}

ScriptSoftErrorQueue::~ScriptSoftErrorQueue()
{
    // A pending update must not call drain once the sink and the records are gone, so it is
    // cancelled before the members are destroyed.
    cancelPendingUpdate();
}

bool ScriptSoftErrorQueue::push (const ScriptSoftError& e) noexcept
{
    const bool queued = records.push (e);

    if (! queued)
        numDropped.fetch_add (1);

    // Triggered for a dropped record as well, so that the loss itself gets reported even if no
    // later push succeeds.
    triggerAsyncUpdate();
    return queued;
}

int ScriptSoftErrorQueue::drain()
{
    int numLines = 0;
    ScriptSoftError e;

    // Other threads may push while this loop runs; their records are either taken in this pass or
    // left for the update that their own push triggered.
    while (records.pop (e))
    {
        if (sink)
            sink (e.toString());

        ++numLines;
    }

    const auto dropped = numDropped.load();

    // numDropped only grows, and the exchange stores how much of it has been reported. If 3 losses
    // were reported earlier and the count is now 5, this line reports 2 and remembers 5.
    if (const auto newDrops = dropped - numReportedDrops.exchange (dropped); newDrops > 0)
    {
        // Uses getMessage instead of toString, because the loss belongs to no single call and
        // needs no location.
        if (sink)
            sink (ScriptSoftError::make (ScriptSoftError::Id::reportsDropped, newDrops).getMessage());

        ++numLines;
    }

    return numLines;
}

} // namespace quor
