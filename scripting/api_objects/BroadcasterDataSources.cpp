// The broadcaster's data sources: complex data, routing matrices, sample maps and EQ events.
#include "scripting/api_objects/BroadcasterItems.h"

#include "core/processors/ModulatorSynth.h"
#include "core/processors/RoutableProcessor.h"
#include "nodeflow/data/ExternalData.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ScriptRoutingMatrix.h"
#include "scripting/api_objects/ScriptingApiSampler.h"
#include "scripting/api_objects/ScriptingSamplerSound.h"
#include "scripting/content/ComponentLookup.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
/** The modules a value names (one id or an array), at most maxListSize; each miss and each
    module that fails the check is reported through the given text and left out. */
template <class ModuleCheck>
juce::Array<Processor*> findModules (ScriptBroadcaster& b, const juce::var& ids, ModuleCheck&& accepts)
{
    juce::Array<Processor*> modules;
    int numGiven = 0;

    callForEachInVar (ids, [&] (const juce::var& idValue)
    {
        if (++numGiven > ScriptBroadcaster::maxListSize)
        {
            b.reportScriptError ("at most " + juce::String (ScriptBroadcaster::maxListSize) + " modules can be watched at once; the rest is left out");
            return false;
        }

        const auto id = idValue.toString();
        auto* module = idValue.isObject() || idValue.isArray() ? nullptr : b.findModule (id);

        if (module == nullptr)
            b.reportScriptError ("Can't find module with ID " + id);
        else if (accepts (*module, id))
            modules.add (module);

        return true;
    });

    return modules;
}

/** A data index from a script value: finite numbers only, as an int. */
bool readIndex (const juce::var& v, int& index)
{
    if (v.isInt() || v.isInt64())
    {
        index = api_wrapper::toIntSaturating (v);
        return true;
    }

    if (v.isDouble() && std::isfinite (parser_text::toDouble (v)) && std::abs (parser_text::toDouble (v)) < 1.0e9)
    {
        index = (int) parser_text::toDouble (v);
        return true;
    }

    return false;
}
} // namespace

//==============================================================================
int ScriptBroadcaster::ComplexDataListener::getDataTypeCode (const juce::String& typeName)
{
    if (typeName.isEmpty())
        return -1;

    const auto code = sigex::ExternalData::getDataTypeFromId (juce::Identifier (typeName));
    return code < sigex::ExternalData::numDataTypes ? code : -1;
}

ScriptBroadcaster::ComplexDataListener::Item::Item (ScriptBroadcaster& owner, ComplexDataUIBase& d, const juce::String& id,
                                                     int i, bool isDisplay)
    : isDisplaySource (isDisplay), broadcaster (&owner), data (&d), moduleId (id), index (i)
{
    data->getUpdater().addEventListener (this);
}

ScriptBroadcaster::ComplexDataListener::Item::~Item()
{
    data->getUpdater().removeEventListener (this);
}

juce::Array<juce::var> ScriptBroadcaster::ComplexDataListener::Item::getCurrentMessage() const
{
    const juce::var value = isDisplaySource ? juce::var ((double) data->getUpdater().getLastDisplayValue())
                                            : juce::var (data->toBase64String());
    return { moduleId, index, value };
}

void ScriptBroadcaster::ComplexDataListener::Item::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var newValue)
{
    const bool isDisplayEvent = type == ComplexDataUIUpdaterBase::EventType::DisplayIndex;

    if (isDisplayEvent != isDisplaySource)
        return;

    auto* b = broadcaster.get();

    if (b == nullptr)
        return;

    const juce::var value = isDisplaySource ? newValue : juce::var (data->toBase64String());
    b->sendAsyncMessage (juce::var (juce::Array<juce::var> { moduleId, index, value }));
}

juce::Array<juce::var> ScriptBroadcaster::ComplexDataListener::getInitialArgs (int callIndex) const
{
    if (auto* item = items[callIndex])
        return item->getCurrentMessage();

    return {};
}

juce::Result ScriptBroadcaster::ComplexDataListener::callItem (TargetBase* target)
{
    for (auto* item : items)
        if (const auto r = target->callSync (item->getCurrentMessage()); r.failed())
            return r;

    return juce::Result::ok();
}

