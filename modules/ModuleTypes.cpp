/*
 * Connects the type id of each module class listed here to a function that builds such a module,
 * in four factories: effects, modulators, MIDI processors and synths. One public function runs
 * four file-local ones, and these hand registerType an id, a text and a creator. No module is
 * built at that point: a creator does its work when it is called later, with the controller, an
 * id, a voice count and, for modulators, a mode. Creators of one factory share one signature, so a
 * creator whose class is built without a voice count still accepts one and drops it. The synth
 * step also installs a check in SampleManager.
 */
#include "modules/ModuleTypes.h"

#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorFactoryTypes.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "modules/synths/GlobalModulatorContainerHost.h"
#include "core/processors/MidiProcessorChainFactoryType.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/effects/HarmonicFilter.h"
#include "modules/sampler/ModulatorSampler.h"
#include "modules/midi/ChokeGroupProcessor.h"
#include "modules/midi/MidiPlayer.h"
#include "modules/midi/Transposer.h"
#include "modules/synths/AudioLooper.h"
#include "modules/synths/MacroModulationSource.h"
#include "modules/synths/NoiseSynth.h"
#include "modules/synths/SendContainer.h"
#include "modules/synths/SilentSynth.h"
#include "modules/synths/SineSynth.h"
#include "modules/synths/WaveSynth.h"
#include "modules/synths/WavetableSynth.h"
#include "modules/effects/AnalyserEffect.h"
#include "modules/effects/ChorusEffect.h"
#include "modules/effects/ConvolutionEffect.h"
#include "modules/effects/CurveEq.h"
#include "modules/effects/PolyFilterEffect.h"
#include "modules/effects/PolyshapeFX.h"
#include "modules/effects/DelayEffect.h"
#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/MidiMetronome.h"
#include "modules/effects/SendEffect.h"
#include "modules/effects/SimpleReverbEffect.h"
#include "modules/effects/EmptyFX.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/HardcodedPolyphonicFX.h"
#include "modules/effects/HardcodedTimeVariantModulator.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "modules/modulators/ArrayModulator.h"
#include "modules/modulators/ConstantModulator.h"
#include "modules/modulators/ControlModulator.h"
#include "modules/modulators/EventDataEnvelope.h"
#include "modules/modulators/EventDataModulator.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/modulators/KeyModulator.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/MacroModulator.h"
#include "modules/modulators/MPEModulator.h"
#include "modules/modulators/PitchwheelModulator.h"
#include "modules/modulators/RandomModulator.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/modulators/TableEnvelope.h"
#include "modules/modulators/VelocityModulator.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/RouteEffect.h"
#include "modules/effects/SaturatorEffect.h"
#include "modules/effects/ShapeFX.h"
#include "modules/effects/SlotFX.h"
#include "modules/effects/StereoEffect.h"

