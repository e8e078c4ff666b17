/*
 * Connects script tables, slider packs and audio waveforms to the widgets that show them. Each
 * constructor builds the widget on the current data, registers as source listener, stores the
 * widget in component and calls initAllProperties last, because applyProperty skips its own cases
 * while no widget is in place. Later changes take two paths: applyProperty carries property
 * changes to the widget, and sourceHasChanged puts new data under it. Widgets and script
 * components are looked up by cast at each use, and a null result mostly ends the step without an
 * error. The destructors unregister the listeners and then clear masterReference.
 */
#include "components/script_display/ComplexDataWrappers.h"

#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/script_display/ScriptCreatedComponentWrappers.h"
#include "tools/complex_data/QuorAudioThumbnail.h"
#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "scripting_base/api/ScriptFunctionCaller.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/content/ScriptAudioWaveform.h"
#include "scripting/content/ScriptSliderPack.h"
#include "scripting/content/ScriptTable.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting_base/support/ComponentSearch.h"
#include "tools/complex_data/AudioDisplayComponent.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/complex_data/MultiChannelAudioBufferDisplay.h"
#include "tools/complex_data/SliderPack.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{
namespace ScriptCreatedComponentWrappers
{

namespace
{
// Gives null when the wrapper has no processor or the processor has no main controller; the table
// editor is then built with a null undo manager.
juce::UndoManager* controlUndoManagerOf (ScriptCreatedComponentWrapper& w)
{
    auto* p = w.getProcessor();
    return p != nullptr && p->getMainController() != nullptr ? p->getMainController()->getControlUndoManager() : nullptr;
}

// Looks at the property text only: a non-empty id counts as connected, even if no module was found
// for it.
bool isConnectedToModule (ScriptComponent& sc)
{
    return sc.getPropertyValueAt (ScriptComponent::processorId).toString().isNotEmpty();
}
} // namespace

//==============================================================================
TableWrapper::TableWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    auto* table = dynamic_cast<ScriptTable*> (getScriptComponent());
    jassert (table != nullptr);

    auto editor = std::make_unique<TableEditor> (controlUndoManagerOf (*this), dynamic_cast<Table*> (table->getBoundData()));
    editor->setName (table->getName().toString());

    // The editor keeps this function, so it holds a weak reference: once the wrapper is gone the
    // popup text is empty instead of a call into a deleted object.
    juce::WeakReference<TableWrapper> safeThis (this);
    editor->setPopupTextFunction ([safeThis] (float x, float y)
    {
        return safeThis != nullptr ? safeThis->getPopupTextFor (x, y) : juce::String();
    });
    // The editor's own popup is turned off because the edit callbacks below open the wrapper's
    // value popup; otherwise two could show at once.
    editor->setShowValuePopup (false);

    table->addSourceListener (this);
    editor->addEditListener (this);
    component = std::move (editor);
    initAllProperties();
}

TableWrapper::~TableWrapper()
{
    if (auto* table = dynamic_cast<ScriptTable*> (getScriptComponent()))
        table->removeSourceListener (this);

    if (auto* e = getEditor())
        e->removeEditListener (this);

    // Clears the weak references to this wrapper, so the popup function given to the editor sees
    // null from here on.
    masterReference.clear();
}

// The table now shows another data object; the editor follows it and the wrapper itself stays.
void TableWrapper::sourceHasChanged (ComplexDataUIBase*, ComplexDataUIBase* newSource)
{
    if (auto* e = getEditor())
        e->setComplexDataUIBase (newSource);
}

void TableWrapper::applyProperty (int propertyIndex, const juce::var& v)
{
    ScriptCreatedComponentWrapper::applyProperty (propertyIndex, v);

    auto* e = getEditor();
    auto* table = dynamic_cast<ScriptTable*> (getScriptComponent());

    if (e == nullptr || table == nullptr)
        return;

    // Both properties decide which data object the table is bound to, so the editor is pointed at
    // the newly bound one. The slot's index is asked from the table because it is not a constant
    // that the switch could list.
    if (propertyIndex == ScriptComponent::processorId || propertyIndex == table->getSlotPropertyIndex())
    {
        e->setComplexDataUIBase (table->getBoundData());
        return;
    }

    switch (propertyIndex)
    {
        case ScriptComponent::tooltip: e->setTooltip (v.toString()); break;
        case ScriptComponent::bgColour: e->setColour (TableEditor::bgColour, colourFromProperty (v)); e->repaint(); break;
        case ScriptComponent::itemColour: e->setColour (TableEditor::fillColour, colourFromProperty (v)); e->repaint(); break;
        case ScriptComponent::itemColour2: e->setColour (TableEditor::lineColour, colourFromProperty (v)); e->repaint(); break;
        // The changed value is only the parameter's id; the snap positions are read from the
        // table.
        case ScriptComponent::parameterId: e->setSnapValues (table->getSnapValues()); break;
        case ScriptTable::customColours: e->setUseFlatDesign ((bool) v); e->repaint(); break;
        default: break;
    }
}

