// The Synth object's event injection, note control, timers, callback options and synth
// settings. See the class comment for the thread rule of the injections.

#include "scripting/api_objects/ScriptingApiSynth.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Chain.h"
#include "core/processors/Modulation.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ModulatorSynthChain.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ProcessorSearch.h"
#include "scripting/api_objects/ScriptApiHost.h"
#include "scripting/api_objects/ScriptingApiMessage.h"
#include "scripting/api_objects/ScriptingMessageHolder.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

#include <cmath>
#include <limits>

namespace quor::ScriptingApi
{

using E = ScriptSoftError::Id;
using Injection = MidiProcessorChain::Injection;

namespace
{
// Ceiling for computed timestamps. It is an int because the results are narrowed from 64 bits
// after being limited to it.
constexpr int maxTimestamp = (int) QuorEvent::maxStoredTimestamp;
// In seconds, so 4 ms. It applies to the slot timers of startTimer; the deferred timer branches
// off before this test.
constexpr double minimumTimerInterval = 0.004;

// Script channels count from 1. The status byte built in sendKeyboardMessage counts from 0.
bool isChannel (int c) noexcept { return c >= 1 && c <= 16; }
// Tested on the full int before the cast to uint8_t, which would otherwise turn a note number of
// 256 into 0.
bool isSevenBit (int v) noexcept { return v >= 0 && v <= 127; }

// For the kinds that carry a whole event. The kinds that name a note by its id fill an Injection
// by hand instead.
Injection makeInjection (Injection::Kind kind, const QuorEvent& e)
{
    Injection in;
    in.kind = kind;
    in.event = e;
    return in;
}
} // namespace

//==============================================================================
int Synth::InjectionTarget::getCurrentTimestamp() const noexcept
{
    // Without a current event, as when a script calls from outside a MIDI callback, offsets count
    // from 0.
    return currentEvent != nullptr ? currentEvent->getTimestamp() : 0;
}

// With a block of 512, a current event at 100 and a factor of 1, an argument of 600 under the
// block rule on the audio thread gives 600 - 512 + 100 = 188. An argument of 300 is floored at 0
// and gives 100. Without the rule, 600 gives 700.
int Synth::InjectionTarget::getRelativeTimestamp (int argument, bool blockSizeRule) const noexcept
{
    // Widened first, so that neither the sum below nor the multiplication in toRenderEvents can
    // overflow an int.
    auto t = (juce::int64) argument;

    // On the audio thread the pending events of this block are merged before the next one
    // starts, so the block's length is taken off first. Ahead of the block's render the
    // event joins the block about to render: its offset counts from that block's start.
    if (blockSizeRule && onAudioThread && ! beforeRender && chain != nullptr)
        t = juce::jmax ((juce::int64) 0, t - chain->getCurrentBlockSize());

    // Added after the floor at zero. Added before it, an argument of 300 with the event at 100 and
    // a block of 512 would end at 0, ahead of the current event, instead of at 100.
    t += getCurrentTimestamp();
    return toRenderEvents (t);
}

int Synth::InjectionTarget::toRenderEvents (juce::int64 offset) const noexcept
{
    // Scales before limiting: at a factor of 2 an offset of 300 becomes 600, and a negative offset
    // becomes 0. The limit also makes the narrowing to int lossless.
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) maxTimestamp, offset * renderFactor);
}