namespace quor
{

namespace
{
/** A creator of a modulator type: (controller, id, voices, mode). */
template <class ModulatorType>
Processor* createVoiceModulator (MainController* mc, const juce::String& id, int numVoices, int mode)
{
    // The mode travels as a plain int and is cast back to the enum here without a range check, so
    // the caller has to pass the number of a real Modulation::Mode. The new object goes out as a
    // bare pointer and nothing here keeps it, so the caller has to take ownership.
    return new ModulatorType (mc, id, numVoices, (Modulation::Mode) mode);
}

// The counterpart for modulators that are built without a voice count. The unnamed third parameter
// is ignored; it is there so that the signature equals that of createVoiceModulator and either
// template can be the last argument of the same registerType.
template <class ModulatorType>
Processor* createTimeVariantModulator (MainController* mc, const juce::String& id, int, int mode)
{
    // A class used with this template needs a constructor that accepts (controller, id, mode). One
    // that also requires a voice count doesn't compile here, which shows that createVoiceModulator
    // is the template to use for it.
    return new ModulatorType (mc, id, (Modulation::Mode) mode);
}

// Registers the modulators in three families. The Family argument says where a type belongs, and
// the creator has to fit the class's constructor: types under VoiceStart and Envelope are built
// with a voice count, types under TimeVariant without one. A type that moves to another family may
// therefore need the other creator too.
void registerModulatorTypes()
{
    using Family = ModulatorFamilyFactoryType::Family;

    // Display names come from the family's fixed list; the texts here only name the creator.
    ModulatorFamilyFactoryType::registerType (Family::VoiceStart, ConstantModulator::typeId, "Constant", createVoiceModulator<ConstantModulator>);
    // Naming the template with its class makes the compiler generate that creator and passes its
    // address. The modulator itself is built only when the creator is called.
    ModulatorFamilyFactoryType::registerType (Family::VoiceStart, VelocityModulator::typeId, "Velocity Modulator", createVoiceModulator<VelocityModulator>);
    ModulatorFamilyFactoryType::registerType (Family::VoiceStart, KeyModulator::typeId, "Notenumber Modulator", createVoiceModulator<KeyModulator>);
    ModulatorFamilyFactoryType::registerType (Family::VoiceStart, RandomModulator::typeId, "Random Modulator", createVoiceModulator<RandomModulator>);
    ModulatorFamilyFactoryType::registerType (Family::VoiceStart, EventDataModulator::typeId, "Event Data Modulator", createVoiceModulator<EventDataModulator>);
    ModulatorFamilyFactoryType::registerType (Family::VoiceStart, GlobalVoiceStartModulator::typeId, "Global Voice Start Modulator",
                                              createVoiceModulator<GlobalVoiceStartModulator>);
    // Registered under VoiceStart in spite of the words "Time Variant" in its name, and built with
    // a voice count like the rest of this group. Sorting it by name into the group below would
    // change both its family and the arguments its constructor gets.
    ModulatorFamilyFactoryType::registerType (Family::VoiceStart, GlobalStaticTimeVariantModulator::typeId, "Global Static Time Variant Modulator",
                                              createVoiceModulator<GlobalStaticTimeVariantModulator>);

    ModulatorFamilyFactoryType::registerType (Family::VoiceStart, ArrayModulator::typeId, "Array Modulator", createVoiceModulator<ArrayModulator>);

    // From here on the voice count is dropped: a call with 16 voices and mode 1 builds
    // LfoModulator (mc, id, mode 1), and the 16 goes nowhere.
    ModulatorFamilyFactoryType::registerType (Family::TimeVariant, LfoModulator::typeId, "LFO Modulator", createTimeVariantModulator<LfoModulator>);
    ModulatorFamilyFactoryType::registerType (Family::TimeVariant, ControlModulator::typeId, "Midi Controller", createTimeVariantModulator<ControlModulator>);
    ModulatorFamilyFactoryType::registerType (Family::TimeVariant, PitchwheelModulator::typeId, "Pitch Wheel Modulator", createTimeVariantModulator<PitchwheelModulator>);
    ModulatorFamilyFactoryType::registerType (Family::TimeVariant, MacroModulator::typeId, "Macro Control Modulator", createTimeVariantModulator<MacroModulator>);
    ModulatorFamilyFactoryType::registerType (Family::TimeVariant, GlobalTimeVariantModulator::typeId, "Global Time Variant Modulator",
                                              createTimeVariantModulator<GlobalTimeVariantModulator>);
    // The lambda does the same steps as createTimeVariantModulator: it ignores the voice count and
    // casts the mode. The written return type matters, because without it the lambda would return
    // a HardcodedTimeVariantModulator pointer and its signature would differ from that of the
    // other creators.
    ModulatorFamilyFactoryType::registerType (Family::TimeVariant, HardcodedTimeVariantModulator::typeId, "HardcodedTimeVariantModulator",
                                              [] (MainController* mc, const juce::String& id, int, int mode) -> Processor*
                                              { return new HardcodedTimeVariantModulator (mc, id, (Modulation::Mode) mode); });

    // Envelopes use the same creator template as the voice start types, so the Family argument is
    // all that tells the two groups apart in these calls.
    ModulatorFamilyFactoryType::registerType (Family::Envelope, SimpleEnvelope::typeId, "Simple Envelope", createVoiceModulator<SimpleEnvelope>);
    ModulatorFamilyFactoryType::registerType (Family::Envelope, AhdsrEnvelope::typeId, "AHDSR Envelope", createVoiceModulator<AhdsrEnvelope>);
    // Needs its own lambda because the constructor call has two more arguments, 20.0f each, which
    // createVoiceModulator has no way to pass. Switching to the template would lose these two
    // values.
    ModulatorFamilyFactoryType::registerType (Family::Envelope, TableEnvelope::typeId, "Table Envelope",
                                              [] (MainController* mc, const juce::String& id, int numVoices, int mode) -> Processor*
                                              { return new TableEnvelope (mc, id, numVoices, (Modulation::Mode) mode, 20.0f, 20.0f); });
    ModulatorFamilyFactoryType::registerType (Family::Envelope, MPEModulator::typeId, "MPE Modulator", createVoiceModulator<MPEModulator>);
    ModulatorFamilyFactoryType::registerType (Family::Envelope, EventDataEnvelope::typeId, "EventData Envelope", createVoiceModulator<EventDataEnvelope>);
    // The global modulators are spread over all three families: two under VoiceStart, one under
    // TimeVariant and this one under Envelope. A change meant for all of them has to touch each
    // group.
    ModulatorFamilyFactoryType::registerType (Family::Envelope, GlobalEnvelopeModulator::typeId, "Global Envelope Modulator",
                                              createVoiceModulator<GlobalEnvelopeModulator>);
}
} // namespace

namespace
{
// Effects built per voice and effects built once share this one factory, and its creators take no
// mode. The lambda's parameter list tells the two kinds apart: where numVoices has a name it is
// passed on to the constructor, where the int is unnamed it is dropped.
void registerEffectTypes()
{
    // The lambda captures nothing, since the controller, the id and the voice count arrive with
    // each call. Keep it that way: creators are called after this function has returned, so a
    // captured reference to a local would dangle by then.
    EffectProcessorChainFactoryType::registerType (PolyFilterEffect::typeId, "Filter",
                                                   [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                   { return new PolyFilterEffect (mc, id, numVoices); });
    EffectProcessorChainFactoryType::registerType (PolyshapeFX::typeId, "Polyshape FX",
                                                   [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                   { return new PolyshapeFX (mc, id, numVoices); });
    EffectProcessorChainFactoryType::registerType (HarmonicFilter::typeId, "Harmonic Filter",
                                                   [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                   { return new HarmonicFilter (mc, id, numVoices); });
    // The monophonic filter is a type with its own id, not a setting of HarmonicFilter. Asked for
    // with 8 voices, HarmonicFilter is built with 8, while this one is built without a count.
    EffectProcessorChainFactoryType::registerType (HarmonicMonophonicFilter::typeId, "Harmonic Filter Monophonic",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new HarmonicMonophonicFilter (mc, id); });
    // The text is independent of the class name, as here with CurveEq. The id in the first
    // argument comes from the class itself, so renaming the text leaves the id as it is.
    EffectProcessorChainFactoryType::registerType (CurveEq::typeId, "Parametriq EQ",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new CurveEq (mc, id); });
    // Takes the voice count although the types around it don't, so its lambda can't be copied from
    // its neighbours.
    EffectProcessorChainFactoryType::registerType (StereoEffect::typeId, "Stereo FX",
                                                   [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                   { return new StereoEffect (mc, id, numVoices); });
    EffectProcessorChainFactoryType::registerType (GainEffect::typeId, "Simple Gain",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new GainEffect (mc, id); });
    EffectProcessorChainFactoryType::registerType (DelayEffect::typeId, "Delay",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new DelayEffect (mc, id); });
    EffectProcessorChainFactoryType::registerType (ChorusEffect::typeId, "Chorus",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new ChorusEffect (mc, id); });
    EffectProcessorChainFactoryType::registerType (PhaseFX::typeId, "Phase FX",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new PhaseFX (mc, id); });
    EffectProcessorChainFactoryType::registerType (RouteEffect::typeId, "Routing Matrix",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new RouteEffect (mc, id); });
    EffectProcessorChainFactoryType::registerType (SaturatorEffect::typeId, "Saturator",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new SaturatorEffect (mc, id); });
    EffectProcessorChainFactoryType::registerType (ConvolutionEffect::typeId, "Convolution Reverb",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new ConvolutionEffect (mc, id); });
    EffectProcessorChainFactoryType::registerType (AnalyserEffect::typeId, "Analyser",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new AnalyserEffect (mc, id); });
    EffectProcessorChainFactoryType::registerType (DynamicsEffect::typeId, "Dynamics",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new DynamicsEffect (mc, id); });
    EffectProcessorChainFactoryType::registerType (ShapeFX::typeId, "Shape FX",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new ShapeFX (mc, id); });
    // A type like the others: its creator returns a real object, so "Empty" doesn't stand for a
    // null result.
    EffectProcessorChainFactoryType::registerType (EmptyFX::typeId, "Empty",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new EmptyFX (mc, id); });
    EffectProcessorChainFactoryType::registerType (SlotFX::typeId, "Effect Slot",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new SlotFX (mc, id); });
    EffectProcessorChainFactoryType::registerType (HardcodedMasterFX::typeId, "HardcodedMasterFX",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new HardcodedMasterFX (mc, id); });
    // Of the two hardcoded effects this one gets the voice count and HardcodedMasterFX doesn't.
    // The third hardcoded type is a modulator and is registered with the TimeVariant family.
    EffectProcessorChainFactoryType::registerType (HardcodedPolyphonicFX::typeId, "Hardcoded Polyphonic FX",
                                                   [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                   { return new HardcodedPolyphonicFX (mc, id, numVoices); });

    EffectProcessorChainFactoryType::registerType (SimpleReverbEffect::typeId, "Simple Reverb",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new SimpleReverbEffect (mc, id); });
    EffectProcessorChainFactoryType::registerType (SendEffect::typeId, "Send Effect",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new SendEffect (mc, id); });
    // Belongs to the effect factory in spite of its name; registerMidiProcessorTypes doesn't list
    // it, so the MIDI factory gets no entry for it from here.
    EffectProcessorChainFactoryType::registerType (MidiMetronome::typeId, "MidiMetronome",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new MidiMetronome (mc, id); });
}