// Asks the script's popup function for the text and falls back to the editor's own text whenever
// that can't be done: no table or processor, no callable function, a busy script lock, no engine
// or a script error. Without an editor the fallback is an empty string.
juce::String TableWrapper::getPopupTextFor (float x, float y)
{
    auto* e = getEditor();
    auto* table = dynamic_cast<ScriptTable*> (getScriptComponent());
    auto* holder = getContentComponent().getScriptProcessor();
    const auto fallback = [&] { return e != nullptr ? e->getPopupText (x, y) : juce::String(); };

    if (table == nullptr || holder == nullptr)
        return fallback();

    const auto f = table->getTablePopupFunction();

    // Tested before the lock is tried, so a table without a popup function doesn't touch the
    // script lock.
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) == nullptr)
        return fallback();

    // The message thread runs script code only while no script runs elsewhere.
    const juce::ScopedTryLock sl (holder->getScriptLock());
    auto* engine = holder->getCurrentScriptEngine();

    // A busy lock is not waited for: during a long script run the popup shows the editor's text,
    // and the drag stays fluid.
    if (! sl.isLocked() || engine == nullptr)
        return fallback();

    // The script function gets x and y as its two arguments and the table as its "this" object.
    const juce::var args[2] = { (double) x, (double) y };
    auto r = juce::Result::ok();
    const auto text = engine->callExternalFunction (f, juce::var::NativeFunctionArgs (juce::var (table), args, 2), &r);

    if (r.failed())
    {
        // A failing popup function is reported as a soft error, and the user still sees a text. As
        // this runs for each drag step, the message can repeat.
        holder->writeSoftError (r.getErrorMessage());
        return fallback();
    }

    return text.toString();
}

juce::Point<int> TableWrapper::getValuePopupPosition (juce::Rectangle<int> widgetBounds) const
{
    // popupPoint is relative to the widget. With the widget at (100, 50) and a drag start at (30,
    // 40), the stored point is (30, 20) and the popup goes to (130, 70).
    return widgetBounds.getTopLeft() + popupPoint;
}

void TableWrapper::pointDragStarted (juce::Point<int> position, float x, float y)
{
    // The popup sits 20 pixels above the dragged point. Point and text are both set before the
    // popup opens, since getValuePopupPosition reads the point.
    popupPoint = position.translated (0, -20);
    popupText = getPopupTextFor (x, y);
    openValuePopup();
}

void TableWrapper::curveChanged (juce::Point<int> position, float curveValue)
{
    popupPoint = position;
    // The curve value is shown as a rounded percentage: 0.256 gives 25.6 and so "26%".
    popupText = juce::String (juce::roundToInt (curveValue * 100.0f)) + "%";
    openValuePopup();
    // Each curve change starts the hider itself instead of leaving that to pointDragEnded.
    startValuePopupHider (200);
}

void TableWrapper::pointDragEnded()
{
    startValuePopupHider (200);
}

void TableWrapper::pointDragged (juce::Point<int> position, float x, float y)
{
    popupText = getPopupTextFor (x, y);
    // Here the popup is opened before the new point is stored, so updateValuePopupPosition has to
    // come last to place it by the new point.
    openValuePopup();
    popupPoint = position.translated (0, -20);
    updateValuePopupPosition();
}

//==============================================================================
SliderPackWrapper::SliderPackWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    auto* sp = dynamic_cast<ScriptSliderPack*> (getScriptComponent());
    jassert (sp != nullptr);

    auto pack = std::make_unique<SliderPack> (sp->getSliderPackData());
    pack->setName (sp->getName().toString());
    sp->addSourceListener (this);
    component = std::move (pack);
    // Needs the pack in component, as applyWidths finds it there and would otherwise return
    // without doing anything.
    applyWidths();
    initAllProperties();
}

SliderPackWrapper::~SliderPackWrapper()
{
    if (auto* sp = dynamic_cast<ScriptSliderPack*> (getScriptComponent()))
        sp->removeSourceListener (this);

    masterReference.clear();
}

SliderPack* SliderPackWrapper::getSliderPack() const
{
    // Null until the constructor has stored the pack, which is why the callers test it.
    return dynamic_cast<SliderPack*> (component.get());
}