juce::Array<juce::var> ScriptBroadcaster::ComplexDataListener::createChildArray() const
{
    juce::Array<juce::var> children;

    for (auto* item : items)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("processorId", item->moduleId);
        o->setProperty ("type", itemId.toString());
        o->setProperty ("index", item->index);
        children.add (juce::var (o));
    }

    return children;
}

//==============================================================================
const juce::StringArray& ScriptBroadcaster::SamplemapListener::getSamplePropertyNames()
{
    static const juce::StringArray names = [] {
        juce::StringArray list;

        for (const auto& id : ScriptingApi::Sampler::getSamplePropertyIds())
            list.add (id.toString());

        return list;
    }();

    return names;
}

ScriptBroadcaster::SamplemapListener::EventKind ScriptBroadcaster::SamplemapListener::parseEventType (const juce::var& eventType,
                                                                                                      juce::String& propertyName)
{
    propertyName = {};

    if (eventType.isString())
    {
        const auto text = eventType.toString();

        if (text == "SampleMapChanged")
            return sampleMapChanged;

        if (text == "SamplesAddedOrRemoved")
            return samplesAddedOrRemoved;

        return noEvent;
    }

    if (eventType.isInt() || eventType.isInt64())
    {
        const auto index = api_wrapper::toInt64Saturating (eventType);

        if (juce::isPositiveAndBelow (index, (juce::int64) getSamplePropertyNames().size()))
        {
            propertyName = getSamplePropertyNames()[(int) index];
            return sampleChanged;
        }
    }

    return noEvent;
}

//==============================================================================
ScriptBroadcaster::SamplemapListener::Item::Item (ScriptBroadcaster& owner, SamplemapListener& source, Processor& samplerModule)
    : broadcaster (&owner),
      module (&samplerModule),
      sampler (dynamic_cast<ScriptableSampler*> (&samplerModule)),
      samplerId (samplerModule.getId()),
      watchMap (source.isWatched (sampleMapChanged)),
      watchAmount (source.isWatched (samplesAddedOrRemoved)),
      watchedProperties (source.watchedProperties),
      watchedIndexes (source.watchedIndexes)
{
    sampler->addSampleMapListener (this);
}

ScriptBroadcaster::SamplemapListener::Item::~Item()
{
    if (auto* s = sampler.get())
        s->removeSampleMapListener (this);
}

juce::Array<juce::var> ScriptBroadcaster::SamplemapListener::Item::getMapMessage() const
{
    auto* s = sampler.get();
    const auto reference = s != nullptr ? s->getCurrentSampleMapReference().getReferenceString() : juce::String();
    return { "SampleMapChanged", samplerId, reference };
}

juce::Array<juce::var> ScriptBroadcaster::SamplemapListener::Item::getAmountMessage() const
{
    // The published count: the loading thread changes the sounds while this runs on the
    // message or the scripting thread, and a load in progress shows the count before it.
    auto* s = sampler.get();
    return { "SamplesAddedOrRemoved", samplerId, s != nullptr ? s->getPublishedSoundCount() : 0 };
}

void ScriptBroadcaster::SamplemapListener::Item::sampleMapWasChanged (const PoolReference& newMap)
{
    if (auto* b = broadcaster.get(); b != nullptr && watchMap)
        b->sendAsyncMessage (juce::var (juce::Array<juce::var> { "SampleMapChanged", samplerId, newMap.getReferenceString() }));
}

void ScriptBroadcaster::SamplemapListener::Item::sampleAmountChanged()
{
    if (auto* b = broadcaster.get(); b != nullptr && watchAmount)
        b->sendAsyncMessage (juce::var (getAmountMessage()));
}

void ScriptBroadcaster::SamplemapListener::Item::samplePropertyWasChanged (ModulatorSynthSound* sound, const juce::Identifier& id,
                                                                           const juce::var& newValue)
{
    auto* b = broadcaster.get();
    const auto position = id.isNull() ? -1 : watchedProperties.indexOf (id.toString());

    if (b == nullptr || (! id.isNull() && position < 0))
        return;

    auto* data = new juce::DynamicObject();
    data->setProperty ("sound", juce::var (new ScriptingSamplerSound (b->getOwnerProcessor(), module.get(), sound)));
    data->setProperty ("id", position >= 0 ? juce::var (watchedIndexes[position]) : juce::var::undefined());
    data->setProperty ("value", newValue);
    b->sendAsyncMessage (juce::var (juce::Array<juce::var> { "SampleChanged", samplerId, juce::var (data) }));
}