// Gathers the target anew for each call, because the current event, the calling thread and the
// parent chain can differ from one call to the next. Callers test the pointers they need; this
// method reports nothing itself.
Synth::InjectionTarget Synth::getInjectionTarget() const
{
    InjectionTarget t;
    auto* owner = getOwnerProcessor();
    t.mc = api_owner::getMainController (owner);
    t.midiProcessor = dynamic_cast<MidiProcessor*> (api_owner::asProcessor (owner));

    // Only the direct parent counts: a MIDI processor whose parent is not a MidiProcessorChain
    // keeps a null chain, and the injection methods then refuse or return.
    if (t.midiProcessor != nullptr)
        t.chain = dynamic_cast<MidiProcessorChain*> (t.midiProcessor->getParentProcessor());

    if (auto* host = api_owner::getHost (owner))
        t.currentEvent = host->getCurrentMidiEvent();

    // Decides in deliver() between writing to the chain directly and queueing. Without a
    // controller it stays false.
    t.onAudioThread = t.mc != nullptr && t.mc->getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread;

    if (t.mc == nullptr)
    {
        // Keeps the rule that a non-null chain implies a non-null controller. reserveNoteOnId and
        // addVolumeFade use the controller after a test of the chain alone. The MIDI processor
        // stays set, as startTimer needs no chain.
        t.chain = nullptr;
        return t;
    }

    // A synchronous transport callback hands the host's samples of the block about to render.
    t.beforeRender = t.mc->isInsideEngineBlockOutsideRender();
    t.renderFactor = t.mc->getRenderEventTimeFactor();

    return t;
}

// Needs a non-null chain, which callers check first. The result is that of the direct injection on
// the audio thread, and elsewhere that of the queueing, so true there does not mean that the event
// has been handled.
bool Synth::deliver (const InjectionTarget& t, const Injection& injection)
{
    // Read before and after the call, since a change in the count is how a drop is noticed here;
    // the returned flag alone does not tell a drop from another refusal.
    const auto dropsBefore = t.chain->getNumDroppedEvents();
    const bool done = t.onAudioThread ? t.chain->inject (injection) : t.chain->queueInjection (injection);
    const auto drops = t.chain->getNumDroppedEvents();

    // One report for a burst of drops; the next event that gets through ends the burst.
    if (drops != dropsBefore)
    {
        // exchange() returns the earlier value, so of three drops in a row the first reports and
        // the next two find the flag set.
        if (! dropReported.exchange (true))
            reportSoftError (E::eventsDropped, drops);
    }
    else if (done)
    {
        // Reached only when the call succeeded and the count stood still. A refusal without a drop
        // leaves the flag as it was.
        dropReported.store (false);
    }

    return done;
}

// Gives the note its id before delivery, so that a script on any thread gets the id at once. The
// key number must already be checked as 0 to 127, because the Message object records the id by
// key.
uint16_t Synth::reserveNoteOnId (const InjectionTarget& t, QuorEvent& noteOn)
{
    const auto id = t.mc->getEventIdHandler().reserveEventId();
    // Must come before makeInjection, which copies the event: an id set later would not reach the
    // chain.
    noteOn.setEventId (id);

    if (auto* m = message.get())
        m->setArtificialNoteOnId (noteOn.getNoteNumber(), id);

    return id;
}

//==============================================================================
// Notes

int Synth::injectNoteOn (int channel, int noteNumber, int velocity, int timestamp, int startOffset)
{
    // All checks come before an id is reserved, so a refused call uses up no id and leaves the
    // Message object unchanged. Each failure returns -1, which can't be mistaken for a 16-bit
    // event id.
    if (! isChannel (channel))          { reportSoftError (E::channelRange); return -1; }
    if (! isSevenBit (noteNumber))      { reportSoftError (E::noteNumberRange); return -1; }
    if (! isSevenBit (velocity))        { reportSoftError (E::velocityRange); return -1; }
    if (timestamp < 0)                  { reportSoftError (E::timestampNotNegative); return -1; }

    const auto t = getInjectionTarget();

    if (t.chain == nullptr)             { reportSoftError (E::onlyInMidiProcessors); return -1; }

    // A negative offset would wrap to a large one in the 16-bit field.
    if (startOffset < 0 || startOffset > 65535) { reportSoftError (E::maxStartOffset); return -1; }

    QuorEvent e (QuorEvent::Type::NoteOn, (uint8_t) noteNumber, (uint8_t) velocity, (uint8_t) channel);
    e.setStartOffset (startOffset);
    e.setTimestamp (t.getRelativeTimestamp (timestamp, true));
    e.setArtificial();

    // Written into both the event and the Message object before the chain gets its copy.
    const auto id = reserveNoteOnId (t, e);
    deliver (t, makeInjection (Injection::Kind::noteOn, e));
    // Off the audio thread the script receives this id while the note still waits in the queue,
    // and can already use it for a later note-off or fade.
    return id;
}