void SliderPackWrapper::sourceHasChanged (ComplexDataUIBase*, ComplexDataUIBase* newSource)
{
    if (auto* pack = getSliderPack())
        pack->setComplexDataUIBase (newSource);
}

void SliderPackWrapper::applyProperty (int propertyIndex, const juce::var& v)
{
    ScriptCreatedComponentWrapper::applyProperty (propertyIndex, v);

    auto* pack = getSliderPack();
    auto* sp = dynamic_cast<ScriptSliderPack*> (getScriptComponent());

    if (pack == nullptr || sp == nullptr)
        return;

    if (propertyIndex == ScriptComponent::processorId || propertyIndex == sp->getSlotPropertyIndex())
    {
        // The new data may be of another module, so nothing else is applied to it here; the return
        // skips the switch.
        pack->setComplexDataUIBase (sp->getBoundData());
        return;
    }

    // Can be null. The cases that write to the data test it, while those that only touch the pack
    // work without it.
    auto* data = pack->getData();

    switch (propertyIndex)
    {
        case ScriptComponent::width: applyWidths(); break; // setWidthArray announces itself as a width change
        case ScriptComponent::min:
        case ScriptComponent::max:
        // A range is set as a whole, so a change of one of the three properties reads all three
        // again.
        case ScriptSliderPack::stepSize: applyRange(); break;
        case ScriptComponent::tooltip: pack->setTooltip (v.toString()); break;
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour: applyColours(); break;
        case ScriptSliderPack::flashActive: if (data != nullptr) data->setFlashActive ((bool) v); break;
        case ScriptSliderPack::showValueOverlay: if (data != nullptr) data->setShowValueOverlay ((bool) v); break;
        case ScriptSliderPack::mouseUpCallback: pack->setCallbackOnMouseUp ((bool) v); break;
        case ScriptSliderPack::stepSequencerMode: pack->setToggleMode ((bool) v); break;
        default: break;
    }
}

// The passed value is not used: a value change only lays out the slider widths again.
void SliderPackWrapper::applyValue (const juce::var&)
{
    applyWidths();
}

void SliderPackWrapper::applyWidths()
{
    auto* pack = getSliderPack();
    auto* sp = dynamic_cast<ScriptSliderPack*> (getScriptComponent());

    if (pack == nullptr || sp == nullptr)
        return;

    pack->setSliderWidths (sp->getWidthArray());
    // Runs the pack's layout at once, so the new widths take effect even though the pack's own
    // size is unchanged.
    pack->resized();
}

// Sets the range of the data and of each existing slider from the min, max and step properties.
// The sliders are then refilled from the data, because a narrower range can change the value a
// slider holds.
void SliderPackWrapper::applyRange()
{
    auto* pack = getSliderPack();
    auto* sp = getScriptComponent();

    // A module's data keeps the range the module gave it.
    if (pack == nullptr || sp == nullptr || isConnectedToModule (*sp) || pack->getData() == nullptr)
        return;

    const auto minValue = parser_text::toDouble (sp->getPropertyValueAt (ScriptComponent::min));
    // The maximum never falls below the minimum: min 5 with max 2 gives the range 5 to 5.
    const auto maxValue = juce::jmax (minValue, parser_text::toDouble (sp->getPropertyValueAt (ScriptComponent::max)));
    const auto step = parser_text::toDouble (sp->getPropertyValueAt (ScriptSliderPack::stepSize));
    auto* data = pack->getData();
    data->setRange (minValue, maxValue, step);

    for (int i = 0; i < pack->getNumSliders(); ++i)
    {
        auto* s = pack->getSlider (i);
        const auto value = (float) data->getValue (i);
        s->setRange (minValue, maxValue, step);
        // NaN, infinite and denormal values show as 0. Zero is not "normal" for std::isnormal, so
        // it is tested by itself. Without a notification the refill is not taken for an edit by
        // the user.
        s->setValue (std::isnormal (value) || value == 0.0f ? value : 0.0f, juce::dontSendNotification);
        s->repaint();
    }

    pack->repaint();
}

// Reads all four colours from the properties, so it needs no argument and works for whichever
// colour changed.
void SliderPackWrapper::applyColours()
{
    auto* pack = getSliderPack();
    auto* sp = getScriptComponent();

    if (pack == nullptr || sp == nullptr)
        return;

    pack->setColourAndUpdate (juce::Slider::thumbColourId, colourFromProperty (sp->getPropertyValueAt (ScriptComponent::itemColour)));
    pack->setColourAndUpdate (juce::Slider::textBoxOutlineColourId, colourFromProperty (sp->getPropertyValueAt (ScriptComponent::itemColour2)));
    pack->setColourAndUpdate (juce::Slider::backgroundColourId, colourFromProperty (sp->getPropertyValueAt (ScriptComponent::bgColour)));
    pack->setColourAndUpdate (juce::Slider::trackColourId, colourFromProperty (sp->getPropertyValueAt (ScriptComponent::textColour)));
    pack->repaint();
}


