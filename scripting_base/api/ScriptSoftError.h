#pragma once

#include "tools/events/LockfreeAsyncUpdater.h"
#include "tools/events/LockfreeQueue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace quor
{

/** Where the API call that runs on this thread stands in its script. The interpreter's call
    nodes publish it (a pointer kept per thread) for the length of the native call, so that a
    method's soft error can name its callback, line and column. Publishing and reading cost a
    thread-local store and load: nothing else. */
struct ScriptCallSite
{
    const juce::String* program = nullptr;      // the node's program text (shared, counted)
    const juce::String* externalFile = nullptr; // the included file it came from, or empty
    const char* position = nullptr;             // the call's place inside *program

    /** The site of the innermost call running on this thread; null outside API calls. */
    static const ScriptCallSite* getCurrent() noexcept;

    /** Publishes a site for its lifetime (nests). */
    class Scope
    {
    public:
        explicit Scope (const ScriptCallSite& site) noexcept;
        ~Scope();

    private:
        const ScriptCallSite* previous;
        JUCE_DECLARE_NON_COPYABLE (Scope)
    };
};

/** A soft error of a script method (a value out of range, a call from the wrong callback):
    the script goes on with the method's fallback, and this record carries the report to the
    console. It is a fixed record: a message id with two numbers, two static texts, one
    script text and the call's location. Making and copying it never allocates: the texts
    are string literals, and the script text and program are shared juce::Strings whose
    copies only count a reference.

    The message texts live in getMessage's table; %1 and %2 stand for the numbers, %a and %b
    for the static texts, %s for the script text. */
struct ScriptSoftError
{
    enum class Id : uint8_t
    {
        text,                    // %a
        illegalCall,
        channelRange,
        noteNumberRange,
        velocityRange,
        timestampNotNegative,
        timestampPositive,
        onlyInMidiProcessors,
        maxStartOffset,
        velocityZero,
        outsideMidiProcessors,
        controllerNumberRange,
        controllerValueRange,
        controllerNumberPositive,
        controllerValuePositive,
        eventIdPositive,
        eventIdRange,
        fadeTimePositive,
        noteOnNotFound,
        notAMessageHolder,
        eventIsEmpty,
        fixNoteOnFirst,
        timersOnlyInMidiProcessors,
        allTimersUsed,
        timerIntervalNotFinite,
        eventsDropped,
        reportsDropped,
        unknownType,
        noValidChainType,
        noModulatorFound,
        macroOnlyOnChains,
        macroIndexRange,
        unknownClockSpeed,
        containerNotFound,
        roundRobinNotDisabled,
        invalidGroupIndex,
        scriptText,              // %s
        textPair,                // %a%b
        assertionText,           // "Assertion failure: " %s
        numIds
    };

    /** A record located at the call that runs on this thread (no location outside one). */
    static ScriptSoftError make (Id id, int value1 = 0, int value2 = 0, const char* text1 = nullptr,
                                 const char* text2 = nullptr) noexcept;

    /** The message with its values filled in. */
    juce::String getMessage() const;

    /** "onNoteOn() - Line 3, column 5" (the included file's "name (3)" form for an included
        file); empty without a location. */
    juce::String getLocationText() const;

    /** The location, ": " and the message; only the message without a location. */
    juce::String toString() const;

    Id id = Id::text;
    int values[2] = { 0, 0 };
    const char* texts[2] = { nullptr, nullptr };
    juce::String scriptText;
    juce::String program, externalFile;
    int offset = -1; // byte offset of the call in program; -1: no location
};

/** The reports of the audio thread on their way to the console: a bounded lock-free queue of
    records that a message-thread timer drains into the sink, in order. A full queue drops
    the record and counts it; the next drain reports how many were lost.

    Thread contract: push from any thread (lock- and allocation-free); construction,
    destruction and the drain on the message thread. */
class ScriptSoftErrorQueue : private LockfreeAsyncUpdater
{
public:
    static constexpr int capacity = 256;

    using Sink = std::function<void (const juce::String&)>;

    explicit ScriptSoftErrorQueue (Sink sinkToUse);
    ~ScriptSoftErrorQueue() override;

    /** False (and counted) when the queue is full. */
    bool push (const ScriptSoftError& e) noexcept;

    /** Writes every waiting record (and the drop count) to the sink; returns how many lines
        it wrote. The timer calls it; tests may too. Message thread. */
    int drain();

    int getNumDropped() const noexcept { return numDropped.load(); }

private:
    void handleAsyncUpdate() override { drain(); }

    Sink sink;
    LockfreeQueue<ScriptSoftError> records { (size_t) capacity };
    std::atomic<int> numDropped { 0 }, numReportedDrops { 0 };
};

} // namespace quor
