/*
 * Collects diagnostic records from several threads and writes them as Markdown to a log file. The
 * recording methods fill a Record through makeRecord() and push() it into the current lock-free
 * queue; on the message thread the timer or flush() drains it with takePendingRecords() and passes
 * the batch to writeToLog(). startLogging() has to set up the queue, file, counters and start time
 * before it switches logging on, since the recording methods read them without a lock.
 * RecordDumper drains the same queue into a file of the caller's choice and then hands the batch
 * to the log. Audio dumps take a separate path: requestDump() either writes the given buffer at
 * once or renders the events first and returns through renderFinished(), both ending in
 * writeDump().
 */
#include "DebugLogger.h"

#include "AudioRendererBase.h"
#include "FrontendHandler.h"
#include "MainController.h"
#include "tools/audio/WavEncoding.h"
#include "tools/platform/ProductInfo.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor
{

namespace
{
// Indexed by FailureType, so the order must match that enum entry for entry: a name added in one
// place only would shift the labels after it.
const char* const failureNames[] = { "Empty", "SampleRateChange", "Assertion", "BufferSizeChange", "PerformanceWarning",
                                     "BurstLeft", "BurstRight", "ClickLeft", "ClickRight", "AudioThreadWasLocked",
                                     "Discontinuity", "PriorityInversion", "SampleLoadingError", "StreamingFailure",
                                     "SoftBypassFailure", "numFailureTypes" };

// Indexed by Location under the same rule as the failure names; index 0, EmptyLocation, prints as
// "Empty".
const char* const locationNames[] = {
    "Empty", "MainRenderCallback", "SynthChainRendering", "SynthPreVoiceRendering", "SynthPostVoiceRenderingGainMod",
    "SynthPostVoiceRendering", "SynthRendering", "TimerCallback", "SynthVoiceRendering", "MultiMicSampleRendering",
    "SampleRendering", "SampleLoaderPreFillVoiceBufferRead", "SampleLoaderPreFillVoiceBufferWrite",
    "SampleLoaderPostFillVoiceBuffer", "SampleLoaderPostFillVoiceBufferWrapped", "SampleVoiceBufferFill",
    "SampleVoiceBufferFillPost", "SampleLoaderReadOperation", "MasterEffectRendering", "ConvolutionRendering",
    "VoiceEffectRendering", "ScriptFXRendering", "ScriptFXRenderingPost", "ModulatorChainVoiceRendering",
    "ModulatorChainTimeVariantRendering", "DspInstanceRendering", "DspInstanceRenderingPost", "NoteOnCallback",
    "NoteOffCallback", "ScriptMidiEventCallback", "SampleStart", "DeleteOneSample", "DeleteAllSamples", "AddOneSample",
    "AddMultipleSamples", "SampleMapLoading", "SampleMapLoadingFromFile", "SamplePreloadThread", "numLocations"
};

const juce::String nl ("\n");

// The two spaces before the newline are a Markdown hard line break; without them the lines of a
// record would run together when displayed.
juce::String timeLine (const DebugLogger::Record& r)
{
    return "- Time: **" + juce::String (r.time, 2) + "**  " + " / " + "CallbackIndex: **" + juce::String (r.callbackIndex) + "**  " + nl;
}

// Builds a path from the parts that are present: processor id "Synth1", locationId "gain" and
// DspInstanceRendering give `Synth1::gain::DspInstanceRendering`.
juce::String locationLine (const DebugLogger::Record& r, int location)
{
    juce::String s ("- Location: `");

    // The id is a plain string that outlives its module, so the weak reference decides whether it
    // is still printed.
    if (r.processor.object.get() != nullptr)
        s << r.processor.id << "::";

    if (r.locationId.isNotEmpty())
        s << r.locationId << "::";

    return s + DebugLogger::getLocationName (location) + "`  " + nl;
}

/** Paths below the user's home folder are written relative to "~". */
juce::String withoutHomeFolder (const juce::String& path)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();

    // The length test keeps an empty or one-character home such as "/" from matching every
    // absolute path. With home "/Users/x", "/Users/x/Apps/Host" becomes "~/Apps/Host".
    if (home.length() > 1 && path.startsWith (home))
        return "~" + path.substring (home.length());

    return path;
}
} // namespace