//==============================================================================
namespace
{
AudioWaveformWrapper::SamplerMode::Factory& samplerModeFactory()
{
    // Created at the first use, so a factory can be set during static initialisation without
    // depending on the order of the source files.
    static AudioWaveformWrapper::SamplerMode::Factory f;
    return f;
}
} // namespace

// Affects only waveforms built afterwards, since the constructor is the one place that reads the
// factory. An empty function makes them all use the plain buffer display.
void AudioWaveformWrapper::SamplerMode::setFactory (Factory f)
{
    samplerModeFactory() = std::move (f);
}

AudioWaveformWrapper::AudioWaveformWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    auto* waveform = dynamic_cast<ScriptAudioWaveform*> (getScriptComponent());
    jassert (waveform != nullptr);

    // A sampler module at construction makes the sampler's waveform; the choice stays.
    if (auto& factory = samplerModeFactory(); factory && waveform != nullptr)
    {
        std::unique_ptr<AudioDisplayComponent> widget;
        samplerMode = factory (waveform->getConnectedModule(), waveform->getName().toString(), widget);

        // Mode and widget count only as a pair. If the factory returns just one of them, the mode
        // is reset and the buffer display below is built.
        if (samplerMode != nullptr && widget != nullptr)
            component = std::move (widget);
        else
            samplerMode = nullptr;
    }

    if (samplerMode == nullptr)
    {
        auto display = std::make_unique<MultiChannelAudioBufferDisplay>();
        display->setName (waveform->getName().toString());
        display->setAudioFile (waveform->getAudioBuffer());
        component = std::move (display);
    }

    waveform->addSourceListener (this);
    initAllProperties();
}

AudioWaveformWrapper::~AudioWaveformWrapper()
{
    // The mode goes first, while component still holds the widget that the factory made along with
    // it.
    samplerMode = nullptr;

    if (auto* waveform = dynamic_cast<ScriptAudioWaveform*> (getScriptComponent()))
        waveform->removeSourceListener (this);

    masterReference.clear();
}

MultiChannelAudioBufferDisplay* AudioWaveformWrapper::getDisplay() const
{
    // Null when the factory's widget is of another type, so code that needs the buffer display
    // tests it; getAudioDisplay serves both modes.
    return dynamic_cast<MultiChannelAudioBufferDisplay*> (component.get());
}

AudioDisplayComponent* AudioWaveformWrapper::getAudioDisplay() const
{
    return dynamic_cast<AudioDisplayComponent*> (component.get());
}

void AudioWaveformWrapper::sourceHasChanged (ComplexDataUIBase*, ComplexDataUIBase* newSource)
{
    // A source that is not an audio buffer, or no source, reaches the display as null.
    if (auto* d = getDisplay())
        d->setAudioFile (dynamic_cast<MultiChannelAudioBuffer*> (newSource));
}

// Shows the current source again. Without a sampler mode that is the waveform's audio buffer; with
// one it is the sound chosen by the sample index property.
void AudioWaveformWrapper::refreshComplexDataSource()
{
    auto* waveform = dynamic_cast<ScriptAudioWaveform*> (getScriptComponent());

    if (waveform == nullptr)
        return;

    if (samplerMode == nullptr)
    {
        if (auto* d = getDisplay())
            d->setAudioFile (waveform->getAudioBuffer());

        return;
    }

    const int n = (int) waveform->getPropertyValueAt (ScriptAudioWaveform::sampleIndex);
    samplerMode->setSoundIndex (n);

    // The mode is told every index, but a sound is shown only when it differs from the last one
    // shown, and -1 shows none. Starting from 2, the indexes 3, 3, -1, 3 call showSound once,
    // because -1 leaves lastSoundIndex at 3.
    if (n != -1 && n != lastSoundIndex)
    {
        samplerMode->showSound (n);
        lastSoundIndex = n;
    }
}