int Synth::addNoteOn (int channel, int noteNumber, int velocity, int timeStampSamples)
{
    // Velocity 0 passes this way; the two playNote methods refuse it before they get to
    // injectNoteOn.
    return injectNoteOn (channel, noteNumber, velocity, timeStampSamples, 0);
}

int Synth::playNote (int noteNumber, int velocity)
{
    // In MIDI a note-on with velocity 0 stands for a note-off, so it is refused as a way to play a
    // note.
    if (velocity == 0)
    {
        reportSoftError (E::velocityZero);
        return -1;
    }

    // Channel 1 and offset 0: the block rule floors the offset at 0, so the note gets the current
    // event's own timestamp, or 0 without one.
    return injectNoteOn (1, noteNumber, velocity, 0, 0);
}

int Synth::playNoteWithStartOffset (int channel, int number, int velocity, int offset)
{
    if (velocity == 0)
    {
        reportSoftError (E::velocityZero);
        return -1;
    }

    return injectNoteOn (channel, number, velocity, 0, offset);
}

void Synth::addNoteOff (int channel, int noteNumber, int timeStampSamples)
{
    if (! isChannel (channel))     { reportSoftError (E::channelRange); return; }
    if (! isSevenBit (noteNumber)) { reportSoftError (E::noteNumberRange); return; }
    if (timeStampSamples < 0)      { reportSoftError (E::timestampPositive); return; }

    const auto t = getInjectionTarget();

    // Unlike the note-on methods, this returns without an error when there is no chain.
    if (t.chain == nullptr)
        return;

    // At least one sample after the current event: a note-off never comes before its note-on.
    QuorEvent e (QuorEvent::Type::NoteOff, (uint8_t) noteNumber, 127, (uint8_t) channel);
    // The block length is not taken off here. With the current event at 100 and a factor of 1, an
    // argument of 0 is raised to 1 and gives 101, and 300 gives 400.
    e.setTimestamp (t.getRelativeTimestamp (juce::jmax (1, timeStampSamples), false));
    e.setArtificial();

    // Id 0: the chain takes the id of the key's last artificial note-on when it inserts it.
    deliver (t, makeInjection (Injection::Kind::noteOff, e));
}

void Synth::noteOff (int noteNumber)
{
    // Works by key on channel 1, one sample after the current event. To end one particular note of
    // several on the same key, use noteOffByEventId.
    addNoteOff (1, noteNumber, 0);
}

void Synth::noteOffByEventId (int eventId)
{
    noteOffDelayedByEventId (eventId, 0);
}

void Synth::noteOffDelayedByEventId (int eventId, int timestamp)
{
    const auto t = getInjectionTarget();

    if (t.chain == nullptr)         { reportSoftError (E::outsideMidiProcessors); return; }
    if (eventId <= 0)               { reportSoftError (E::eventIdPositive); return; }
    // Without this limit the 16-bit cast below would turn 65537 into 1, the id of a different
    // note.
    if (eventId > 65535)            { reportSoftError (E::eventIdRange); return; }

    Injection in;
    in.kind = Injection::Kind::noteOffForId;
    in.id = (uint16_t) eventId;
    // The chain gets two times. With a delay of 600, a block of 512, the current event at 100 and
    // a factor of 1, this one is 188 on the audio thread, while rawTimestamp is 600: only scaled
    // and limited, without the block rule or the current event.
    in.timestamp = t.getRelativeTimestamp (timestamp, true);
    in.rawTimestamp = t.toRenderEvents (timestamp);
    deliver (t, in);
}

void Synth::addController (int channel, int number, int value, int timeStampSamples)
{
    if (! isChannel (channel))  { reportSoftError (E::channelRange); return; }
    if (! isSevenBit (number))  { reportSoftError (E::controllerNumberRange); return; }
    if (! isSevenBit (value))   { reportSoftError (E::controllerValueRange); return; }
    if (timeStampSamples < 0)   { reportSoftError (E::timestampPositive); return; }

    const auto t = getInjectionTarget();

    if (t.chain == nullptr)
        return;

    QuorEvent e (QuorEvent::Type::Controller, (uint8_t) number, (uint8_t) value, (uint8_t) channel);
    // Relative to the current event without the block rule, as in addNoteOff, but an offset of 0
    // is kept and lands on the event's own timestamp.
    e.setTimestamp (t.getRelativeTimestamp (timeStampSamples, false));
    e.setArtificial();
    deliver (t, makeInjection (Injection::Kind::plain, e));
}