//==============================================================================
juce::String DebugLogger::Record::toMarkdown (int failureNumber) const
{
    switch (kind)
    {
        case StringMessage:
            return text + "(CI: `" + juce::String (callbackIndex) + "`)  ";

        case Event:
        {
            // For notes V1 is a name, with sharps and middle C as octave 3, so note 60 prints as
            // "C3"; other events show the bare number.
            const auto v1 = (event.isNoteOn() || event.isNoteOff())
                                ? juce::MidiMessage::getMidiNoteName (event.getNoteNumber(), true, true, 3)
                                : juce::String (event.getNoteNumber());

            return "**" + juce::String (event.getTypeAsString()) + "** CI: `" + juce::String (callbackIndex) + "` ID: `"
                   + juce::String (event.getEventId()) + "` TS: `" + juce::String (event.getTimestamp()) + "` " + "V1: `"
                   + v1 + "`, V2: `" + juce::String (event.getVelocity()) + "`, Ch: `" + juce::String (event.getChannel()) + "`  ";
        }

        case AudioSettingChange:
        {
            auto s = "### " + getFailureName (type) + nl + timeLine (*this);

            // These two types carry an old and a new value; any other type passed in prints just
            // its heading and time.
            if (type == SampleRateChange || type == BufferSizeChange)
                s << "- Old: **" << juce::String (oldValue, 0) << "**  " << nl << "- New: **" << juce::String (newValue, 0)
                  << "**  " << nl << nl;

            return s;
        }

        // The limit is a fraction and is scaled here, 0.2 giving "20.0%", while average and peak
        // already hold percentages and are printed as they are.
        case PerformanceWarning:
            return "### PerformanceWarning" + nl + timeLine (*this) + locationLine (*this, location) + "- Voice Amount: **"
                   + juce::String (voiceAmount) + "**  " + nl + "- Limit: `" + juce::String (performance.limit * 100.0, 1)
                   + "%` Avg: `" + juce::String (performance.average, 2) + "%`, Peak: `" + juce::String (performance.peak, 1) + "%`  ";

        case ParameterChange:
            return "**Parameter Change** ID: `" + locationId + "` value: `" + value.toString() + "`  " + "CI: `"
                   + juce::String (callbackIndex) + "`  ";

        case Failure:
        {
            if (type == Empty)
                return "All OK";

            // With -1 the heading is "### Assertion"; with 3 it is "### #3: Assertion".
            auto s = failureNumber == -1 ? "### " + getFailureName (type) + nl
                                         : "### #" + juce::String (failureNumber) + ": " + getFailureName (type) + nl;
            s << timeLine (*this) << locationLine (*this, location);

            // Zero stands for "no additional value", so a failure whose real value is 0.0 prints
            // no such line.
            if (additionalValue != 0.0)
                s << "- AdditionalInfo: **" << juce::String (additionalValue, 3) << "**  " << nl;

            return s + nl;
        }
    }

    return {};
}

//==============================================================================
DebugLogger::DebugLogger (MainController* o) : owner (o)
{
}

// The timer stops first so that no flush starts during teardown. Clearing masterReference makes
// the weak references in callbacks already posted to the message thread come back null, so they do
// nothing.
DebugLogger::~DebugLogger()
{
    stopTimer();
    renderer.reset();
    masterReference.clear();
}

