/*
 * Drives a hosted VST3 instance from load to unload and supplies the helpers that tests use to
 * compare its sound and state. Construction sets up a settings folder and then loads the plug-in;
 * prepare() comes next, and process() then feeds audio through in blocks. Controls are reached
 * through vst3ParameterId(), which turns a control's id into the id the host side sees. The free
 * functions take a saved host state apart or build one, and make or compare audio buffers, without
 * needing an instance.
 */
#include "PluginUnderTest.h"

#include <cmath>
#include <dlfcn.h>
#include <cstring>

namespace acceptance
{

// The folder is made before the plug-in is loaded, because members are initialised in the order
// the class declares them. Swapping those declarations would load the plug-in without the folder
// in place.
PluginUnderTest::PluginUnderTest (double sampleRate, int blockSize, const juce::String& bundlePath)
    : appData (std::make_unique<quor::test::TemporaryAppData>()),
      hosted (std::make_unique<quor::host::HostedPlugin> (bundlePath, sampleRate, blockSize))
{
}

PluginUnderTest::~PluginUnderTest()
{
    // The plug-in writes its settings when it goes: it must go before its folder does.
    hosted.reset();
    appData.reset();
}

juce::AudioProcessorParameter* PluginUnderTest::parameter (const juce::String& controlId) const
{
    const auto wanted = vst3ParameterId (controlId);

    // Parameters that expose no hosted id fail the cast and are passed over.
    for (auto* p : instance().getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p); withId != nullptr && withId->getParameterID() == wanted)
            return p;

    return nullptr;
}

bool PluginUnderTest::hasEveryProductParameter() const
{
    for (auto& row : productParameters())
        if (parameter (row.id) == nullptr)
            return false;

    return true;
}

void PluginUnderTest::setPlain (const juce::String& controlId, float plainValue)
{
    auto* p = parameter (controlId);
    jassert (p != nullptr);

    // In a release build jassert does nothing, so an unknown id leaves the plug-in unchanged. The
    // table row converts the plain value to the 0 to 1 range that setValueNotifyingHost expects.
    if (p != nullptr)
        p->setValueNotifyingHost (productParameter (controlId).normalised (plainValue));
}

void PluginUnderTest::prepare (double sampleRate, int blockSize, int numChannels)
{
    auto& p = instance();
    // Any count other than 1 selects stereo.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    // Resources are released first because a bus layout may only change while the processor is not
    // prepared.
    p.releaseResources();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p.setBusesLayout (layout);

    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    // Offline mode is set before prepareToPlay, so the plug-in can already take it into account
    // while preparing.
    p.setNonRealtime (true);
    p.prepareToPlay (sampleRate, blockSize);
}

juce::AudioBuffer<float> PluginUnderTest::process (const juce::AudioBuffer<float>& input, int blockSize, bool hostBypass)
{
    auto& p = instance();
    const auto numChannels = input.getNumChannels();
    juce::AudioBuffer<float> output (numChannels, input.getNumSamples());
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and then 488.
    // blockSize must be above zero or the position never advances.
    for (int pos = 0; pos < input.getNumSamples(); pos += blockSize)
    {
        const auto n = juce::jmin (blockSize, input.getNumSamples() - pos);
        // The final true keeps the existing allocation when the block shrinks; old contents need
        // not survive, since the input is copied over them.
        block.setSize (numChannels, n, false, false, true);

        for (int c = 0; c < numChannels; ++c)
            block.copyFrom (c, 0, input, c, pos, n);

        midi.clear();

        if (hostBypass)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);

        for (int c = 0; c < numChannels; ++c)
            output.copyFrom (c, pos, block, c, 0, n);
    }

    return output;
}

juce::MemoryBlock PluginUnderTest::saveHostState() const
{
    juce::MemoryBlock state;
    instance().getStateInformation (state);
    return state;
}

void PluginUnderTest::restoreHostState (const juce::MemoryBlock& state)
{
    instance().setStateInformation (state.getData(), (int) state.getSize());
}

namespace
{
/** Runs f with the hosted instance's VST3 side (JUCE's extensions of a hosted VST3). */
template <typename Function>
void withVst3Client (juce::AudioPluginInstance& instance, Function&& f)
{
    // JUCE calls visitVST3Client only for a VST3 instance. For any other format the function never
    // runs, and the callers' initial values, an empty block or false, become their results.
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor (Function& fn) : function (fn) {}
        void visitVST3Client (const VST3Client& client) override { function (client); }
        Function& function;
    };

    Visitor visitor (f);
    instance.getExtensions (visitor);
}
} // namespace