void Synth::sendController (int controllerNumber, int controllerValue)
{
    const auto t = getInjectionTarget();

    // The chain is checked before the arguments, so outside a MIDI chain that error is the one
    // reported, whatever the values are.
    if (t.chain == nullptr)    { reportSoftError (E::onlyInMidiProcessors); return; }
    if (controllerNumber <= 0) { reportSoftError (E::controllerNumberPositive); return; }
    if (controllerValue < 0)   { reportSoftError (E::controllerValuePositive); return; }

    QuorEvent e;

    // Pitch bend is a 14-bit value split into two 7-bit halves, low half first: 8192, the centre,
    // gives 0 and 64, and 10000 gives 16 and 78. The wheel and aftertouch numbers are tested
    // first, before the plain controller case narrows the number to a byte.
    if (controllerNumber == QuorEvent::pitchWheelControllerNumber)
        e = QuorEvent (QuorEvent::Type::PitchBend, (uint8_t) (controllerValue & 0x7f), (uint8_t) ((controllerValue >> 7) & 0x7f), 1);
    else if (controllerNumber == QuorEvent::aftertouchControllerNumber)
        e = QuorEvent (QuorEvent::Type::Aftertouch, 0, (uint8_t) (controllerValue & 0xff), 1);
    else
        e = QuorEvent (QuorEvent::Type::Controller, (uint8_t) (controllerNumber & 0xff), (uint8_t) (controllerValue & 0xff), 1);

    // Not artificial: the controller counts as played.
    e.setTimestamp (t.getCurrentTimestamp());
    deliver (t, makeInjection (Injection::Kind::plain, e));
}

// Shared gate of both fades. Once it returns true, the chain, the MIDI processor and the
// controller are non-null and the id fits in 16 bits. A fade time of 0 is accepted.
bool Synth::checkFade (const InjectionTarget& t, int eventId, int fadeTime) const
{
    if (t.chain == nullptr) { reportSoftError (E::onlyInMidiProcessors); return false; }
    if (eventId <= 0)       { reportSoftError (E::eventIdPositive); return false; }
    if (eventId > 65535)    { reportSoftError (E::eventIdRange); return false; }
    if (fadeTime < 0)       { reportSoftError (E::fadeTimePositive); return false; }
    return true;
}

// Delivers the fade and, for a target equal to minGain, a second injection that ends the note. The
// fade goes first, and nothing later in the method takes it back.
void Synth::addVolumeFade (int eventId, int fadeTimeMilliseconds, int targetVolume)
{
    const auto t = getInjectionTarget();

    if (! checkFade (t, eventId, fadeTimeMilliseconds))
        return;

    // The target is clamped to -100 ... 36 dB (cutting it to a byte first would turn -300 dB
    // into -44 dB).
    auto fade = QuorEvent::createVolumeFade ((uint16_t) eventId, fadeTimeMilliseconds, targetVolume);
    fade.setTimestamp (t.getCurrentTimestamp());
    deliver (t, makeInjection (Injection::Kind::plain, fade));

    if (targetVolume != QuorEvent::minGain)
        return;

    // A fade to silence also ends the note, one sample after the fade's end.
    const double rate = t.midiProcessor->getSampleRate();
    // A fade of 500 ms at 44100 Hz gives 22050 + 1 = 22051 samples. A sample rate that isn't
    // positive counts as 0, which leaves just the one sample.
    const double samples = fadeTimeMilliseconds / 1000.0 * (rate > 0.0 ? rate : 0.0) + 1.0;
    // Limited while still a double, then added in 64 bits. The sum can pass the limit again, which
    // is why it is limited once more below.
    const auto end = (juce::int64) t.getCurrentTimestamp() + (juce::int64) juce::jmin ((double) maxTimestamp, samples);

    Injection in;
    in.kind = Injection::Kind::endNoteAfterFade;
    in.id = (uint16_t) eventId;
    in.timestamp = (int) juce::jlimit ((juce::int64) 0, (juce::int64) maxTimestamp, end);

    // Only the audio thread can see the store now; elsewhere the chain decides at its block.
    if (t.onAudioThread && ! t.mc->getEventIdHandler().isArtificialEventActive (in.id))
    {
        // Only the note's end is left out here; the fade has already been delivered.
        reportSoftError (E::noteOnNotFound, eventId);
        return;
    }

    deliver (t, in);
}

