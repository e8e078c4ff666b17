/*
 * Connects scripts to one module made by a factory. The constructor reads the module's constants,
 * prepareToPlay prepares the module and builds the channel pointer array, and processBlock checks
 * script buffers and hands them as raw channels to processChannels. After construction the module
 * is reached only under moduleLock, so unload cannot free it during a call. The prepared flag is
 * set last in prepareToPlay and cleared in unload. Buffer constants refer to module memory, so
 * they are pointed at the tables again after a prepare and emptied before the module is destroyed.
 */
#include "scripting/api_objects/DspInstance.h"
#include "scripting_base/api/ScriptMethodError.h"

#include "dsp_library/script_dsp/DspBaseObject.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/DspFactory.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/Utf8.h"

#include <cmath>

namespace quor
{

namespace
{
constexpr int maxConstantNameBytes = 64;
constexpr int maxConstantTextBytes = 512;

/** A text a module wrote into a buffer: at most the buffer, valid UTF-8, else empty. */
juce::String textFromModule (const char* text, size_t length, size_t capacity)
{
    if (text == nullptr)
        return {};

    // The module reports the length itself, so it is limited before the scan: a reported 200 with
    // a capacity of 63 reads 63 bytes at most. The first zero byte then ends the text even
    // earlier.
    length = juce::jmin (length, capacity);

    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] == 0)
        {
            length = i;
            break;
        }
    }

    juce::String result;
    return utf8::toText (text, length, result).wasOk() ? result : juce::String();
}

bool isNumber (const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}
} // namespace

/** Takes the module lock for a scope: on the owner's audio thread it only tries once (the
    caller skips its work when that fails), elsewhere it waits as juce::SpinLock does. */
class DspInstance::ModuleLock
{
public:
    explicit ModuleLock (const DspInstance& i) : lock (i.moduleLock)
    {
        if (i.isOnAudioThread())
            locked = lock.tryEnter();
        else
        {
            // Waiting is acceptable off the audio thread, and the lock is then certainly held, so
            // isLocked can be false only on the audio thread.
            lock.enter();
            locked = true;
        }
    }

    ~ModuleLock()
    {
        // Leaving after a failed try would release the lock of another holder.
        if (locked)
            lock.exit();
    }

    bool isLocked() const noexcept { return locked; }

private:
    juce::SpinLock& lock;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (ModuleLock)
};

DspInstance::DspInstance (ScriptObjectOwner* owner, DspFactory* f, const juce::String& name, DspBaseObject* m)
    : ConstScriptingObject (owner, numConstants), moduleName (name), module (m), factory (f)
{
    using D = DspInstance;
    api_wrapper::add<&D::getNumParameters> (*this, "getNumParameters");
    api_wrapper::add<&D::getParameter> (*this, "getParameter");
    api_wrapper::add<&D::setParameter> (*this, "setParameter");
    api_wrapper::add<&D::getStringParameter> (*this, "getStringParameter");
    api_wrapper::add<&D::processBlock> (*this, "processBlock");
    api_wrapper::add<&D::prepareToPlay> (*this, "prepareToPlay");

    // Runs without the module lock, since no other code can hold this object before its
    // constructor ends.
    if (module != nullptr)
        registerConstants();
}

DspInstance::~DspInstance()
{
    unload();
}

juce::Identifier DspInstance::getObjectName() const
{
    static const juce::Identifier id ("DspModule");
    return id;
}

bool DspInstance::isOnAudioThread() const
{
    // An owner of another kind, or none, counts as not being on the audio thread, so ModuleLock
    // waits for it.
    auto* p = dynamic_cast<ProcessorWithScriptingContent*> (getOwner());
    return p != nullptr && p->getCallingThread() == ProcessorWithScriptingContent::CallingThread::Audio;
}