int ScriptBroadcaster::SamplemapListener::getNumInitialCalls() const
{
    return items.size() * ((isWatched (samplesAddedOrRemoved) ? 1 : 0) + (isWatched (sampleMapChanged) ? 1 : 0));
}

juce::Array<juce::var> ScriptBroadcaster::SamplemapListener::getInitialArgs (int callIndex) const
{
    // Per sampler: the sample count first, then the map.
    juce::Array<juce::Array<juce::var>> calls;

    for (auto* item : items)
    {
        if (isWatched (samplesAddedOrRemoved))
            calls.add (item->getAmountMessage());

        if (isWatched (sampleMapChanged))
            calls.add (item->getMapMessage());
    }

    return juce::isPositiveAndBelow (callIndex, calls.size()) ? calls.getReference (callIndex) : juce::Array<juce::var>();
}

juce::Result ScriptBroadcaster::SamplemapListener::callItem (TargetBase* target)
{
    // Per sampler: the map first, then the sample count.
    for (auto* item : items)
    {
        if (isWatched (sampleMapChanged))
            if (const auto r = target->callSync (item->getMapMessage()); r.failed())
                return r;

        if (isWatched (samplesAddedOrRemoved))
            if (const auto r = target->callSync (item->getAmountMessage()); r.failed())
                return r;
    }

    return juce::Result::ok();
}

juce::Array<juce::var> ScriptBroadcaster::SamplemapListener::createChildArray() const
{
    juce::Array<juce::var> children;

    for (auto* item : items)
    {
        juce::Array<juce::var> events;

        for (auto kind : watchedEvents)
            if (kind != sampleChanged)
                events.add (kind == sampleMapChanged ? "SampleMapChanged" : "SamplesAddedOrRemoved");

        for (auto& p : watchedProperties)
            events.add (p);

        auto* o = new juce::DynamicObject();
        o->setProperty ("processorId", item->samplerId);
        o->setProperty ("events", events);
        children.add (juce::var (o));
    }

    return children;
}

//==============================================================================
ScriptBroadcaster::RoutingMatrixListener::MatrixListener::MatrixListener (ScriptBroadcaster& owner, Processor& m)
    : broadcaster (&owner),
      matrixObject (new ScriptRoutingMatrix (owner.getOwnerProcessor(), &m)),
      module (&m)
{
    if (auto* routable = dynamic_cast<RoutableProcessor*> (&m))
        routable->getMatrix().addChangeListener (this);
}

ScriptBroadcaster::RoutingMatrixListener::MatrixListener::~MatrixListener()
{
    if (auto* routable = dynamic_cast<RoutableProcessor*> (module.get()))
        routable->getMatrix().removeChangeListener (this);
}

juce::Array<juce::var> ScriptBroadcaster::RoutingMatrixListener::MatrixListener::getMessage() const
{
    auto* m = module.get();
    return { m != nullptr ? juce::var (m->getId()) : juce::var(), matrixObject };
}

void ScriptBroadcaster::RoutingMatrixListener::MatrixListener::changeListenerCallback (SafeChangeBroadcaster*)
{
    if (auto* b = broadcaster.get(); b != nullptr && module.get() != nullptr)
        b->sendAsyncMessage (juce::var (getMessage()));
}

juce::Array<juce::var> ScriptBroadcaster::RoutingMatrixListener::getInitialArgs (int callIndex) const
{
    if (auto* m = matrices[callIndex])
        return m->getMessage();

    return {};
}

juce::Result ScriptBroadcaster::RoutingMatrixListener::callItem (TargetBase* target)
{
    for (auto* m : matrices)
        if (const auto r = target->callSync (m->getMessage()); r.failed())
            return r;

    return juce::Result::ok();
}