// Each call opens a new numbered file and starts the error count, callback index and time again.
// It may run on a script's thread, which is why the timer start at the end has two routes.
void DebugLogger::startLogging()
{
    // Published before logging is on, so every record made while it is on finds it.
    std::call_once (fullQueueMade, [this]
    {
        // Made once and kept until destruction, so a queue pointer that another thread has just
        // loaded stays valid when logging is stopped and started again.
        fullQueue = std::make_unique<LockfreeQueue<Record>> ((size_t) queueCapacity);
        queue.store (fullQueue.get());
    });

    logFile = getNextLogFile();

    // Resetting the count also lifts the maxErrors limit that isLogging() applies, so a log that
    // had filled up can record again.
    errorCount.store (0);
    callbackIndex.store (0);
    resetCallbackProperties.store (true);
    auto* c = clock.load();
    startTime.store (c != nullptr ? c() : juce::Time::getMillisecondCounterHiRes());

    // Through a hidden sibling: a header that does not fit leaves no file behind.
    noteLogWrite (SiblingFileWriter::writeText (logFile, getHeader() + getSystemInformation()));

    // Switched on after the start time and counters are set, so a record that passes the
    // isLogging() check does not get a time measured from the previous start.
    enabled.store (true);

    // A JUCE timer is to be started on the message thread. From another thread the start is posted
    // there, with a weak reference in case the logger is gone by the time the message runs.
    if (juce::MessageManager::existsAndIsCurrentThread())
        startTimer (flushIntervalMs);
    else
        juce::MessageManager::callAsync ([safe = juce::WeakReference<DebugLogger> (this)]
        {
            if (auto* l = safe.get())
                l->startTimer (flushIntervalMs);
        });

    callListeners ([] (Listener& l) { l.loggingStarted(); });
}

// Does not flush: records still queued wait for flush(), a record dump or the timer of the next
// start. Called off the message thread, it leaves the timer running.
void DebugLogger::stopLogging()
{
    enabled.store (false);

    if (juce::MessageManager::existsAndIsCurrentThread())
        stopTimer();

    callListeners ([] (Listener& l) { l.loggingStopped(); });
}

void DebugLogger::toggleLogging()
{
    if (isLogging())
        stopLogging();
    else
        startLogging();
}

// The message is queued even while logging is off, because logMessage() does not check
// isLogging().
void DebugLogger::setWarningLevel (int level)
{
    logMessage ("New Warning level selected: " + juce::String (level));
    warningLevel.store (level);
}

// The level is stored unchecked, so the default case covers 2 as well as negative and larger
// numbers.
double DebugLogger::getWarningLevelFactor() const noexcept
{
    switch (warningLevel.load())
    {
        case 0:  return 3.0;
        case 1:  return 2.0;
        default: return 1.0;
    }
}