juce::MemoryBlock PluginUnderTest::savePresetFile() const
{
    juce::MemoryBlock preset;
    withVst3Client (instance(), [&] (const juce::ExtensionsVisitor::VST3Client& c) { preset = c.getPreset(); });
    return preset;
}

bool PluginUnderTest::loadPresetFile (const juce::MemoryBlock& preset)
{
    bool loaded = false;
    withVst3Client (instance(), [&] (const juce::ExtensionsVisitor::VST3Client& c) { loaded = c.setPreset (preset); });
    return loaded;
}

juce::String vst3ParameterId (const juce::String& pluginParameterId)
{
    // The cast comes before the mask, so a negative hash becomes a non-negative decimal text: a
    // hash of -1 gives "2147483647".
    return juce::String ((juce::uint32) pluginParameterId.hashCode() & 0x7fffffffu);
}

juce::MemoryBlock pluginBytesOf (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());

    // The wrapper appends: int64 0, its private value tree, int64 size of that tree, "JUCEPrivateData".
    static constexpr const char* marker = "JUCEPrivateData";
    const auto markerSize = std::strlen (marker);
    auto size = component.getSize();
    const auto* bytes = static_cast<const char*> (component.getData());

    // The size check comes first, so that neither the marker comparison nor the read of the length
    // reaches back before the start of the data.
    if (size >= markerSize + 2 * sizeof (juce::uint64) && std::memcmp (bytes + size - markerSize, marker, markerSize) == 0)
    {
        juce::uint64 privateSize = 0;
        std::memcpy (&privateSize, bytes + size - markerSize - sizeof (juce::uint64), sizeof (privateSize));
        privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

        const auto trailer = privateSize + markerSize + 2 * sizeof (juce::uint64);
        // With a private tree of 100 bytes the trailer is 100 + 15 + 16 = 131 bytes, so a
        // component of 1131 bytes leaves 1000. A trailer larger than the component gives an empty
        // result.
        size = trailer <= size ? size - (size_t) trailer : 0;
    }

    return juce::MemoryBlock (bytes, size);
}

juce::MemoryBlock hostStateWith (const juce::MemoryBlock& pluginBytes)
{
    juce::XmlElement state ("VST3PluginState");
    // The text is in JUCE's own base64 form, which starts with the byte count and which
    // fromBase64Encoding in pluginBytesOf() reads back. No private trailer is added.
    state.createNewChildElement ("IComponent")->addTextElement (pluginBytes.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (state, result);
    return result;
}

float largestDifference (const juce::AudioBuffer<float>& a, int startA, const juce::AudioBuffer<float>& b, int startB, int numSamples)
{
    if (a.getNumChannels() != b.getNumChannels() || startA + numSamples > a.getNumSamples() || startB + numSamples > b.getNumSamples())
        return std::numeric_limits<float>::infinity();

    float d = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = a.getSample (c, startA + i), y = b.getSample (c, startB + i);

            // NaN has to be caught here: comparisons with it are false, so jmax would keep the old
            // maximum and hide it.
            if (! std::isfinite (x) || ! std::isfinite (y))
                return std::numeric_limits<float>::infinity();

            d = juce::jmax (d, std::abs (x - y));
        }
    }

    return d;
}


juce::AudioBuffer<float> musicLikeSignal (int numSamples, double sampleRate, float peak)
{
    juce::AudioBuffer<float> b (2, numSamples);
    // The fixed seed yields the same noise on every call, so two runs can be compared sample for
    // sample.
    juce::Random random (7);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * 997.0 * i / sampleRate;

        // Adding c shifts the second channel by one radian. The weights sum to 1, keeping samples
        // within the peak: at 0.5 the sine reaches 0.45 and the noise 0.05.
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, peak * (0.9f * (float) std::sin (phase + c) + 0.1f * (2.0f * random.nextFloat() - 1.0f)));
    }

    return b;
}

/** An address in the code of the bundle's library, which the plug-in under test has loaded. */
const void* bundleCode()
{
    const auto library = juce::String (QUOR_VST3_BUNDLE) + "/Contents/x86_64-linux/KLV ORVO VIVA.so";
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so this call
    // never loads it.
    auto* handle = dlopen (library.toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);

    if (handle == nullptr)
        return nullptr;

    auto* entry = dlsym (handle, "GetPluginFactory");
    // This gives back just the reference dlopen added. The address stays valid only while
    // something else, such as a living PluginUnderTest, keeps the library loaded.
    dlclose (handle);
    return entry;
}

} // namespace acceptance