void Synth::addPitchFade (int eventId, int fadeTimeMilliseconds, int targetCoarsePitch, int targetFinePitch)
{
    const auto t = getInjectionTarget();

    if (! checkFade (t, eventId, fadeTimeMilliseconds))
        return;

    // A pitch fade leaves the note running at every target, so there is no second injection as in
    // addVolumeFade.
    auto fade = QuorEvent::createPitchFade ((uint16_t) eventId, fadeTimeMilliseconds, targetCoarsePitch, targetFinePitch);
    fade.setTimestamp (t.getCurrentTimestamp());
    deliver (t, makeInjection (Injection::Kind::plain, fade));
}

// The result depends on the event: a note-on returns its new id, a note-off its timestamp, and
// other events and failures return 0. The holder's timestamp is scaled but not added to the
// current event's, unlike in addNoteOn.
int Synth::addMessageFromHolder (juce::var messageHolder)
{
    const auto t = getInjectionTarget();

    if (t.chain == nullptr)
    {
        reportSoftError (E::onlyInMidiProcessors);
        return 0;
    }

    // A var that holds no object gives a null pointer here, and the cast keeps it null, so numbers
    // and strings end in the same error as objects of another type.
    auto* holder = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*> (messageHolder.getObject());

    if (holder == nullptr)
    {
        reportSoftError (E::notAMessageHolder);
        return 0;
    }

    // A local copy: the artificial flag, timestamp and id set below don't change the script's
    // holder, which can be sent again and gets a new id each time for a note-on.
    auto e = holder->getMessageCopy();

    if (e.isEmpty())
    {
        reportSoftError (E::eventIsEmpty);
        return 0;
    }

    e.setArtificial();

    // The holder's timestamp is the block's, in the calling thread's samples.
    e.setTimestamp (t.toRenderEvents (e.getTimestamp()));

    if (e.isNoteOn())
    {
        // A key number set above 127 has no row in the id tables: refused like a bad note.
        if (! isSevenBit (e.getNoteNumber()))
        {
            reportSoftError (E::noteNumberRange);
            return 0;
        }

        // The new id replaces the one the event carried in the holder, so the injected note is
        // addressed by the returned value.
        const auto id = reserveNoteOnId (t, e);
        deliver (t, makeInjection (Injection::Kind::noteOn, e));
        return id;
    }

    if (e.isNoteOff())
    {
        deliver (t, makeInjection (Injection::Kind::noteOff, e));
        return e.getTimestamp();
    }

    deliver (t, makeInjection (Injection::Kind::plain, e));
    return 0;
}

void Synth::setFixNoteOnAfterNoteOff (bool shouldBeFixed)
{
    const auto t = getInjectionTarget();

    if (t.chain == nullptr)
        return;

    // The table is allocated (and the old one freed after the block that reads it): never
    // on the audio thread.
    if (t.onAudioThread)
    {
        reportSoftError (E::text, 0, 0, "setFixNoteOnAfterNoteOff() allocates and can't run on the audio thread (call it in onInit)");
        return;
    }

    // Has to be switched on before attachNote is used, which refuses as long as the chain isn't
    // fixing note-ons.
    t.chain->setFixNoteOnAfterNoteOff (shouldBeFixed);
}

