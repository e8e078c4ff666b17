#pragma once

#include "components/panels/TableFloatingTileBase.h"
#include "core/main_controller/automation/MacroControlBroadcaster.h"
#include "tools/events/SafeChangeBroadcaster.h"
#include "tools/threading/ReadWriteSpinLock.h"

namespace quor
{

class MidiControllerAutomationHandler;

/** "FrontendMacroPanel": every parameter connected to one of the eight macros, macro 1's
    connections first, each macro's in its own order, with the macro's name ("Source").
    Shows the connections only while the script has enabled macros for the front interface;
    otherwise "Macros are not enabled on the Front Interface" in 0xFF682222.

    Thread contract: message thread only; the row list is rebuilt under listLock held for
    writing and read under it held for reading (the macros tell their changes on the message
    thread).
*/
class FrontendMacroPanel : public TableFloatingTileBase,
                           public MacroControlBroadcaster::MacroConnectionListener
{
public:
    explicit FrontendMacroPanel (FloatingTile* parent);
    ~FrontendMacroPanel() override;

    static juce::Identifier getPanelId() { return "FrontendMacroPanel"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    int getNumRows() override;
    juce::String getIndexName() const override { return "Source"; }
    RowData getRowData (int row) const override;
    void removeEntry (int row) override;
    bool setRange (int row, juce::NormalisableRange<double> range) override;
    void setInverted (int row, bool shouldBeInverted) override;

    void onMacroConnectionChange (int, Processor*, int, bool) override;
    void paint (juce::Graphics& g) override;

private:
    using Connection = MacroControlBroadcaster::MacroControlledParameterData;

    bool macrosEnabled() const;
    Connection* getConnection (int row) const;
    MacroControlBroadcaster::MacroControlData* findMacroHolding (const Connection& c) const;

    MacroControlBroadcaster* macroBroadcaster = nullptr;
    mutable ReadWriteSpinLock listLock;
    juce::Array<juce::WeakReference<Connection>> connectionList;
};

/** "MidiLearnPanel": every MIDI controller assignment, controller 0's first, each controller's
    in assignment order, with its number ("CC #") and the parameter's display name. Delete
    removes every assignment of the row's parameter (also one whose processor is gone).
    Message thread only (the handler's edits take its locks).
*/
class MidiLearnPanel : public TableFloatingTileBase,
                       public SafeChangeListener
{
public:
    explicit MidiLearnPanel (FloatingTile* parent);
    ~MidiLearnPanel() override;

    static juce::Identifier getPanelId() { return "MidiLearnPanel"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    int getNumRows() override;
    juce::String getIndexName() const override { return "CC #"; }
    RowData getRowData (int row) const override;
    void removeEntry (int row) override;
    bool setRange (int row, juce::NormalisableRange<double> range) override;
    void setInverted (int row, bool shouldBeInverted) override;

    void changeListenerCallback (SafeChangeBroadcaster*) override;

private:
    MidiControllerAutomationHandler* handler = nullptr;
};

} // namespace quor