juce::Array<juce::var> ScriptBroadcaster::RoutingMatrixListener::createChildArray() const
{
    juce::Array<juce::var> children;

    for (auto* m : matrices)
        children.add (m->matrixObject);

    return children;
}

//==============================================================================
const juce::StringArray& ScriptBroadcaster::EqListener::getEventTypeNames()
{
    static const juce::StringArray names { "BandAdded", "BandRemoved", "BandSelected", "FFTEnabled" };
    return names;
}

ScriptBroadcaster::EqListener::InternalListener::InternalListener (ScriptBroadcaster& owner, EqEventSource& source, const juce::StringArray& events)
    : eq (&source), broadcaster (&owner), watchedEvents (events)
{
    // The equaliser has no state to replay: the callback waits for the next change.
    source.getEqEventBroadcaster().addListener (*this, [] (InternalListener& l, const juce::String& name, const juce::var& value)
    {
        l.onEqEvent (name, value);
    }, false);
}

ScriptBroadcaster::EqListener::InternalListener::~InternalListener()
{
    if (auto* source = eq.get())
        source->getEqEventBroadcaster().removeListener (*this);
}

void ScriptBroadcaster::EqListener::InternalListener::onEqEvent (const juce::String& eventName, const juce::var& value)
{
    auto* b = broadcaster.get();

    if (b == nullptr || ! watchedEvents.contains (eventName))
        return;

    message = { eventName, value };

    try
    {
        b->sendAsyncMessage (juce::var (message));
    }
    catch (...)
    {
        // An error of the broadcaster's checks stays with it: the equaliser's change goes on.
    }
}

//==============================================================================
// Attaching the data sources

void ScriptBroadcaster::attachToComplexData (juce::var dataTypeAndEvent, juce::var moduleIds, juce::var dataIndexes, juce::var metadataValue)
{
    const auto text = dataTypeAndEvent.toString();
    const auto typeName = text.upToFirstOccurrenceOf (".", false, false);
    const auto eventName = text.fromFirstOccurrenceOf (".", false, false);

    if (typeName.isEmpty() || eventName.isEmpty())
        reportScriptError ("dataTypeAndEvent must be formatted like `AudioFile.Content`");

    const auto typeCode = ComplexDataListener::getDataTypeCode (typeName);
    const bool isDisplay = eventName == "Display";

    if (typeCode < 0)
        reportScriptError ("unknown data type: " + typeName + " (Table, SliderPack, AudioFile, Filter or DisplayBuffer); nothing is watched");

    if (getNumArguments() != 3)
        reportScriptError ("If you want to attach a broadcaster to complex data events, it needs three parameters (processorId, index, value)");

    const auto modules = findModules (*this, moduleIds, [this] (Processor& m, const juce::String& id)
    {
        if (dynamic_cast<sigex::ExternalDataHolder*> (&m) != nullptr)
            return true;

        reportScriptError (id + " is not a complex data module");
        return false;
    });

    juce::Array<int> indexes;

    callForEachInVar (dataIndexes, [&] (const juce::var& v)
    {
        if (indexes.size() >= maxListSize)
            return false;

        int index = 0;

        if (readIndex (v, index))
            indexes.add (index);
        else
            reportScriptError ("illegal index: " + v.toString());

        return true;
    });

    auto* source = new ComplexDataListener (text.isEmpty() ? juce::String ("_") : text, Metadata (metadataValue, false));

    for (auto* m : modules)
    {
        auto* holder = dynamic_cast<sigex::ExternalDataHolder*> (m);

        for (auto index : indexes)
        {
            auto* data = typeCode >= 0 ? holder->getComplexDataOfType (typeCode, index) : nullptr;

            // An index the module does not have is reported and makes no item.
            if (typeCode >= 0 && (index < 0 || index >= holder->getNumDataObjects (typeCode) || data == nullptr))
                reportScriptError ("illegal index: " + juce::String (index));
            else if (data != nullptr)
                source->items.add (new ComplexDataListener::Item (*this, *data, m->getId(), index, isDisplay));
        }
    }

    addSource (source);
    initialiseItem (source);
    enableQueue = modules.size() > 1 || indexes.size() > 1;
}

