/*
 * Gives scripts three kinds of reference to a processor module: one for tables, one for slider
 * packs and one for an audio file. Each looks its module up again on use, because the module can
 * disappear while the script object lives on. Direct edits pass through one lookup helper per
 * class, findTable or getBuffer, which returns null when there is nothing to work on, and the
 * callers then do nothing or return a fallback. The getters for data objects skip these helpers:
 * they check the module's type and wrap the module and index in a new script object.
 */
#include "scripting/api_objects/ScriptingDataProcessors.h"

#include "core/processors/Processor.h"
#include "core/processors/ProcessorWithExternalData.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ScriptComplexData.h"

namespace quor::ScriptingObjects
{

namespace
{
// Gives the base class its constant count: a module with 4 attributes yields 5, and a null module
// yields 1.
int countAttributes (Processor* p)
{
    return p != nullptr ? p->getNumAttributes() + 1 : 1;
}

// Each attribute's name becomes a constant holding its index, so the third attribute gets the
// value 2. A null module adds none.
void addAttributeConstants (ApiClass& object, Processor* p)
{
    if (p == nullptr)
        return;

    for (int i = 0; i < p->getNumAttributes(); ++i)
        object.addConstant (p->getAttributeId (i).toString(), i);
}
} // namespace

// A null module is accepted: the object is still built with its full set of methods, and the
// failure shows up when one of them is called.
ScriptingTableProcessor::ScriptingTableProcessor (ProcessorWithScriptingContent* owner, Processor* tableModule)
    : ConstScriptingObject (owner, countAttributes (tableModule)),
      module (tableModule)
{
    setInstanceName (tableModule != nullptr ? tableModule->getId() : juce::String ("Invalid Processor"));
    addAttributeConstants (*this, tableModule);

    using S = ScriptingTableProcessor;
    api_wrapper::add<&S::addTablePoint> (*this, "addTablePoint");
    api_wrapper::add<&S::reset> (*this, "reset");
    api_wrapper::add<&S::setTablePoint> (*this, "setTablePoint");
    api_wrapper::add<&S::exportAsBase64> (*this, "exportAsBase64");
    api_wrapper::add<&S::restoreFromBase64> (*this, "restoreFromBase64");
    api_wrapper::add<&S::getTable> (*this, "getTable");
}

ScriptingTableProcessor::~ScriptingTableProcessor() = default;

// Asks the module each time, so it turns to "Invalid" once the module is gone, while the instance
// name set in the constructor is not updated here.
juce::String ScriptingTableProcessor::getDebugName() const
{
    auto* p = module.get();
    return p != nullptr ? p->getId() : juce::String ("Invalid");
}

// A missing module, a module that holds no external data, a bad index and a null table all end in
// the same script error. With 2 tables, indices 0 and 1 pass while -1 and 2 fail. Callers need
// only test the pointer, as the error has already been raised.
Table* ScriptingTableProcessor::findTable (int tableIndex)
{
    auto* holder = dynamic_cast<sigex::ExternalDataHolder*> (module.get());
    // The index is compared with the table count first, so getTable is not asked for a slot
    // outside it.
    auto* table = holder != nullptr && juce::isPositiveAndBelow (tableIndex, holder->getNumDataObjects ((int) sigex::ExternalData::DataType::Table))
                      ? holder->getTable (tableIndex)
                      : nullptr;

    if (table == nullptr)
        raiseScriptError ("No table");

    return table;
}

void ScriptingTableProcessor::addTablePoint (int tableIndex, float x, float y)
{
    // New points start with a curve of 0.5; a script that wants another value sets it afterwards
    // through setTablePoint.
    if (auto* t = findTable (tableIndex))
        t->addTablePoint (x, y, 0.5f);
}

void ScriptingTableProcessor::reset (int tableIndex)
{
    if (auto* t = findTable (tableIndex))
        t->reset();
}

void ScriptingTableProcessor::setTablePoint (int tableIndex, int pointIndex, float x, float y, float curve)
{
    if (auto* t = findTable (tableIndex))
        t->setTablePoint (pointIndex, x, y, curve);
}

juce::String ScriptingTableProcessor::exportAsBase64 (int tableIndex)
{
    // An empty result here comes together with the error raised by findTable.
    auto* t = findTable (tableIndex);
    return t != nullptr ? t->exportData() : juce::String();
}

void ScriptingTableProcessor::restoreFromBase64 (int tableIndex, juce::String state)
{
    // The nested tests keep the two failures apart: without a table only "No table" is raised, and
    // the refusal message appears only when a table was found but did not accept the text.
    if (auto* t = findTable (tableIndex))
        if (! t->fromBase64String (state))
            raiseScriptError ("restoreFromBase64: the table text was refused");
}

juce::var ScriptingTableProcessor::getTable (int tableIndex)
{
    // The cast also gives null for a null pointer, so this one test covers both a deleted module
    // and one of the wrong type.
    if (dynamic_cast<ProcessorWithExternalData*> (module.get()) == nullptr)
    {
        raiseScriptError ("Not a valid object");
        return {};
    }

    // The index is passed on as given, not compared with the table count here. The var holds a
    // counted reference, so the new object lives as long as something still refers to it.
    return juce::var (new ScriptTableData (getOwnerProcessor(), tableIndex, module.get()));
}

//==============================================================================
ScriptingSliderPackProcessor::ScriptingSliderPackProcessor (ProcessorWithScriptingContent* owner, Processor* sliderPackModule)
    : ConstScriptingObject (owner, countAttributes (sliderPackModule)),
      module (sliderPackModule)
{
    // Set up like the table reference: a null module gets the placeholder name and no attribute
    // constants.
    setInstanceName (sliderPackModule != nullptr ? sliderPackModule->getId() : juce::String ("Invalid Processor"));
    addAttributeConstants (*this, sliderPackModule);
    api_wrapper::add<&ScriptingSliderPackProcessor::getSliderPack> (*this, "getSliderPack");
}

ScriptingSliderPackProcessor::~ScriptingSliderPackProcessor() = default;

juce::String ScriptingSliderPackProcessor::getDebugName() const
{
    auto* p = module.get();
    return p != nullptr ? p->getId() : juce::String ("Invalid");
}

// Follows the same path as getTable: only the module's type is tested here, and the index goes
// unchanged into the new object.
juce::var ScriptingSliderPackProcessor::getSliderPack (int sliderPackIndex)
{
    if (dynamic_cast<ProcessorWithExternalData*> (module.get()) == nullptr)
    {
        raiseScriptError ("Not a valid object");
        return {};
    }

    return juce::var (new ScriptSliderPackData (getOwnerProcessor(), sliderPackIndex, module.get()));
}

//==============================================================================
ScriptingAudioSampleProcessor::ScriptingAudioSampleProcessor (ProcessorWithScriptingContent* owner, Processor* sampleModule)
    : ScriptModuleReferenceBase (owner, sampleModule, "Invalid Processor")
{
    using S = ScriptingAudioSampleProcessor;
    // This class declares its own setAttribute, whereas getAttribute, getAttributeId,
    // getAttributeIndex, getNumAttributes, setBypassed and isBypassed are inherited and only
    // registered here.
    api_wrapper::add<&S::setAttribute> (*this, "setAttribute");
    api_wrapper::add<&S::getAttribute> (*this, "getAttribute");
    api_wrapper::add<&S::getAttributeId> (*this, "getAttributeId");
    api_wrapper::add<&S::getAttributeIndex> (*this, "getAttributeIndex");
    api_wrapper::add<&S::getNumAttributes> (*this, "getNumAttributes");
    api_wrapper::add<&S::setBypassed> (*this, "setBypassed");
    api_wrapper::add<&S::isBypassed> (*this, "isBypassed");
    api_wrapper::add<&S::getSampleLength> (*this, "getSampleLength");
    api_wrapper::add<&S::setSampleRange> (*this, "setSampleRange");
    api_wrapper::add<&S::setFile> (*this, "setFile");
    api_wrapper::add<&S::getAudioFile> (*this, "getAudioFile");
    api_wrapper::add<&S::getFilename> (*this, "getFilename");
    api_wrapper::add<&S::getSampleStart> (*this, "getSampleStart");
}

ScriptingAudioSampleProcessor::~ScriptingAudioSampleProcessor() = default;

// Common entry for the length, range and file methods, which therefore all work on slot 0. The
// validity test must come before the cast and the count, and a module with no audio file gives
// null.
MultiChannelAudioBuffer* ScriptingAudioSampleProcessor::getBuffer() const
{
    if (! checkValid())
        return nullptr;

    auto* holder = dynamic_cast<ProcessorWithExternalData*> (module.get());

    if (holder == nullptr || holder->getNumDataObjects ((int) sigex::ExternalData::DataType::AudioFile) < 1)
        return nullptr;

    return holder->getAudioFile (0);
}

// allQueues is what makes this differ from the inherited behaviour described in the header, so
// keep it when changing the call.
void ScriptingAudioSampleProcessor::setAttribute (int parameterIndex, float newValue)
{
    if (checkValid())
        module->setAttribute (parameterIndex, newValue, dispatch::DispatchType::allQueues);
}

// Measures the current playback range, not the whole file: a range from 100 to 400 gives 300.
int ScriptingAudioSampleProcessor::getSampleLength() const
{
    auto* b = getBuffer();
    return b != nullptr ? b->getCurrentRange().getLength() : 0;
}

void ScriptingAudioSampleProcessor::setSampleRange (int startSample, int endSample)
{
    // An end before the start collapses to an empty range at the start: 500 and 200 become 500 to
    // 500, after which getSampleLength would see a length of 0 if the buffer keeps that range.
    if (auto* b = getBuffer())
        b->setRange ({ startSample, juce::jmax (startSample, endSample) });
}

// Counterpart of getFilename: the text goes in through fromBase64String and is read back through
// toBase64String.
void ScriptingAudioSampleProcessor::setFile (juce::String fileName)
{
    if (auto* b = getBuffer())
        b->fromBase64String (fileName);
}

// Unlike the methods built on getBuffer, this one takes a slot index, which is handed on without a
// range check here.
juce::var ScriptingAudioSampleProcessor::getAudioFile (int slotIndex)
{
    if (! checkValid() || dynamic_cast<ProcessorWithExternalData*> (module.get()) == nullptr)
    {
        raiseScriptError ("Not a valid object");
        return {};
    }

    return juce::var (new ScriptAudioFile (getOwnerProcessor(), slotIndex, module.get()));
}

juce::String ScriptingAudioSampleProcessor::getFilename() const
{
    auto* b = getBuffer();
    return b != nullptr ? b->toBase64String() : juce::String();
}

// A result of 0 is ambiguous: the range may really start at 0, or there may be no buffer.
int ScriptingAudioSampleProcessor::getSampleStart() const
{
    auto* b = getBuffer();
    return b != nullptr ? b->getCurrentRange().getStart() : 0;
}

} // namespace quor::ScriptingObjects