bool Synth::attachNote (int originalNoteId, int artificialNoteId)
{
    const auto t = getInjectionTarget();

    if (t.chain == nullptr)
        return false;

    // Tested on the calling thread before anything is queued, so the script gets the error at its
    // own call.
    if (! t.chain->isFixingNoteOnAfterNoteOff())
    {
        reportSoftError (E::fixNoteOnFirst);
        return false;
    }

    Injection in;
    in.kind = Injection::Kind::attachNote;
    in.id = (uint16_t) originalNoteId;
    in.attachedId = (uint16_t) artificialNoteId;

    // Elsewhere than on the audio thread the table is written at the next block; true then
    // means queued.
    return deliver (t, in);
}

bool Synth::isArtificialEventActive (int eventId) const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    // Asks the controller's store directly and needs no MIDI chain. Without a controller the
    // answer is false.
    return mc != nullptr && mc->getEventIdHandler().isArtificialEventActive ((uint16_t) eventId);
}

// Goes through the controller's keyboard state instead of the chain, so it needs no MIDI processor
// and yields no event id. The channel is limited, not reported: 3 with status 0x90 gives 0x92, 0
// is taken as channel 1 and 20 as channel 16.
void Synth::sendKeyboardMessage (int status, int channel, int noteNumber, int velocity)
{
    if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
        mc->getKeyboardState().addUiMessage ((juce::uint8) (status | juce::jlimit (0, 15, channel - 1)),
                                             (juce::uint8) (noteNumber & 0x7f), (juce::uint8) velocity);
}

void Synth::playNoteFromUI (int channel, int noteNumber, int velocity)
{
    // Cut to a byte first and then limited to 127: 200 becomes 127, while 300 becomes 44.
    sendKeyboardMessage (0x90, channel, noteNumber, juce::jmin (127, velocity & 0xff));
}

void Synth::noteOffFromUI (int channel, int noteNumber)
{
    sendKeyboardMessage (0x80, channel, noteNumber, 0);
}

//==============================================================================
// Timers and callback options

ModulatorSynth* Synth::getOwnerModulatorSynth() const
{
    // Null when the owner synth has been deleted or isn't a ModulatorSynth, so callers test the
    // result on each use and don't keep it.
    return dynamic_cast<ModulatorSynth*> (ownerSynth.get());
}

JavascriptMidiProcessor* Synth::getScriptMidiProcessor() const
{
    // Deferred mode exists only on this type. For any other MIDI processor the result is null and
    // the timer methods take the slot path.
    return dynamic_cast<JavascriptMidiProcessor*> (api_owner::asProcessor (getOwnerProcessor()));
}

void Synth::releaseTimerSlot (MidiProcessor& p, bool keepIndex)
{
    const auto index = p.getTimerIndex();

    // A negative index means that the processor holds no slot, so a release without a running
    // timer does nothing.
    if (index < 0)
        return;

    if (auto* synth = getOwnerModulatorSynth())
        synth->stopSynthTimer (index);

    if (! keepIndex)
        p.setTimerIndex (-1);
}

// Takes one of three paths: the deferred timer, a stop for an interval that is too short, or a
// slot of the owner synth. The first two release any slot the processor holds, so that a slot
// timer doesn't go on beside them.
void Synth::startTimer (double seconds)
{
    const auto t = getInjectionTarget();
    auto* mp = t.midiProcessor;

    if (mp == nullptr)
    {
        reportSoftError (E::timersOnlyInMidiProcessors);
        return;
    }

    // Must come before the comparisons: NaN compares false with the minimum and would otherwise go
    // on to claim a slot.
    if (! std::isfinite (seconds))
    {
        reportSoftError (E::timerIntervalNotFinite);
        return;
    }

    if (auto* jp = getScriptMidiProcessor(); jp != nullptr && jp->isDeferred())
    {
        releaseTimerSlot (*mp, false);
        // Seconds to whole milliseconds: 0.25 gives 250, and a negative interval gives 0. The
        // limit comes before the cast, since converting a double beyond the int range is
        // undefined.
        jp->startDeferredTimer ((int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), seconds * 1000.0));
        return;
    }

    // Too short to run: no slot is taken (one taken with interval 0 would look free to every
    // other processor), and a running timer of this processor stops.
    if (seconds < minimumTimerInterval)
    {
        releaseTimerSlot (*mp, false);
        return;
    }

    auto* synth = getOwnerModulatorSynth();

    if (synth == nullptr)
    {
        reportSoftError (E::timersOnlyInMidiProcessors);
        return;
    }

    auto index = mp->getTimerIndex();

    // A processor that already holds a slot keeps it, so calling startTimer again changes the
    // interval without using up another slot.
    if (index < 0)
    {
        index = synth->claimTimerSlot (seconds);

        if (index < 0)
        {
            reportSoftError (E::allTimersUsed);
            return;
        }

        // Stored only after a successful claim, so a failed one leaves the processor without a
        // slot.
        mp->setTimerIndex (index);
    }

    // The current event's timestamp is passed along as the starting point within the block; it is
    // 0 when no event is being handled.
    synth->startSynthTimer (index, seconds, t.getCurrentTimestamp());
}