void DspInstance::registerConstants()
{
    // The base class was given numConstants as its size, so constants of the module beyond that
    // number are left out.
    const auto count = juce::jmin (numConstants, module->getNumConstants());

    for (int i = 0; i < count; ++i)
    {
        VariantBuffer::Ptr buffer;
        char name[maxConstantNameBytes] = {};
        int nameSize = maxConstantNameBytes;
        module->getConstantId (i, name, nameSize);
        // A negative size becomes 0 first, as the cast to size_t would turn it into a huge length.
        // The capacity is one below the array size, so 63 bytes of a name are used at most.
        const auto id = textFromModule (name, (size_t) juce::jmax (0, nameSize), maxConstantNameBytes - 1);

        int intValue = 0;
        float floatValue = 0.0f;
        char text[maxConstantTextBytes] = {};
        size_t textSize = maxConstantTextBytes;
        float* data = nullptr;
        int dataSize = 0;
        // Stays void when no form answers, which is how the check below recognises a constant
        // without a value.
        juce::var value;

        if (module->getConstant (i, intValue))
            value = intValue;
        else if (module->getConstant (i, floatValue))
            value = (double) floatValue;
        else if (module->getConstant (i, text, textSize))
            value = textFromModule (text, textSize, maxConstantTextBytes - 1);
        else if (module->getConstant (i, data, dataSize))
        {
            // A null pointer or a negative size gives an empty buffer.
            buffer = new VariantBuffer (data, data != nullptr ? juce::jmax (0, dataSize) : 0);
            value = juce::var (buffer.get());
        }

        // Keeps the indexes of bufferConstants equal to the module's constant indexes.
        bufferConstants.add (buffer);

        // A constant without a name or value is not shown to scripts, but its slot in
        // bufferConstants is already taken, so later indexes do not shift.
        if (id.isNotEmpty() && ! value.isVoid())
            addConstant (id, value);
    }
}

//==============================================================================
int DspInstance::getNumParameters() const
{
    const ModuleLock sl (*this);
    // A failed try on the audio thread gives 0, the same answer as an unloaded module.
    return sl.isLocked() && module != nullptr ? module->getNumParameters() : 0;
}

float DspInstance::getParameter (int index) const
{
    const ModuleLock sl (*this);

    if (! sl.isLocked() || module == nullptr || ! juce::isPositiveAndBelow (index, module->getNumParameters()))
        return 0.0f;

    return module->getParameter (index);
}

void DspInstance::setParameter (int index, const juce::var& value)
{
    if (! isNumber (value))
        return;

    // Converted to float before the finite check, because a double such as 1e39 is finite but
    // becomes infinite as a float. Both checks come before the lock, which keeps the time it is
    // held short.
    const auto v = (float) parser_text::toDouble (value);

    if (! std::isfinite (v))
        return;

    const ModuleLock sl (*this);

    if (sl.isLocked() && module != nullptr && juce::isPositiveAndBelow (index, module->getNumParameters()))
        module->setParameter (index, v);
}

juce::String DspInstance::getStringParameter (int index) const
{
    constexpr size_t maxStringParameterBytes = 1 << 16;
    const ModuleLock sl (*this);

    if (! sl.isLocked() || module == nullptr)
        return {};

    size_t length = 0;
    const auto* text = module->getStringParameter (index, length);
    // The characters belong to the module, so they are copied into a string while the lock is
    // still held.
    return textFromModule (text, length, maxStringParameterBytes);
}

//==============================================================================
void DspInstance::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The rate test is written as a negated range so that NaN, for which both comparisons are
    // false, is refused too.
    if (! (sampleRate > 0.0 && sampleRate <= maxSampleRate) || samplesPerBlock <= 0 || samplesPerBlock > maxBlockSize)
        return;

    if (isOnAudioThread())
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "prepareToPlay: DSP modules are not prepared on the audio thread");
        return;
    }

    const juce::SpinLock::ScopedLockType sl (moduleLock);

    if (module == nullptr)
        return;

    module->prepareToPlay (sampleRate, samplesPerBlock);

    // numPreparedChannels starts at 0, so the first prepare always allocates. A later one with the
    // same block size keeps the block and its pointers.
    if (samplesPerBlock != preparedBlockSize || numPreparedChannels != maxChannels)
    {
        // For 510 samples b is 512 and the block has 4160 bytes: channel 0 starts at byte 32,
        // channel 1 at byte 2080, and its data ends at 4128. The three pointers take 24 bytes on a
        // 64-bit build, so they fit before channel 0.
        const auto b = (size_t) ((samplesPerBlock + 3) & ~3);
        channelBlockBytes = b * 8 + 64;
        channelBlock.allocate (channelBlockBytes, true);

        auto* start = channelBlock.get();
        channelPointers = reinterpret_cast<float**> (start);
        channelPointers[0] = reinterpret_cast<float*> (start + 32);
        channelPointers[1] = channelPointers[0] + b;
        channelPointers[2] = nullptr;

        preparedBlockSize = samplesPerBlock;
        numPreparedChannels = maxChannels;
    }

    // Must follow the module's own prepare, which may have moved or resized its tables.
    referTablesToModule();
    // Set last, because processBlock reads the flag without the lock and must not see it before
    // the pointers exist.
    prepared.store (true);
}

