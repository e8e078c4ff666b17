#pragma once

#include "components/floating_tiles/PanelWithProcessorConnection.h"
#include "components/floating_tiles/PanelWithPropertyTable.h"
#include "components/look_and_feel/DisplayDrawingMethods.h"
#include "components/look_and_feel/PathFactory.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "core/processors/Processor.h"
#include "modules/effects/CurveEq.h"
#include "tools/complex_data/FilterGraph.h"
#include "tools/complex_data/RingBufferComponentBase.h"
#include "tools/events/SafeChangeBroadcaster.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The interactive editor of a curve EQ: its summed response over its live spectrum, with a
    numbered 24 x 24 handle per band. Dragging a handle sets the band's frequency (horizontal,
    logarithmic, 20 Hz .. 20 kHz) and gain (vertical, +R .. -R dB); shift-drag or the wheel set
    its Q; a click on the empty area adds a band; menus set the type, enable or delete bands
    and switch the analyser. Every change reaches the EQ through its attributes (or its band
    list), through the undo manager when one is set, so undo, host state and scripts all see
    the same change.

    The graph area is inset by `offset` on every side. Mapping (W, H the graph's size,
    fmin 20, fmax 20000, o the offset, R the gain range):
    x = o + trunc (ln (f / fmin) / ln (fmax / fmin) (W - 5) + 2.5),
    y = o + trunc (H clamp (0.5 - gain / 2R, 0, 1)).

    Message thread only; the EQ is held weakly and checked before every operation.