void Synth::stopTimer()
{
    auto* mp = dynamic_cast<MidiProcessor*> (api_owner::asProcessor (getOwnerProcessor()));

    if (mp == nullptr)
        return;

    // The deferred timer belongs to the script processor and not to the synth, so it is stopped
    // there, together with a slot still held from before the mode was changed.
    if (auto* jp = getScriptMidiProcessor(); jp != nullptr && jp->isDeferred())
    {
        releaseTimerSlot (*mp, true);
        jp->stopDeferredTimer();
        return;
    }

    releaseTimerSlot (*mp, false);
}

bool Synth::isTimerRunning() const
{
    if (auto* jp = getScriptMidiProcessor(); jp != nullptr && jp->isDeferred())
        return jp->isDeferredTimerRunning();

    auto* mp = dynamic_cast<MidiProcessor*> (api_owner::asProcessor (getOwnerProcessor()));
    auto* synth = getOwnerModulatorSynth();
    // Holding a slot isn't enough: an interval of 0 marks a slot whose timer doesn't run.
    return mp != nullptr && synth != nullptr && mp->getTimerIndex() >= 0 && synth->getTimerInterval (mp->getTimerIndex()) != 0.0;
}

double Synth::getTimerInterval() const
{
    // The deferred timer counts in milliseconds and the script in seconds, so 250 is returned as
    // 0.25.
    if (auto* jp = getScriptMidiProcessor(); jp != nullptr && jp->isDeferred())
        return jp->getDeferredTimerInterval() / 1000.0;

    auto* mp = dynamic_cast<MidiProcessor*> (api_owner::asProcessor (getOwnerProcessor()));
    auto* synth = getOwnerModulatorSynth();
    return mp != nullptr && synth != nullptr ? synth->getTimerInterval (mp->getTimerIndex()) : 0.0;
}

void Synth::deferCallbacks (bool makeAsynchronous)
{
    auto* jp = getScriptMidiProcessor();

    if (jp == nullptr)
        return;

    jp->deferCallbacks (makeAsynchronous);

    // A running slot timer stops and is not carried over: the script starts it again.
    if (makeAsynchronous)
        releaseTimerSlot (*jp, true);
}

void Synth::addToFront (bool shouldBeFront)
{
    if (auto* jp = getScriptMidiProcessor())
        jp->addToFront (shouldBeFront);
}

//==============================================================================
// Synth settings

