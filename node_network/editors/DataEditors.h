#pragma once

#include "node_network/data/DynamicDataHolder.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"
#include "tools/complex_data/ComplexDataEditors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace nodeflow
{

/** The base of the extra components that nodes show in their box: a component on the
    pooled updater's timer that refers weakly to the object it edits (the node can go
    first). Thread contract: the message thread only. */
template <typename ObjectType>
class NodeflowExtraComponent : public juce::Component,
                               public quor::PooledUIUpdater::SimpleTimer
{
public:
    NodeflowExtraComponent (ObjectType* object, quor::PooledUIUpdater* updater) : SimpleTimer (updater, false), source (object)
    {
        if (updater != nullptr)
            start();
    }

    ObjectType* getObject() const { return source.get(); }
    void timerCallback() override {}

protected:
    juce::WeakReference<ObjectType> source;
};

namespace data::ui::pimpl
{

/** The look-and-feel an embedded component gets while the graph editor has registered
    none of its own (EditorHooks::createLookAndFeel). */
struct default_content_laf : public juce::LookAndFeel_V4
{
};

/** The part every node data editor shares: the holder it shows (weakly) and its
    registration as the holder's source listener, so it hears when the holder switches to
    another data object. Leaves the holder's listeners when it goes. */
class editor_base : public NodeflowExtraComponent<data::pimpl::dynamic_base>,
                    public quor::ComplexDataUIBase::SourceListener
{
public:
    /** The colour id under which an embedded component receives its node's colour. */
    static constexpr int nodeColourId = 0xFF123532;

    /** The ids of the source menu's extra items. */
    enum ExtraMenuIds
    {
        editPropertiesId = 9000,
        showInBigPopupId = 9001
    };

    /** What the graph editor adds to these editors without this area including it: the
        look-and-feel of the embedded components, the colour of the node box an editor sits
        in, the big popup and the ring buffer's property popup. Filled once at start-up on
        the message thread (NodeGraphRegistration), read on the message thread. */
    struct EditorHooks
    {
        /** A new look-and-feel for an embedded component (it takes ownership). */
        std::function<juce::LookAndFeel*()> createLookAndFeel;

        /** The colour of the node box around the component; transparent when there is none. */
        std::function<juce::Colour (const juce::Component&)> findNodeColour;

        /** Shows the editor's data in a large popup; false when there is nowhere to show it. */
        std::function<bool (editor_base&)> showInBigPopup;

        /** Opens the property popup of the ring buffer shown, anchored at the component. */
        std::function<bool (editor_base&, juce::Component& anchor)> editProperties;
    };

    static EditorHooks& getHooks();

    /** Where the parts of an editor sit, for its size and whether it shows a drag handle. */
    struct Layout
    {
        juce::Rectangle<int> content, button, handle;
    };

    /** With a handle: a bottom bar of min(h, 28) holds the button (its right min(w, 28),
        inset 3), an empty square and the handle (the rest, inset 2); above a gap of 10 the
        content spans the width from y 3. Without: the content is the middle between two
        columns of 28 from y 3, the button the bottom square of the right column, inset 3. */
    static Layout computeLayout (int width, int height, bool withHandle);

    /** The dashed outline of the content's bounds (dashes 3 and 2, 1 px wide). */
    static juce::Path createOutline (juce::Rectangle<int> contentBounds);

    struct MenuItem
    {
        int id;
        juce::String text;
        bool ticked;
        bool separatorBefore;
    };

    /** The source menu: "Embedded" (id 1), one "External <Type> Slot #n" per object of
        the slot's type that the network's data holder has (id n + 1), "Add new external
        <Type>" (id N + 2); the item Index + 2 ticked. Without a data holder, "Embedded"
        alone. Filters add "Show in big popup", display buffers "Edit Properties" and it. */
    std::vector<MenuItem> getSourceMenuItems() const;

    juce::PopupMenu createSourceMenu() const;

    /** Applies a menu choice: 0 nothing; 9000 and 9001 through the hooks; else, under the
        network's live-write lock, clears the node's "Buffer used multiple times" errors and
        writes Index = choice - 2 as one undo step (a refused rebinding is registered as the
        node's error). False when nothing was done. */
    bool applySourceChoice (int choice);

    /** "#" and Index + 1 while the slot uses an external object; empty when embedded. */
    juce::String getOverlayText() const;

    /** The type name of the slot ("Table", "SliderPack", ...). */
    juce::String getSlotTypeName() const;

    editor_base (data::pimpl::dynamic_base* holder, quor::PooledUIUpdater* updater);
    ~editor_base() override;

    /** The text naming a data type: "Table", "SliderPack", "AudioFile", "Filter",
        "DisplayBuffer", "ConstantLookup" (0 to 4 and 6); empty for any other value. */
    static juce::String getDataTypeText (int dataType);

    /** The holder's current data type as the source button's name, in lower case. */
    static juce::String getButtonName (data::pimpl::dynamic_base* holder);

    /** The updater given at construction (not owned; may be null). */
    quor::PooledUIUpdater* getPooledUpdater() const noexcept { return pooledUpdater; }

    /** The product of (|m00| + |m11|) / 2 over the transforms of the component and its parents. */
    static float getZoomProduct (const juce::Component& c);

protected:
    /** The colour and zoom step of the timer over the embedded component and the handle:
        the node box's colour under nodeColourId (and colour id 1 of the handle); when the
        zoom product changed, the content is laid out again. */
    void followNodeColourAndZoom (juce::Component* content, juce::Component* handle);

    void paintSourceOverlay (juce::Graphics& g, const juce::Component* content, const juce::Path& outline) const;

    quor::PooledUIUpdater* pooledUpdater = nullptr;
    float lastZoom = 1.0f;
};

/** Tag of the display-buffer instance whose embedded component is the one the ring
    buffer's property object makes (quor::SimpleRingBuffer::PropertyObject::createEditor). */
struct ring_buffer_display
{
};

/** How an instance makes its embedded component: a new ComponentType (components with a
    constructor of their own arguments are specialised below). Null when none can be made. */
template <typename ComponentType>
struct embedded_component
{
    static juce::Component* create (quor::ComplexDataUIBase*) { return new ComponentType(); }
};

template <>
struct embedded_component<quor::TableEditor>
{
    static juce::Component* create (quor::ComplexDataUIBase*) { return new quor::TableEditor (nullptr, nullptr); }
};

template <>
struct embedded_component<quor::SliderPack>
{
    static juce::Component* create (quor::ComplexDataUIBase*) { return new quor::SliderPack (nullptr); }
};

template <>
struct embedded_component<quor::FilterGraph>
{
    static juce::Component* create (quor::ComplexDataUIBase*) { return new quor::FilterGraph (0); }
};

template <>
struct embedded_component<ring_buffer_display>
{
    /** The property object's display component; null when the buffer has none. */
    static juce::Component* create (quor::ComplexDataUIBase* data);
};

/** The editor of one node data holder: a source button (on while the data comes from an
    external slot), the embedded editor component of the data object the holder serves
    and, with AddDragger, the drag source of the node's modulation output.

    - Its size is the embedded component's fixed size when it has one
      (quor::ComponentWithDefinedSize), else defaultWidth x defaultHeight.
    - When the holder switches to another data object, the editor takes the new object and
      rebuilds its embedded component asynchronously on the message thread; a rebuild
      posted for an editor that is gone by then does nothing, one whose data object has
      gone leaves the editor as it is. The first editor to embed a data object without a
      pooled updater gives it its own.
    - A data object of another kind than DataType counts as no data.

    The source menu, the layout of the parts and the painting belong to the node editors;
    here the button stands at the top left, the drag source at the bottom and the embedded
    component fills the rest.

    Thread contract: construction, rebuilds and layout on the message thread. The holder's
    notification may come from another thread: the new object is then handed to the
    message thread with the rebuild (a counted reference keeps it alive until then). */
template <typename DynamicDataType, typename DataType, typename ComponentType, bool AddDragger>
class editorT : public editor_base,
                public juce::Button::Listener
{
public:
    static_assert (std::is_base_of_v<data::pimpl::dynamic_base, DynamicDataType>);
    static_assert (std::is_base_of_v<quor::ComplexDataUIBase, DataType>);

    static constexpr int defaultWidth = 512;
    static constexpr int defaultHeight = 130;

    editorT (quor::PooledUIUpdater* updater, data::pimpl::dynamic_base* holder)
        : editor_base (holder, updater),
          sourceToggle (getButtonName (holder), juce::Colour (0x88ffffff), juce::Colours::white, juce::Colours::white)
    {
        pooledUpdater = updater;
        sourceToggle.setShape (getSourceIcon(), false, true, false);
        sourceToggle.addListener (this);
        sourceToggle.setClickingTogglesState (false);
        addAndMakeVisible (sourceToggle);
        refreshToggle();

        currentData = holder != nullptr ? holder->getCurrentlyUsedData() : nullptr;

        if (currentData != nullptr)
            embedNewComponent();

        if constexpr (AddDragger)
        {
            dragger = std::make_unique<ModulationSourceBaseComponent> (updater);
            addAndMakeVisible (*dragger);
        }

        auto size = juce::Rectangle<int> (defaultWidth, defaultHeight);

        if (auto* fixed = dynamic_cast<quor::ComponentWithDefinedSize*> (editor.get()))
            size = fixed->getFixedBounds();

        setSize (size.getWidth(), size.getHeight());
    }

    ~editorT() override
    {
        sourceToggle.removeListener (this);
        dragger.reset();
        editor.reset();
    }

    /** Replaces the embedded component by a new one connected to the current data object;
        does nothing while there is none (or it is gone, or of another kind). */
    void rebuildEditor()
    {
        if (currentData == nullptr)
            return;

        if (embedNewComponent() && getWidth() > 0 && getHeight() > 0)
        {
            resized();
            repaint();
        }
    }

    void sourceHasChanged (quor::ComplexDataUIBase*, quor::ComplexDataUIBase* newData) override
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            currentData = newData;
            postRebuild (nullptr);
        }
        else
        {
            postRebuild (newData);
        }
    }

    /** Opens the source menu at the button; the choice is applied when the menu closes
        (nothing when the editor went meanwhile). */
    void buttonClicked (juce::Button*) override
    {
        createSourceMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sourceToggle),
                                          [safe = self] (int choice) {
                                              if (auto* e = safe.getComponent())
                                                  e->applySourceChoice (choice);
                                          });
    }

    void resized() override
    {
        const bool withHandle = dragger != nullptr && dragger->isVisible();
        const auto layout = computeLayout (getWidth(), getHeight(), withHandle);
        sourceToggle.setBounds (layout.button);

        if (withHandle)
            dragger->setBounds (layout.handle);

        if (editor != nullptr)
        {
            editor->setBounds (layout.content);
            outline = createOutline (editor->getBounds());
        }
    }

    void paintOverChildren (juce::Graphics& g) override
    {
        refreshToggle();
        paintSourceOverlay (g, editor.get(), outline);
    }

    void timerCallback() override
    {
        refreshToggle();
        followNodeColourAndZoom (editor.get(), dragger.get());
    }

    /** The editor creator of node types whose extra component is this editor; the object
        address is the node's data holder (the create functions offset it there). */
    static juce::Component* createExtraComponent (void* holder, quor::PooledUIUpdater* updater)
    {
        return new editorT (updater, static_cast<data::pimpl::dynamic_base*> (holder));
    }

    juce::Component* getEmbeddedEditor() const noexcept { return editor.get(); }
    ModulationSourceBaseComponent* getDragger() const noexcept { return dragger.get(); }
    const juce::Button& getSourceToggle() const noexcept { return sourceToggle; }
    juce::Button& getSourceToggle() noexcept { return sourceToggle; }
    const juce::Path& getOutline() const noexcept { return outline; }
    quor::ComplexDataUIBase* getCurrentData() const { return currentData.get(); }