void AudioWaveformWrapper::localLookAndFeelChanged()
{
    auto* d = getDisplay();

    // A look-and-feel that draws resizable edges itself (the style-sheet one) takes over the
    // range handles, which otherwise keep their own edge look.
    if (d != nullptr && dynamic_cast<ResizableEdgeLookAndFeelMethods*> (localLookAndFeel.get()) != nullptr)
        callRecursive<juce::ResizableEdgeComponent> (d, [this] (juce::ResizableEdgeComponent* e) {
            e->setLookAndFeel (localLookAndFeel.get());
            return false;
        });

    // Null when the widget is not the buffer display, so a sampler's own widget may keep its look.
    auto* thumb = d != nullptr ? d->getThumbnail() : nullptr;

    if (thumb == nullptr)
        return;

    juce::LookAndFeel* laf = nullptr;

    // The local look-and-feel comes first if it can draw thumbnails. Next is the global one, but
    // only if it is a GlobalQuorLookAndFeel that can draw them too. If neither fits, the thumbnail
    // keeps what it has.
    if (dynamic_cast<QuorAudioThumbnail::LookAndFeelMethods*> (localLookAndFeel.get()) != nullptr)
        laf = localLookAndFeel.get();
    else if (auto* p = getProcessor(); p != nullptr && p->getMainController() != nullptr)
    {
        auto* global = p->getMainController()->getGlobalLookAndFeel();

        if (dynamic_cast<GlobalQuorLookAndFeel*> (global) != nullptr && dynamic_cast<QuorAudioThumbnail::LookAndFeelMethods*> (global) != nullptr)
            laf = global;
    }

    // setLookAndFeel tells the thumbnail of the change (it asks for its render options again).
    if (laf != nullptr && &thumb->getLookAndFeel() != laf)
        thumb->setLookAndFeel (laf);
}

// Goes through getAudioDisplay, so the colours reach a sampler's widget as well as the buffer
// display.
void AudioWaveformWrapper::applyColours()
{
    auto* d = getAudioDisplay();
    auto* sc = getScriptComponent();

    if (d == nullptr || sc == nullptr)
        return;

    d->setColour (0, colourFromProperty (sc->getPropertyValueAt (ScriptComponent::bgColour)));

    if (auto* thumb = d->getThumbnail())
    {
        thumb->setColour (1, colourFromProperty (sc->getPropertyValueAt (ScriptComponent::itemColour)));
        thumb->setColour (2, colourFromProperty (sc->getPropertyValueAt (ScriptComponent::itemColour2)));
        thumb->setColour (3, colourFromProperty (sc->getPropertyValueAt (ScriptComponent::textColour)));
        thumb->repaint();
    }

    d->repaint();
}

void AudioWaveformWrapper::applyProperty (int propertyIndex, const juce::var& v)
{
    // d is set in both modes, fileDisplay only for the buffer display. The file name and
    // left-click cases therefore do nothing on other widgets.
    auto* d = getAudioDisplay();
    auto* fileDisplay = getDisplay();
    auto* waveform = dynamic_cast<ScriptAudioWaveform*> (getScriptComponent());

    // "enabled" belongs to the range area, not to the whole display (which stays droppable).
    if (propertyIndex != ScriptComponent::enabled)
        ScriptCreatedComponentWrapper::applyProperty (propertyIndex, v);

    if (d == nullptr || waveform == nullptr)
        return;

    // May be null when the widget has no sample area, so both cases that use it test it.
    auto* area = d->getSampleArea (0);

    switch (propertyIndex)
    {
        case ScriptComponent::enabled:
            if (area != nullptr)
                area->setEnabled ((bool) v);
            break;
        case ScriptComponent::tooltip: d->setTooltip (v.toString()); break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour:
        case ScriptAudioWaveform::itemColour3: applyColours(); break;
        case ScriptComponent::processorId:
        // Both properties choose what is shown, so they share the refresh; a sampler mode set up
        // at construction is kept even if the processor changes.
        case ScriptAudioWaveform::sampleIndex: refreshComplexDataSource(); break;
        case ScriptAudioWaveform::opaque: d->setOpaque ((bool) v); d->repaint(); break;
        case ScriptAudioWaveform::showLines:
            if (auto* thumb = d->getThumbnail())
            {
                thumb->setDrawHorizontalLines ((bool) v);
                thumb->repaint();
            }
            break;
        // Uses the area's own switch, separate from the component's enabled state that the
        // "enabled" property sets.
        case ScriptAudioWaveform::enableRange:
            if (area != nullptr)
                area->setAreaEnabled ((bool) v);
            d->repaint();
            break;
        case ScriptAudioWaveform::showFileName:
            if (fileDisplay != nullptr)
            {
                fileDisplay->setShowFileName ((bool) v);
                fileDisplay->repaint();
            }
            break;
        case ScriptAudioWaveform::loadWithLeftClick:
            if (fileDisplay != nullptr)
                fileDisplay->setLoadWithLeftClick ((bool) v);
            break;
        default: break;
    }
}

} // namespace ScriptCreatedComponentWrappers
} // namespace quor