void Synth::setModulatorAttribute (int chainId, int modulatorIndex, int attributeIndex, double newValue)
{
    auto* synth = ownerSynth.get();

    if (synth == nullptr)
        return;

    if (chainId != 1 && chainId != 2)
    {
        reportSoftError (E::noValidChainType);
        return;
    }

    const char* chainName = chainId == 1 ? "GainModulation" : "PitchModulation";
    // The chain id is also the child index in the owner synth. Each step of the look-up passes
    // null on, so a missing child, a child that isn't a chain and an index out of range all end in
    // the one error below.
    auto* chain = chainId < synth->getNumChildProcessors() ? dynamic_cast<Chain*> (synth->getChildProcessor (chainId)) : nullptr;
    auto* handler = chain != nullptr ? chain->getHandler() : nullptr;
    auto* mod = handler != nullptr && juce::isPositiveAndBelow (modulatorIndex, handler->getNumProcessors()) ? handler->getProcessor (modulatorIndex) : nullptr;

    if (mod == nullptr)
    {
        reportSoftError (E::noModulatorFound, modulatorIndex, 0, chainName);
        return;
    }

    // Two negative indices stand apart from the module's own attributes: -12 sets the intensity
    // and -13 the bypass state. In the pitch chain an intensity of 12 semitones gives a factor of
    // 2.0, -12 gives 0.5, and 24 is limited to 2.0.
    if (attributeIndex == -12)
    {
        if (auto* m = dynamic_cast<Modulation*> (mod))
        {
            // The pitch chain takes semitones, as a factor within one octave either way.
            const double intensity = chainId == 2 ? juce::jlimit (0.5, 2.0, std::pow (2.0, newValue / 12.0)) : newValue;

            // NaN passes through the limit unchanged, so it is stopped here and the old intensity
            // stays.
            if (std::isfinite (intensity))
                m->setIntensity ((float) intensity);
        }
    }
    else if (attributeIndex == -13)
    {
        // Exactly 1.0 bypasses; any other value, 0.5 for instance, switches the module on.
        mod->setBypassed (newValue == 1.0, dispatch::DispatchType::dontDispatch);
    }
    else
    {
        mod->setAttributeDirect (attributeIndex, (float) newValue);
    }
}

void Synth::setMacroControl (int macroIndex, double newValue)
{
    auto* chain = dynamic_cast<ModulatorSynthChain*> (ownerSynth.get());

    if (chain == nullptr)
    {
        reportSoftError (E::macroOnlyOnChains);
        return;
    }

    if (macroIndex < 1 || macroIndex > 8)
    {
        reportSoftError (E::macroIndexRange);
        return;
    }

    // Scripts count macros from 1 and the chain from 0, so 1 to 8 become 0 to 7.
    chain->setMacroControl (macroIndex - 1, (float) newValue, dispatch::DispatchType::async);
}

void Synth::setUseUniformVoiceHandler (juce::String containerId, bool shouldUseUniformVoiceHandling)
{
    auto* owner = getOwnerProcessor();
    // Collects from the root of the module tree, not from the owner synth, so a container outside
    // this script's own branch is found too.
    auto it = api_search::collect<ModulatorSynthChain> (api_owner::getMainController (owner), api_owner::getRoot (owner));

    while (auto* chain = it.getNext())
    {
        // The first container with this id is changed and ends the search. The error below is
        // reached only when none matches.
        if (chain->getId() == containerId)
        {
            chain->setUseUniformVoiceHandler (shouldUseUniformVoiceHandling, nullptr);
            return;
        }
    }

    reportSoftErrorWithText (E::containerNotFound, containerId);
}

// For the powers of two the result is the base-2 logarithm less 2: 1 gives -2, 4 gives 0 and 32
// gives 3. Negative results are valid, so failure needs the empty optional and not a value such as
// -1.
std::optional<int> Synth::getClockSpeedExponent (int clockSpeed) noexcept
{
    switch (clockSpeed)
    {
        case 0:  return ModulatorSynth::clockOff;
        case 1:  return -2;
        case 2:  return -1;
        case 4:  return 0;
        case 8:  return 1;
        case 16: return 2;
        case 32: return 3;
        default: return std::nullopt;
    }
}

void Synth::setClockSpeed (int clockSpeed)
{
    auto* synth = getOwnerModulatorSynth();

    if (synth == nullptr)
        return;

    // The condition tests whether there is a value, not whether it is non-zero, so a clock speed
    // of 4 with its exponent 0 is set as well. An unknown speed leaves the setting unchanged.
    if (const auto exponent = getClockSpeedExponent (clockSpeed))
        synth->setClockSpeed (*exponent);
    else
        reportSoftError (E::unknownClockSpeed);
}

void Synth::setShouldKillRetriggeredNote (bool killNote)
{
    // Without a ModulatorSynth as owner the call has no effect and reports nothing.
    if (auto* synth = getOwnerModulatorSynth())
        synth->setShouldKillRetriggeredNote (killNote);
}

} // namespace quor::ScriptingApi