protected:
    /** For editors that lay their parts out themselves: places the embedded component
        and rebuilds the outline around it (nothing without one). */
    void placeEmbeddedEditor (juce::Rectangle<int> bounds)
    {
        if (editor != nullptr)
        {
            editor->setBounds (bounds);
            outline = createOutline (editor->getBounds());
        }
    }

private:
    /** A small stacked-slots icon: the button's colours show embedded or external. */
    static juce::Path getSourceIcon()
    {
        juce::Path p;
        p.addRoundedRectangle (0.0f, 0.0f, 10.0f, 3.0f, 1.0f);
        p.addRoundedRectangle (0.0f, 4.5f, 10.0f, 3.0f, 1.0f);
        p.addRoundedRectangle (0.0f, 9.0f, 10.0f, 3.0f, 1.0f);
        return p;
    }

    void refreshToggle()
    {
        auto* holder = getObject();
        const bool external = holder != nullptr && holder->getIndex() != -1;

        if (sourceToggle.getToggleState() != external)
        {
            sourceToggle.setToggleState (external, juce::dontSendNotification);
            sourceToggle.setColours (external ? juce::Colours::white : juce::Colour (0x88ffffff), juce::Colours::white, juce::Colours::white);
        }
    }

    /** Makes, connects and adds the component for the current data; false (nothing
        changed) without usable data or when no component can be made. */
    bool embedNewComponent()
    {
        auto* data = dynamic_cast<DataType*> (currentData.get());

        if (data == nullptr)
            return false;

        std::unique_ptr<juce::Component> next (embedded_component<ComponentType>::create (data));

        if (next == nullptr)
            return false;

        if (auto* e = dynamic_cast<quor::ComplexDataUIBase::EditorBase*> (next.get()))
        {
            e->setComplexDataUIBase (data);
            auto& hooks = getHooks();
            e->setSpecialLookAndFeel (hooks.createLookAndFeel ? hooks.createLookAndFeel() : new default_content_laf(), true);
        }

        if (pooledUpdater != nullptr)
            data->getUpdater().setUpdater (pooledUpdater); // only a data object without one takes it

        editor = std::move (next);
        addAndMakeVisible (*editor);
        refreshToggle();
        return true;
    }

    void postRebuild (quor::ComplexDataUIBase::Ptr dataFromOtherThread)
    {
        juce::MessageManager::callAsync ([safe = self, dataFromOtherThread] {
            if (auto* e = safe.getComponent())
            {
                if (dataFromOtherThread != nullptr)
                    e->currentData = dataFromOtherThread.get();

                e->rebuildEditor();
            }
        });
    }

    juce::ShapeButton sourceToggle;
    juce::Path outline;
    juce::WeakReference<quor::ComplexDataUIBase> currentData;
    std::unique_ptr<juce::Component> editor;
    std::unique_ptr<ModulationSourceBaseComponent> dragger;

    // Made here on the message thread: posted rebuilds copy it from any thread.
    juce::Component::SafePointer<editorT> self { this };
};