void DspInstance::referTablesToModule()
{
    // Table i belongs to constant i, so a module has to number its data tables like its buffer
    // constants. Constants of other forms have a null entry and are skipped.
    const auto numTables = juce::jmin (module->getNumDataTables(), bufferConstants.size());

    for (int i = 0; i < numTables; ++i)
    {
        if (auto* b = bufferConstants.getObjectPointer (i))
        {
            float* data = nullptr;
            int size = 0;
            module->getDataTable (i, data, size);
            b->referToData (data, data != nullptr ? juce::jmax (0, size) : 0);
        }
    }
}

void DspInstance::unload()
{
    if (factory == nullptr)
        return;

    // Always waits for the lock: the module must not go while a block runs.
    const juce::SpinLock::ScopedLockType sl (moduleLock);

    // Scripts may keep these buffers longer than the module lives, so they are emptied before its
    // memory is freed.
    for (auto* b : bufferConstants)
        if (b != nullptr)
            b->referToData (nullptr, 0);

    // The factory reference is dropped only after this call, since the code that frees the module
    // may sit in the library the factory keeps open.
    factory->destroyDspBaseObject (module);
    module = nullptr;
    prepared.store (false);
    factory = nullptr; // the factory (and a loaded library with it) may go here
}

//==============================================================================
bool DspInstance::processBlock (const juce::var& data)
{
    float* channels[maxChannels] = {};
    int numChannels = 0;
    int numSamples = 0;

    if (auto* b = VariantBuffer::fromVar (data))
    {
        channels[numChannels++] = b->getWritePointer();
        numSamples = b->size;
    }
    else if (auto* list = data.getArray())
    {
        // Checked before the loop, which writes into an array of maxChannels entries without a
        // further check.
        if (list->size() > maxChannels)
        {
            raiseMethodError (tooManyBuffersText);
            return false;
        }

        for (const auto& element : *list)
        {
            auto* channel = VariantBuffer::fromVar (element);

            if (channel == nullptr)
            {
                raiseMethodError (notABufferText);
                return false;
            }

            // The first buffer sets the size that the others must match.
            if (numChannels > 0 && channel->size != numSamples)
            {
                raiseMethodError (sizeMismatchText);
                return false;
            }

            numSamples = channel->size;
            channels[numChannels++] = channel->getWritePointer();
        }
    }
    else
    {
        raiseMethodError (notBuffersText);
        return false;
    }

    // An early check that lets a script see the error text. processChannels repeats it under the
    // lock, because an unload may come in between.
    if (! isPrepared())
    {
        raiseMethodError (notPreparedText);
        return false;
    }

    return processChannels (channels, numChannels, numSamples);
}

bool DspInstance::processChannels (float* const* channels, int numChannels, int numSamples) noexcept
{
    const ModuleLock sl (*this);

    if (! sl.isLocked() || module == nullptr || ! isPrepared())
        return false;

    numChannels = juce::jlimit (0, numPreparedChannels, numChannels);

    // No channels (an empty array, for example) or no samples counts as success, and the module is
    // not called.
    if (numChannels == 0 || numSamples <= 0)
        return true;

    float* scratch[maxChannels] = { channelPointers[0], channelPointers[1] };

    // With a prepared size of 512, 1200 samples are processed as 512, 512 and 176.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto n = juce::jmin (preparedBlockSize, numSamples - start);

        // The pointers go straight into the caller's buffers, so the module works in place and
        // nothing is copied.
        for (int c = 0; c < numChannels; ++c)
            channelPointers[c] = channels[c] + start;

        module->processBlock (channelPointers, numChannels, n);
    }

    // The array points at the channel block again between calls.
    channelPointers[0] = scratch[0];
    channelPointers[1] = scratch[1];
    return true;
}

} // namespace quor