// These creators have the same three parameters as those of the effects, but none of them uses the
// voice count: each MIDI processor is built from the controller and the id alone.
void registerMidiProcessorTypes()
{
    MidiProcessorChainFactoryType::registerType (Transposer::typeId, "Transposer",
                                                 [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                 { return new Transposer (mc, id); });

    MidiProcessorChainFactoryType::registerType (ChokeGroupProcessor::typeId, "Choke Group Processor",
                                                 [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                 { return new ChokeGroupProcessor (mc, id); });
    MidiProcessorChainFactoryType::registerType (MidiPlayer::typeId, "MIDI Player",
                                                 [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                 { return new MidiPlayer (mc, id); });
}

// Registers the sound generators and containers. Each creator passes the voice count on, except
// the one for SendContainer. The function also sets up the sample reference check, so it does more
// than fill the factory.
void registerSynthTypes()
{
    ModulatorSynthChainFactoryType::registerType (AudioLooper::typeId, "Audio Loop Player",
                                                  [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                  { return new AudioLooper (mc, id, numVoices); });

    // A sampler from the factory plays at once: it comes with the default envelope (adding
    // it again, as a chain that receives a new synth does, changes nothing; a restore
    // replaces the gain chain's modules with the stored ones).
    ModulatorSynthChainFactoryType::registerType (ModulatorSampler::typeId, "Sampler",
                                                  [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                  {
                                                      // Held as a ModulatorSampler pointer, not as a
                                                      // Processor, because the next call is made on the
                                                      // sampler class. The conversion to Processor happens
                                                      // at the return.
                                                      auto* sampler = new ModulatorSampler (mc, id, numVoices);
                                                      // This step belongs to the creator, after the
                                                      // constructor has finished. Code that builds a
                                                      // ModulatorSampler directly doesn't pass through it.
                                                      sampler->addDefaultEnvelope();
                                                      return sampler;
                                                  });

    // Not a type registration: this hands SampleManager the address of SampleMap's check function.
    // It is set on the class, not on one manager object, so it is shared, and it is in place only
    // once this line has run.
    SampleManager::setSampleReferenceCheck (&SampleMap::checkSampleReferences);

    ModulatorSynthChainFactoryType::registerType (NoiseSynth::typeId, "Noise Generator",
                                                  [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                  { return new NoiseSynth (mc, id, numVoices); });

    ModulatorSynthChainFactoryType::registerType (SineSynth::typeId, "Sine Wave Generator",
                                                  [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                  { return new SineSynth (mc, id, numVoices); });

    ModulatorSynthChainFactoryType::registerType (WaveSynth::typeId, "Waveform Generator",
                                                  [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                  { return new WaveSynth (mc, id, numVoices); });

    ModulatorSynthChainFactoryType::registerType (WavetableSynth::typeId, "Wavetable Synthesiser",
                                                  [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                  { return new WavetableSynth (mc, id, numVoices); });

    // Registered as a synth and built with a voice count. It is a different class from
    // MacroModulator, which registerModulatorTypes puts into the TimeVariant family.
    ModulatorSynthChainFactoryType::registerType (MacroModulationSource::typeId, "Macro Modulation Source",
                                                  [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                  { return new MacroModulationSource (mc, id, numVoices); });

    // The id and the object come from different classes here: the type is registered under
    // GlobalModulatorContainer's id, but the creator builds a GlobalModulatorContainerHost. Keep
    // the pair as it is, since building the plain container would give callers of this id another
    // class.
    ModulatorSynthChainFactoryType::registerType (GlobalModulatorContainer::typeId, "Global Modulator Container",
                                                  [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                  { return new GlobalModulatorContainerHost (mc, id, numVoices); });

    // The send container always has one voice's worth of state, whatever the chain's amount.
    ModulatorSynthChainFactoryType::registerType (SendContainer::typeId, "Send Container",
                                                  [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                  { return new SendContainer (mc, id); });

    ModulatorSynthChainFactoryType::registerType (SilentSynth::typeId, "Silent Synth",
                                                  [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                  { return new SilentSynth (mc, id, numVoices); });
}
} // namespace

// The one entry point of this code. It has to run before a factory is asked for one of these
// types, because the creators are unknown to it until then. No flag guards against a second call,
// which would send every registration to the factories again.
void registerModuleTypes()
{
    // The registry keeps the engine's order of types, whatever the order here.
    registerEffectTypes();
    // The four steps don't depend on each other: none reads anything that another has set up.
    registerModulatorTypes();
    registerMidiProcessorTypes();
    // Leaving this call out would cost more than the synth types, as the sample reference check
    // would not be installed either.
    registerSynthTypes();
}

} // namespace quor