*/
class FilterDragOverlay : public juce::Component,
                          public juce::SettableTooltipClient,
                          public Processor::OtherListener,
                          public SafeChangeListener,
                          public juce::Timer
{
public:
    enum ColourIds
    {
        bgColour = FilterDragHandleLookAndFeelMethods::overlayBackgroundColourId,
        textColour = FilterDragHandleLookAndFeelMethods::handleTextColourId
    };

    static constexpr int offset = 12;
    static constexpr int handleSize = 24;
    static constexpr double minFrequency = 20.0;
    static constexpr double maxFrequency = 20000.0;

    /** What the handle drawing receives for one band. */
    using DragData = FilterDragHandleState;

    /** The handle drawing; declared in components so that script look-and-feels can forward it. */
    using LookAndFeelMethods = FilterDragHandleLookAndFeelMethods;

    /** The icons of the band-type menu entries. */
    struct Factory : public PathFactory
    {
        juce::Path createPath (const juce::String& id) override;
    };

    /** The EQ's spectrum behind the curves. */
    class FFTDisplay : public juce::Component,
                       public FFTDisplayBase
    {
    public:
        explicit FFTDisplay (FilterDragOverlay& owner);
        void paint (juce::Graphics& g) override;
        juce::Colour getColourForAnalyserBase (int colourId) override;

    private:
        FilterDragOverlay& overlay;
    };

    /** A band's handle; the overlay paints it. */
    class FilterDragComponent : public juce::Component
    {
    public:
        FilterDragComponent (FilterDragOverlay& owner, int bandIndex);

        void setSelected (bool shouldBeSelected);
        bool isSelected() const noexcept { return selected; }
        int getBandIndex() const noexcept { return index; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        bool down = false, hover = false, dragStarted = false, selected = false, menuOpen = false;

    private:
        friend class FilterDragOverlay;
        FilterDragOverlay& overlay;
        const int index;
        float qAtMouseDown = 1.0f;
        juce::ComponentDragger dragger;
    };

    /** Adding or removing one band as an undoable step; an undone removal appends the band
        again with its type, Q and enabled state. */
    class FilterResizeAction : public juce::UndoableAction
    {
    public:
        FilterResizeAction (CurveEq* eq, int index, bool isAdd, double frequency, double gain);
        bool perform() override;
        bool undo() override;

    private:
        juce::WeakReference<Processor> eq;
        int index;
        bool isAdd;
        double frequency, gain;
        float q = 1.0f, type = 0.0f, enabled = 1.0f;
    };

    /** "DraggableFilterPanel": the overlay for a connected curve EQ, with its settings from
        the panel's properties. */
    class Panel : public PanelWithPropertyTable<PanelWithProcessorConnection>
    {
    public:
        enum SpecialPanelIds
        {
            AllowFilterResizing = PanelWithProcessorConnection::numSpecialPanelIds,
            AllowDynamicSpectrumAnalyser,
            UseUndoManager,
            ResetOnDoubleClick,
            AllowContextMenu,
            GainRange,
            numPanelIds
        };

        explicit Panel (FloatingTile* parent);

        static juce::Identifier getPanelId() { return "DraggableFilterPanel"; }
        juce::Identifier getPanelTypeId() const override { return getPanelId(); }
        juce::Identifier getProcessorTypeId() const override { return CurveEq::typeId; }

        juce::var toDynamicObject() const override;
        int fromDynamicObject (const juce::var& object) override;

        juce::Component* createContentFor (int index) override;
        void listConnectableProcessors (juce::StringArray& ids) override { fillModuleListWithType<CurveEq> (ids); }

        /** Makes the tiles' factory build this panel (the front end registers it at start-up). */
        static void registerWithFloatingTiles();

        FilterDragOverlay* getOverlay() const { return dynamic_cast<FilterDragOverlay*> (getContent()); }

    private:
        void applySettings (FilterDragOverlay& overlay);

        juce::var settings[numPanelIds - AllowFilterResizing];
    };

    explicit FilterDragOverlay (CurveEq* eq);
    ~FilterDragOverlay() override;

    //==============================================================================
    void setBandAttribute (int kind, int bandIndex, float value);
    void selectBand (int index, juce::NotificationType n);
    int getSelectedBand() const noexcept { return selectedIndex; }

    void rebuildHandles();
    void positionHandles();
    void updateCurves();
    void updateEnabledStates();

    double xToFrequency (float x) const;
    float frequencyToX (double f) const;
    float gainToY (double gainDb) const;
    double yToGain (float y) const;

    void setUndoManager (juce::UndoManager* um) noexcept { undoManager = um; }
    void setSpectrumAnalyserMode (int mode);
    void setAllowFilterResizing (bool shouldAllow) noexcept { allowFilterResizing = shouldAllow; }
    void setResetOnDoubleClick (bool shouldReset) noexcept { resetOnDoubleClick = shouldReset; }
    void setAllowContextMenu (bool shouldAllow) noexcept { allowContextMenu = shouldAllow; }
    void setGainRange (double range);
    double getGainRange() const noexcept { return gainRange; }

    virtual void fillPopupMenu (juce::PopupMenu& m, int bandIndex);
    virtual void popupMenuAction (int result, int bandIndex);

    int getNumHandles() const noexcept { return handles.size(); }
    FilterDragComponent* getHandle (int index) const noexcept { return handles[index]; }
    FilterGraph& getFilterGraph() noexcept { return filterGraph; }
    FFTDisplay& getFFTDisplay() noexcept { return fftDisplay; }
    CurveEq* getEq() const;
    DragData getDragData (int bandIndex) const;

    /** The menus' result when a test answers them instead of a user; 0 shows them. */
    std::function<int (juce::PopupMenu&, juce::Component*)> menuRunner;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void lookAndFeelChanged() override;

    void otherChange (Processor*) override;
    void changeListenerCallback (SafeChangeBroadcaster*) override {}
    void timerCallback() override;


private:
    int showMenu (juce::PopupMenu& m, juce::Component* target);
    void addBandAt (juce::Point<float> position);
    void removeBand (int index);
    float getBandValue (int band, int kind) const;

    juce::WeakReference<Processor> eqReference;
    FFTDisplay fftDisplay { *this };
    FilterGraph filterGraph;
    juce::OwnedArray<FilterDragComponent> handles;
    int numBandsLastSeen = 0;
    int selectedIndex = -1;
    juce::ComponentBoundsConstrainer constrainer;
    PopupLookAndFeel popupLookAndFeel;
    LookAndFeelMethods defaultMethods;
    Factory factory;

    bool allowFilterResizing = true;
    int spectrumAnalyserMode = 0;
    juce::UndoManager* undoManager = nullptr;
    bool resetOnDoubleClick = false;
    bool allowContextMenu = true;
    double gainRange = 24.0;
};

} // namespace quor