void ScriptBroadcaster::attachToRoutingMatrix (juce::var moduleIds, juce::var metadataValue)
{
    if (getNumArguments() != 2)
        reportScriptError ("If you want to attach a broadcaster to a routing matrix, it needs two parameters (processorId, matrix)");

    // A module without a routing matrix is reported and left out: it would never send.
    const auto modules = findModules (*this, moduleIds, [this] (Processor& m, const juce::String&)
    {
        if (dynamic_cast<RoutableProcessor*> (&m) != nullptr)
            return true;

        reportScriptError ("the modules must have a routing matrix");
        return false;
    });

    auto* source = new RoutingMatrixListener (Metadata (metadataValue, false));

    for (auto* m : modules)
        source->matrices.add (new RoutingMatrixListener::MatrixListener (*this, *m));

    addSource (source);
    initialiseItem (source);
    enableQueue = true;
}

void ScriptBroadcaster::attachToSampleMap (juce::var samplerIds, juce::var eventTypes, juce::var metadataValue)
{
    if (getNumArguments() != 3)
        reportScriptError ("If you want to attach a broadcaster to a samplemap, it needs three parameters (samplerId, eventType, data)");

    const auto samplers = findModules (*this, samplerIds, [this] (Processor& module, const juce::String&)
    {
        if (dynamic_cast<ScriptableSampler*> (&module) != nullptr)
            return true;

        reportScriptError ("the modules must be samplers");
        return false;
    });

    auto* source = new SamplemapListener (Metadata (metadataValue, false));
    bool anyUnknown = false;

    callForEachInVar (eventTypes, [&] (const juce::var& e)
    {
        juce::String property;
        const auto kind = SamplemapListener::parseEventType (e, property);

        if (kind == SamplemapListener::noEvent || source->watchedEvents.size() >= maxListSize)
        {
            anyUnknown = true;
            return false;
        }

        source->watchedEvents.add (kind);

        if (kind == SamplemapListener::sampleChanged)
        {
            source->watchedProperties.add (property);
            source->watchedIndexes.add ((int) e);
        }

        return true;
    });

    if (anyUnknown)
    {
        source->watchedEvents.clear();
        source->watchedProperties.clear();
        source->watchedIndexes.clear();
        reportScriptError ("unknown eventTypes: " + juce::JSON::toString (eventTypes, true, 15));
    }

    for (auto* module : samplers)
        source->items.add (new SamplemapListener::Item (*this, *source, *module));

    addSource (source);
    initialiseItem (source);

    const auto& watched = source->watchedEvents;
    enableQueue = samplers.size() > 1 || watched.size() > 1 || (watched.size() == 1 && watched[0] == SamplemapListener::sampleChanged);
}

void ScriptBroadcaster::attachToEqEvents (juce::var eqIds, juce::var eventTypes, juce::var metadataValue)
{
    if (getNumArguments() != 2)
        reportScriptError ("If you want to attach a broadcaster to an EQ, it needs two parameters (eventType, value)");

    const auto equalisers = findModules (*this, eqIds, [this] (Processor& m, const juce::String& id)
    {
        if (dynamic_cast<EqEventSource*> (&m) != nullptr)
            return true;

        reportScriptError (id + " is not an EQ");
        return false;
    });

    auto* source = new EqListener (Metadata (metadataValue, false));
    const auto& known = EqListener::getEventTypeNames();

    if (eventTypes.isString() && eventTypes.toString().isNotEmpty())
        source->watchedEvents.add (eventTypes.toString());
    else if (auto* list = eventTypes.getArray())
        for (int i = 0; i < juce::jmin (list->size(), maxListSize); ++i)
            source->watchedEvents.add (list->getReference (i).toString());

    for (const auto& name : source->watchedEvents)
        if (! known.contains (name))
            reportScriptError (name + " is not a valid EQ event type. Supported Types: " + known.joinIntoString (", "));

    if (source->watchedEvents.isEmpty())
        source->watchedEvents = known;

    for (auto* m : equalisers)
        source->listeners.push_back (std::make_unique<EqListener::InternalListener> (*this, *dynamic_cast<EqEventSource*> (m), source->watchedEvents));

    addSource (source);
    initialiseItem (source);
}

} // namespace quor::ScriptingObjects
