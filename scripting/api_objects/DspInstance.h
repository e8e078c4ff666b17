#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "tools/complex_data/VariantBuffer.h"

#include <atomic>

namespace quor
{

class DspBaseObject;
class DspFactory;

/** "DspModule": the script object of one DSP module made by a DspFactory. Scripts prepare
    it, feed it buffers and read and write its parameters:

        const var f = Libraries.load("biquad");
        f.prepareToPlay(48000, 512);
        f.setParameter(f.Frequency, 1000);
        f.processBlock([left, right]);

    Methods: "getNumParameters", "getParameter" (index), "setParameter" (index, value),
    "getStringParameter" (index), "processBlock" (a buffer, or an array of at most two
    buffers of one size: the channels, processed in place), "prepareToPlay" (sample rate,
    block size).

    - Constants: up to numConstants named values of the module, asked for each of its
      constants in the order integer, number, text, buffer (the first form that answers is
      taken; see DspBaseObject). A buffer constant refers to the module's memory; for the
      module's data tables it is pointed at the table again after every prepare, so scripts
      read and write the table in place.
    - Parameters: an index outside 0 .. count - 1, a value that is not a finite number
      (as a float) or not a number at all changes nothing.
    - Prepare: nothing unless the rate is above 0 (and at most maxSampleRate) and the block
      size above 0 (and at most maxBlockSize). It prepares the module and, when the block
      size or layout changed, makes the channel block: b = the block size rounded up to a
      multiple of 4, b * 8 + 64 bytes, zero-filled, the channel pointer array at its start
      (channel 0 at byte 32, channel 1 b * 4 bytes after it, then a null entry).
    - Block processing: buffers longer than the prepared block size are processed in
      pieces of it, so any length works; errors are thrown as texts (the script shows them
      at the call): notPreparedText, notABufferText, sizeMismatchText, tooManyBuffersText,
      notBuffersText.
    - Unload (also at destruction): the factory destroys the module, the buffer constants
      are emptied (they never point at freed memory) and the factory is released.

    Thread contract: every operation that touches the module runs under the module lock, a
    spin lock (20 tries, then yields between tries). On the owner's audio thread the lock is
    only tried: a block (or a parameter call) that finds it taken is skipped, never waited
    for; prepareToPlay is refused there (it allocates) with a soft error. Scripts call the
    other operations from the scripting or message thread.
*/
class DspInstance : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DspInstance>;

    static constexpr int numConstants = 64;
    static constexpr int maxBlockSize = 1 << 16;
    static constexpr double maxSampleRate = 1.0e6;

    /** The most channels one processBlock call takes. */
    static constexpr int maxChannels = 2;

    static constexpr const char* notPreparedText = "processBlock: the DSP module is not prepared (call prepareToPlay first)";
    static constexpr const char* notABufferText = "processBlock: every element of the array must be a Buffer";
    static constexpr const char* sizeMismatchText = "processBlock: the buffers must have the same size";
    static constexpr const char* tooManyBuffersText = "processBlock: at most two buffers (channels) per call";
    static constexpr const char* notBuffersText = "processBlock: the data must be a Buffer or an array of Buffers";

    /** Takes the module (made by the factory) and a reference to the factory. */
    DspInstance (ScriptObjectOwner* owner, DspFactory* factory, const juce::String& moduleName, DspBaseObject* module);
    ~DspInstance() override;

    juce::Identifier getObjectName() const override;
    juce::String getDebugName() const override { return "DSP object"; }
    juce::String getDebugValue() const override { return moduleName; }
    bool targetExists() const override { return module != nullptr; }

    const juce::String& getModuleName() const noexcept { return moduleName; }

    //==============================================================================
    // Script methods

    int getNumParameters() const;
    float getParameter (int index) const;
    void setParameter (int index, const juce::var& value);
    juce::String getStringParameter (int index) const;

    /** See the class notes; true when the module processed the data. */
    bool processBlock (const juce::var& data);

    void prepareToPlay (double sampleRate, int samplesPerBlock);

    //==============================================================================
    // Native use

    /** Processes the channels in place through the module (pieces of the prepared block
        size); false when the instance is not prepared, has no module or (on the audio
        thread) found its lock taken. Allocates nothing. */
    bool processChannels (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Destroys the module through its factory and releases the factory; a second call
        does nothing. */
    void unload();

    bool isPrepared() const noexcept { return prepared.load(); }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    int getNumPreparedChannels() const noexcept { return numPreparedChannels; }
    size_t getChannelBlockBytes() const noexcept { return channelBlockBytes; }

    /** The channel pointer array at the start of the channel block (null before prepare). */
    float* const* getChannelPointers() const noexcept { return channelPointers; }

private:
    class ModuleLock;

    void registerConstants();
    void referTablesToModule();
    bool isOnAudioThread() const;

    mutable juce::SpinLock moduleLock;
    juce::String moduleName;
    DspBaseObject* module = nullptr;
    juce::ReferenceCountedObjectPtr<DspFactory> factory;

    int numPreparedChannels = 0;
    int preparedBlockSize = 0;
    size_t channelBlockBytes = 0;
    juce::HeapBlock<char> channelBlock;
    float** channelPointers = nullptr;
    std::atomic<bool> prepared { false };

    /** The buffer values made for the module's buffer constants, by constant index (null
        for constants of other forms). */
    juce::ReferenceCountedArray<VariantBuffer> bufferConstants;

    JUCE_DECLARE_NON_COPYABLE (DspInstance)
};

} // namespace quor