juce::File DebugLogger::getLogFolder()
{
    auto folder = FrontendHandler::getFrameworkAppDataFolder().getChildFile ("Logs");

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File DebugLogger::getNextLogFile()
{
    const auto f = getLogFolder().getChildFile ("Debuglog.txt");
    return f.exists() ? f.getNonexistentSibling (true) : f;
}

juce::String DebugLogger::getErrorSummary() const
{
    return "# Errors: " + juce::String (errorCount.load()) + ", Last Error Type: " + lastErrorType;
}

// Waits for the lock, unlike checkPriorityInversion(), which only tries it. The trace is kept and
// reused for later inversions until another call replaces it.
void DebugLogger::setStackTrace (const juce::String& trace)
{
    const juce::SpinLock::ScopedLockType sl (traceLock);
    storedStackTrace = trace;
}

// Adding a listener twice has no effect, so each is called once per notification. The list holds
// weak references, and callListeners() skips those whose listener has been deleted.
void DebugLogger::addListener (Listener* l)
{
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void DebugLogger::removeListener (Listener* l)
{
    // Runs backwards so that removing an entry does not shift the ones still to be visited.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

juce::String DebugLogger::getFailureName (int type)
{
    return juce::isPositiveAndBelow (type, (int) juce::numElementsInArray (failureNames)) ? failureNames[type] : "Unknown failure";
}

juce::String DebugLogger::getLocationName (int location)
{
    return juce::isPositiveAndBelow (location, (int) juce::numElementsInArray (locationNames)) ? locationNames[location]
                                                                                           : "Unknown Location";
}

juce::String DebugLogger::getHeader() const
{
    juce::String s ("# Debug Log file\n\n");
    s << nl;
    s << "Product: **" << ProductInfo::companyName << " - " << ProductInfo::productName << "**  " << nl;
    s << "Version: **" << ProductInfo::version << "**  " << nl;
    s << "Time created: **" << juce::Time::getCurrentTime().formatted ("%d.%B %Y - %H:%M:%S") << "**  " << nl << nl;
    return s;
}

juce::String DebugLogger::getSystemInformation() const
{
    using S = juce::SystemStats;
    juce::String s ("## System information\n\n");

    // Closes the bold text that the label opens, so each label passed in has to end with "**".
    auto line = [&s] (const char* label, const juce::String& value) { s << label << value << "**  " << nl; };

    // The user's logon name is deliberately not recorded.
    line ("Device: **", S::getOperatingSystemName() + " (Desktop)");
    line ("CPU vendor: **", S::getCpuVendor());
    line ("CPU cores: **", juce::String (S::getNumCpus()));
    line ("CPU speed: **", juce::String (S::getCpuSpeedInMegahertz()));
    line ("Memory size: **", juce::String (S::getMemorySizeInMegabytes()));
    line ("Page size: **", juce::String (S::getPageSize()));
    line ("OS: **", S::getOperatingSystemName() + (S::isOperatingSystem64Bit() ? " 64bit" : ""));
    line ("Host: **", juce::PluginHostType().getHostDescription());
    line ("Host Path: **", withoutHomeFolder (juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName()));
    s << "Process bit architecture: **64 bit**  " << nl;
    s << "Sandboxed: **" << " No" << "**  " << nl << nl;
    return s;
}

// Both clocks count milliseconds: a start at 1000 and a reading of 2250 give 1.25 seconds. Before
// the first start the start time is 0, so the result is the raw clock reading in seconds.
double DebugLogger::getElapsedSeconds() const noexcept
{
    auto* c = clock.load();
    const auto now = c != nullptr ? c() : juce::Time::getMillisecondCounterHiRes();
    return (now - startTime.load()) * 0.001;
}

//==============================================================================
DebugLogger::Record DebugLogger::makeRecord (Record::Kind kind, int location) const noexcept
{
    // Fills the fields common to all kinds; the caller adds those of its own kind before pushing.
    // The time is taken here, not when the record is written.
    Record r;
    r.kind = kind;
    r.callbackIndex = callbackIndex.load();
    r.time = getElapsedSeconds();
    r.location = location;
    return r;
}

// A full queue loses the new record, not an older one, and the caller is not made to wait. The
// loss is counted here and reported by the next takePendingRecords().
bool DebugLogger::push (Record&& r) noexcept
{
    if (queue.load()->push (std::move (r)))
        return true;

    numDropped.fetch_add (1);
    return false;
}

// Has no isLogging() check, so text queued before the first start or between two sessions is kept
// and appears in the next flush.
void DebugLogger::logMessage (const juce::String& text)
{
    auto r = makeRecord (Record::StringMessage, EmptyLocation);
    r.text = text;
    push (std::move (r));
}

// Advances the callback index that records are stamped with, so it should run once per audio
// callback, before that callback's other checks.
void DebugLogger::checkCallbackProperties (double sampleRate, int blockSize)
{
    if (! isLogging())
        return;

    callbackIndex.fetch_add (1);

    // The exchange consumes the request, so the forgetting happens once per start and on the
    // thread that owns these fields. The first callback at 44100 Hz and 512 samples then logs -1
    // to 44100 and -1 to 512; a second identical one logs nothing.
    if (resetCallbackProperties.exchange (false))
    {
        lastSampleRate = -1.0;
        lastBlockSize = -1;
    }

    if (! (sampleRate == lastSampleRate))
    {
        logAudioSettingChange (SampleRateChange, lastSampleRate, sampleRate);
        lastSampleRate = sampleRate;
    }

    if (blockSize != lastBlockSize)
    {
        logAudioSettingChange (BufferSizeChange, (double) lastBlockSize, (double) blockSize);
        lastBlockSize = blockSize;
    }
}

void DebugLogger::logAudioSettingChange (FailureType kind, double oldValue, double newValue)
{
    if (! isLogging())
        return;

    auto r = makeRecord (Record::AudioSettingChange, MainRenderCallback);
    r.type = kind;
    r.oldValue = oldValue;
    r.newValue = newValue;
    push (std::move (r));
}

// Probes the lock without waiting: if it can be taken it is released at once and nothing is
// logged. JUCE critical sections are re-entrant, so a lock held by the calling thread itself
// counts as free.
void DebugLogger::checkPriorityInversion (juce::CriticalSection& section)
{
    if (! isLogging())
        return;

    if (section.tryEnter())
    {
        section.exit();
        return;
    }

    // Only a try-lock, so the calling thread never waits for setStackTrace() or a flush. If the
    // trace is busy or empty, the failure is logged without one. The copy is made before the
    // record is pushed, so a flush that finds the record can find its trace too.
    if (const juce::SpinLock::ScopedTryLockType sl (traceLock); sl.isLocked() && storedStackTrace.isNotEmpty())
    {
        pendingStackTrace = storedStackTrace;
        tracePending.store (true);
    }

    auto r = makeRecord (Record::Failure, MainRenderCallback);
    r.type = PriorityInversion;
    // The failure is attributed to the callback before the current index: with the counter at 8
    // the record says 7.
    r.callbackIndex -= 1;
    push (std::move (r));
}

void DebugLogger::checkPriorityInversionFlag (std::atomic<int>& flag, const juce::String& locationId, const ProcessorRef& processor)
{
    if (! isLogging())
        return;

    int expected = 0;

    // Here 0 means free and any other value means held. A free flag is taken for a moment and put
    // back to 0; a held one is left untouched and reported as an inversion.
    if (flag.compare_exchange_strong (expected, 1))
    {
        flag.store (0);
        return;
    }

    auto r = makeRecord (Record::Failure, DspInstanceRendering);
    r.type = PriorityInversion;
    r.locationId = locationId;
    r.processor = processor;
    push (std::move (r));
}

// The condition is what should hold, as in an assertion: true logs nothing, false queues a
// failure.
void DebugLogger::logFailure (const ProcessorRef& processor, Location location, bool condition, double additionalValue)
{
    if (! isLogging() || condition)
        return;

    auto r = makeRecord (Record::Failure, location);
    r.type = Assertion;
    r.processor = processor;
    r.additionalValue = additionalValue;
    push (std::move (r));
}

// Returns false only when a failure was queued. True can also mean that nothing was examined,
// because logging is off, the pointer is null or there are no samples.
bool DebugLogger::checkSampleData (const ProcessorRef& processor, Location location, bool isLeftChannel,
                                   const float* samples, int numSamples, const juce::String& locationId)
{
    if (! isLogging() || samples == nullptr || numSamples <= 0)
        return true;

    // One vectorised pass finds the extremes, so samples are counted one by one only when an
    // extreme is outside the limit.
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
    constexpr float limit = 32.0f;
    int count = 0;
    float value = 0.0f;

    if (range.getEnd() > limit)
    {
        for (int i = 0; i < numSamples; ++i)
            count += samples[i] > limit ? 1 : 0;

        value = range.getEnd();
    }

    if (range.getStart() < -limit)
    {
        for (int i = 0; i < numSamples; ++i)
            count += samples[i] < -limit ? 1 : 0;

        // When both limits are exceeded the negative peak replaces the positive one, while the
        // count covers both sides: samples 0, 40 and -50 give a count of 2 and a value of -50.
        value = range.getStart();
    }

    if (count == 0)
        return true;

    auto r = makeRecord (Record::Failure, location);
    // One sample out of range is a click, several are a burst. The sum relies on each Right value
    // directly following its Left in FailureType: a single bad sample on the right gives ClickLeft
    // + 1, which is ClickRight.
    r.type = (count == 1 ? ClickLeft : BurstLeft) + (isLeftChannel ? 0 : 1);
    r.processor = processor;
    r.locationId = locationId;
    r.additionalValue = value;
    push (std::move (r));
    return false;
}

void DebugLogger::logPerformanceWarning (const PerformanceData& data, int voiceAmount)
{
    if (! isLogging())
        return;

    auto r = makeRecord (Record::PerformanceWarning, data.location);
    // Location and processor are copied out of the performance data because locationLine() reads
    // the record's own fields.
    r.processor = data.processor;
    r.voiceAmount = voiceAmount;
    r.performance = data;
    push (std::move (r));
}

void DebugLogger::logParameterChange (const juce::Identifier& controlId, const juce::var& value)
{
    if (! isLogging() || ! controlId.isValid())
        return;

    auto r = makeRecord (Record::ParameterChange, EmptyLocation);
    // The control's id goes into locationId, which takePendingRecords() compares to merge changes
    // of the same control.
    r.locationId = controlId.toString();
    r.value = value;
    push (std::move (r));
}

void DebugLogger::logEvent (const QuorEvent& e)
{
    if (! isLogging())
        return;

    auto r = makeRecord (Record::Event, EmptyLocation);
    r.event = e;
    push (std::move (r));
}

//==============================================================================
std::vector<DebugLogger::Record> DebugLogger::takePendingRecords()
{
    std::vector<Record> pending;
    Record r;
    // Before the first start this is whileOff itself, and the loop condition then avoids popping
    // the same queue a second time.
    auto* full = queue.load();

    // What waited from before the first start comes first.
    while (whileOff.pop (r) || (full != &whileOff && full->pop (r)))
    {
        if (r.kind == Record::ParameterChange)
        {
            // Only the latest value of a control since the last flush is written.
            auto existing = std::find_if (pending.begin(), pending.end(), [&r] (const Record& p) {
                return p.kind == Record::ParameterChange && p.locationId == r.locationId;
            });

            // The newer record takes the older one's place in the list: volume 0.1, a note, volume
            // 0.5 becomes volume 0.5, then the note.
            if (existing != pending.end())
            {
                *existing = r;
                continue;
            }
        }

        pending.push_back (r);
    }

    // Read once, so that a record dropped meanwhile is left for the next report. The total is
    // never reset: with 7 dropped and 5 already reported, the note says 2.
    const auto dropped = numDropped.load();

    if (dropped != numDroppedReported)
    {
        auto note = makeRecord (Record::StringMessage, EmptyLocation);
        note.text = juce::String (dropped - numDroppedReported) + " records were dropped: the log queue was full";
        // Added to the batch directly and not through push(), so the note cannot itself be lost to
        // a full queue.
        pending.push_back (note);
        numDroppedReported = dropped;
    }

    return pending;
}

void DebugLogger::timerCallback()
{
    writeToLog (takePendingRecords());
}

juce::Result DebugLogger::flush()
{
    return writeToLog (takePendingRecords());
}

// Compares with the previous result before overwriting it, so the order matters: ok, fail, fail,
// ok, fail prints two console lines, not three.
void DebugLogger::noteLogWrite (const juce::Result& r)
{
    if (r.failed() && lastWriteResult.wasOk())
        tellConsole ("The debug log could not be written: " + SiblingFileWriter::describeFailure (logFile, r.getErrorMessage()));

    lastWriteResult = r;
}

void DebugLogger::tellConsole (const juce::String& text)
{
    if (owner != nullptr)
        owner->getConsoleHandler().writeToConsole (text, 1);
}

juce::Result DebugLogger::writeToLog (const std::vector<Record>& records)
{
    // One list per Record::Kind, indexed by its value; a new kind needs a larger array here and an
    // entry in the order below, or its records would not be written. The pointers refer into the
    // caller's vector, which must stay unchanged until this returns.
    std::vector<const Record*> kinds[6];

    for (const auto& r : records)
        kinds[r.kind].push_back (&r);

    // The order of the groups in each flush. Within a group records keep their order, but across
    // groups the file is not chronological; the time and callback index relate them.
    const Record::Kind order[] = { Record::PerformanceWarning, Record::Event, Record::Failure,
                                   Record::StringMessage, Record::AudioSettingChange, Record::ParameterChange };

    // With nothing to write, the file and the last write result stay as they were.
    if (records.empty())
    {
        keepFlash.store (false);
        return juce::Result::ok();
    }

    const auto numErrors = (int) (kinds[Record::Failure].size() + kinds[Record::PerformanceWarning].size());

    // Appended whole or not at all: a disk that takes only part of the records leaves the
    // log as it was before this flush, and says so.
    const auto written = SiblingFileWriter::append (logFile, [&] (juce::OutputStream& out)
    {
        bool ok = true;

        for (auto kind : order)
        {
            for (const auto* record : kinds[kind])
            {
                // The write stands before "&& ok" so that it runs even after an earlier failure,
                // while one failure still makes the whole result false. Text goes out as UTF-8
                // with its line endings unchanged.
                ok = out.writeText (record->toMarkdown (-1) + nl, false, false, nullptr) && ok;

                // There is one pending trace, so it follows the first priority inversion of the
                // batch, and later ones print without it until another trace has been captured.
                if (record->needsStackTrace() && tracePending.load())
                {
                    juce::String trace;

                    // The lock lasts just long enough to take the trace and clear the flag
                    // together; the file write happens after it is released, so a slow disk does
                    // not make checkPriorityInversion() miss its try-lock.
                    if (const juce::SpinLock::ScopedLockType sl (traceLock); true)
                    {
                        trace = pendingStackTrace;
                        pendingStackTrace = {};
                        tracePending.store (false);
                    }

                    ok = out.writeText ("#### Stack back trace" + nl + nl + "```" + nl + trace + "```" + nl + nl, false, false, nullptr) && ok;
                }
            }
        }

        return ok;
    });

    noteLogWrite (written);

    if (numErrors > 0)
    {
        // A failure takes precedence over a performance warning in the summary, even if the
        // warning was made later.
        if (! kinds[Record::Failure].empty())
            lastErrorType = getFailureName (kinds[Record::Failure].back()->type);
        else
            lastErrorType = getFailureName (PerformanceWarningType);

        callListeners ([] (Listener& l) { l.errorsWritten(); });
        // Once the total reaches maxErrors, isLogging() becomes false and the methods that check
        // it stop recording until the next start.
        errorCount.fetch_add (numErrors);
    }

    return written;
}

// The record keeps the time and callback index it was made with, which may be earlier than those
// of its neighbours in the queue.
void DebugLogger::addPerformanceWarning (const Record& warning) noexcept
{
    if (warning.kind == Record::PerformanceWarning)
        push (Record (warning));
}

void DebugLogger::addFailure (const Record& failure) noexcept
{
    if (failure.kind == Record::Failure)
        push (Record (failure));
}

//==============================================================================
juce::String DebugLogger::RecordDumper::toLine (const Record& r)
{
    // Splits the Markdown, drops blank lines and joins the rest with spaces, so a failure at 1.25
    // seconds begins "[1.250] ### Assertion - Time: ...".
    auto lines = juce::StringArray::fromLines (r.toMarkdown (-1));
    lines.trim();
    lines.removeEmptyStrings();
    return "[" + juce::String (r.time, 3) + "] " + lines.joinIntoString (" ");
}

juce::Result DebugLogger::RecordDumper::writeLines (const std::vector<Record>& records, const juce::File& target)
{
    return SiblingFileWriter::write (target, [&records] (juce::OutputStream& out) {
        for (const auto& r : records)
            if (! out.writeText (toLine (r) + "\n", false, false, nullptr))
                return false;

        return true;
    });
}

// Draining takes the records out of the queue, so they have to be passed on to the log afterwards.
// The result returned concerns the target file alone.
juce::Result DebugLogger::RecordDumper::dumpTo (const juce::File& target)
{
    auto records = logger.takePendingRecords();
    const auto r = writeLines (records, target);
    logger.writeToLog (records); // the log still gets every record
    return r;
}

// Holds one request at a time: a call made before handleAsyncUpdate() has run takes the place of
// the earlier target and callback.
void DebugLogger::RecordDumper::requestDump (const juce::File& target, std::function<void (juce::Result)> onDone)
{
    {
        const juce::ScopedLock sl (requestLock);
        requestedTarget = target;
        requestCallback = std::move (onDone);
    }

    triggerAsyncUpdate();
}

void DebugLogger::RecordDumper::handleAsyncUpdate()
{
    juce::File target;
    std::function<void (juce::Result)> onDone;

    {
        // Swapping empties the slot under the lock, so the file is written and the callback run
        // without it, and the callback may call requestDump() again.
        const juce::ScopedLock sl (requestLock);
        std::swap (target, requestedTarget);
        std::swap (onDone, requestCallback);
    }

    const auto r = dumpTo (target);

    if (onDone)
        onDone (r);
}

//==============================================================================
void DebugLogger::requestDump (const juce::AudioBuffer<float>& audio, const QuorEventBuffer& events, bool reRender,
                               const juce::File& target)
{
    // Copies are kept because a render finishes after this call has returned, when the caller's
    // buffers may have changed.
    recordingBuffer.makeCopyOf (audio);
    recordedEvents.copyFrom (events);
    dumpFile = target;

    // Without events there is nothing to render, and without an owner nothing to render with, so
    // the given audio is written directly.
    if (! reRender || events.isEmpty() || owner == nullptr)
    {
        writeDump();
        return;
    }

    callListeners ([] (Listener& l) { l.dumpStateChanged (2); });

    // The previous renderer is destroyed first; assignment alone would construct the new one while
    // the old one still existed.
    renderer.reset();
    renderer = std::make_unique<DebugRenderer> (owner, [safe = juce::WeakReference<DebugLogger> (this)] (const juce::AudioBuffer<float>& b)
    {
        // Runs on the render thread: copy there, write on the message thread.
        auto copy = std::make_shared<juce::AudioBuffer<float>> (b);

        juce::MessageManager::callAsync ([safe, copy]
        {
            // Checked on the message thread, where the logger may have been deleted since the
            // render ended. The shared pointer keeps the copied audio alive until then.
            if (auto* l = safe.get())
                l->renderFinished (*copy);
        });
    });

    renderer->addEventBuffer (recordedEvents);
    renderer->prepareRender (5);
}

// The rendered audio replaces the buffer passed to requestDump(), so the file holds the offline
// render.
void DebugLogger::renderFinished (const juce::AudioBuffer<float>& rendered)
{
    recordingBuffer.makeCopyOf (rendered);
    writeDump();
}

void DebugLogger::writeDump()
{
    auto target = dumpFile == juce::File() ? getLogFolder().getChildFile ("QUOR_One_Second_Dump.wav") : dumpFile;

    // A dump never replaces an existing file.
    if (target.exists())
        target = target.getNonexistentSibling (true);

    // Falls back to 44100 when there is no owner or its sample rate is not yet above zero, since a
    // WAV header needs a valid rate.
    const double rate = owner != nullptr && owner->getSampleRate() > 0.0 ? owner->getSampleRate() : 44100.0;

    // Made in memory and written through a hidden sibling: a full disk or a folder that cannot
    // be written leaves no part of a file, and the dump is not said to be written.
    juce::MemoryBlock bytes;

    if (! wav_encoding::encode (recordingBuffer, rate, 24, bytes))
        lastDumpResult = juce::Result::fail (SiblingFileWriter::describeFailure (target, "the WAV writer refused the audio"));
    else if (const auto r = SiblingFileWriter::write (target, [&bytes] (juce::OutputStream& out) { return out.write (bytes.getData(), bytes.getSize()); });
             r.failed())
        lastDumpResult = juce::Result::fail (SiblingFileWriter::describeFailure (target, r.getErrorMessage()));
    else
        lastDumpResult = juce::Result::ok();

    // A failed dump leaves lastDumpFile pointing at the last one that succeeded.
    if (lastDumpResult.wasOk())
        lastDumpFile = target;
    else
        tellConsole ("The audio dump could not be written: " + lastDumpResult.getErrorMessage());

    // The buffers are emptied and the result is set before listeners are told, so a listener can
    // ask for the result or request another dump without its new data being cleared afterwards.
    recordingBuffer.setSize (2, 0);
    recordedEvents.clear();
    const auto state = lastDumpResult.wasOk() ? 3 : 4;
    callListeners ([state] (Listener& l) { l.dumpStateChanged (state); });
}

} // namespace quor