// The instances over the data kinds whose components the complex-data subsystem provides.
// The display nodes instance editorT over the display-buffer holder with their own
// display components (embedded_component<T> makes a new T).
using table_editor = editorT<data::dynamic::table, quor::Table, quor::TableEditor, false>;
using table_editor_with_mod = editorT<data::dynamic::table, quor::Table, quor::TableEditor, true>;
using sliderpack_editor = editorT<data::dynamic::sliderpack, quor::SliderPackData, quor::SliderPack, false>;
using sliderpack_editor_with_mod = editorT<data::dynamic::sliderpack, quor::SliderPackData, quor::SliderPack, true>;
using audiofile_editor = editorT<data::dynamic::audiofile, quor::MultiChannelAudioBuffer, quor::XYZMultiChannelAudioBufferEditor, false>;
using audiofile_editor_with_mod = editorT<data::dynamic::audiofile, quor::MultiChannelAudioBuffer, quor::XYZMultiChannelAudioBufferEditor, true>;
using filter_editor = editorT<data::dynamic::filter, quor::FilterDataObject, quor::FilterGraph, false>;
using displaybuffer_editor = editorT<data::dynamic::displaybuffer, quor::SimpleRingBuffer, ring_buffer_display, false>;
using displaybuffer_editor_with_mod = editorT<data::dynamic::displaybuffer, quor::SimpleRingBuffer, ring_buffer_display, true>;

/** The editor instance for the holder's data type (tables, slider packs, audio files,
    filters, display buffers), with or without the drag source; null for another type (a
    filter editor never has a drag source). */
juce::Component* createEditorForHolder (data::pimpl::dynamic_base* holder, quor::PooledUIUpdater* updater, bool addDragger);

} // namespace data::ui::pimpl

} // namespace nodeflow
