/*
 * Fills two tables of controlled parameters, one for macro connections and one for MIDI controller
 * assignments, and passes edits of a row on to the object behind it. The macro table keeps a list
 * of weak references that getNumRows rebuilds, so a row number there refers to the list of the
 * latest getNumRows call. The MIDI table keeps no list and asks the handler for the entry each
 * time. Both register as listeners in the constructor and unregister in the destructor, and a
 * notification makes the table update its rows and repaint.
 */
#include "components/panels/ConnectionTablePanels.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"

namespace quor
{

//==============================================================================
FrontendMacroPanel::FrontendMacroPanel (FloatingTile* parent) : TableFloatingTileBase (parent)
{
    if (auto* mc = getMainController())
        macroBroadcaster = mc->getMainSynthChain();

    // Switched on before the listener is registered, because a notification updates the table, and
    // getNumRows then takes this lock.
    listLock.setEnabled (true);

    if (macroBroadcaster != nullptr)
        macroBroadcaster->addMacroConnectionListener (this);

    setName ("Macro Edit Table");
    // Called here and not in the base constructor, where virtual calls would not yet reach this
    // class's row methods.
    initTable();
}

FrontendMacroPanel::~FrontendMacroPanel()
{
    // Unregistering comes first, so that no notification can refill the list while the panel is
    // being destroyed.
    if (macroBroadcaster != nullptr)
        macroBroadcaster->removeMacroConnectionListener (this);

    const ReadWriteSpinLock::ScopedWriteLock sl (listLock);
    connectionList.clear();
}

bool FrontendMacroPanel::macrosEnabled() const
{
    auto* mc = getMainController();
    return mc != nullptr && mc->getMacroManager().isMacroEnabledOnFrontend();
}

int FrontendMacroPanel::getNumRows()
{
    // Collected without the lock, which is then held only for the swap; the old entries end up in
    // newList and are released after it. Rows run by macro, then by parameter: two parameters in
    // macro 0 and one in macro 2 give rows 0, 1 and 2. With macros disabled the list becomes
    // empty.
    juce::Array<juce::WeakReference<Connection>> newList;

    if (macrosEnabled() && macroBroadcaster != nullptr)
    {
        for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
            if (auto* macro = macroBroadcaster->getMacroControlData (i))
                for (int j = 0; j < macro->getNumParameters(); ++j)
                    if (auto* c = macro->getParameter (j))
                        newList.add (c);
    }

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (listLock);
        connectionList.swapWith (newList);
    }

    numRows = connectionList.size();
    return numRows;
}

FrontendMacroPanel::Connection* FrontendMacroPanel::getConnection (int row) const
{
    // Null means either a row outside the list or a connection that has been deleted. The plain
    // pointer does not keep the connection alive, so callers fetch it anew for each action.
    const ReadWriteSpinLock::ScopedReadLock sl (listLock);
    return juce::isPositiveAndBelow (row, connectionList.size()) ? connectionList.getReference (row).get() : nullptr;
}

MacroControlBroadcaster::MacroControlData* FrontendMacroPanel::findMacroHolding (const Connection& c) const
{
    if (macroBroadcaster == nullptr)
        return nullptr;

    // A connection is matched by its processor and parameter index, not by its address.
    for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
        if (auto* macro = macroBroadcaster->getMacroControlData (i))
            for (int j = 0; j < macro->getNumParameters(); ++j)
                if (auto* other = macro->getParameter (j); other != nullptr && other->getProcessor() == c.getProcessor()
                                                           && other->getParameter() == c.getParameter())
                    return macro;

    return nullptr;
}

TableFloatingTileBase::RowData FrontendMacroPanel::getRowData (int row) const
{
    RowData data;

    {
        // exists tells only whether the row is in the list. The inner scope releases the lock
        // before getConnection takes it again.
        const ReadWriteSpinLock::ScopedReadLock sl (listLock);
        data.exists = juce::isPositiveAndBelow (row, connectionList.size());
    }

    // A listed connection whose parameter is gone keeps the defaults.
    auto* c = getConnection (row);

    if (c == nullptr)
        return data;

    if (auto* macro = findMacroHolding (*c))
        data.sourceText = macro->getMacroName();

    data.parameterText = c->getParameterName();
    data.parameterRange = c->getParameterRange();
    data.fullRange = c->getFullRange();
    data.inverted = c->isInverted();
    data.converter = c->getConverter();
    return data;
}

void FrontendMacroPanel::removeEntry (int row)
{
    // Does nothing for a deleted connection or one that no macro holds. The list is not edited
    // here; the row goes when getNumRows next rebuilds it.
    if (auto* c = getConnection (row))
        if (auto* macro = findMacroHolding (*c))
            macro->removeParameter (c->getParameterName(), c->getProcessor(), dispatch::DispatchType::allQueues);
}

bool FrontendMacroPanel::setRange (int row, juce::NormalisableRange<double> range)
{
    auto* c = getConnection (row);

    if (c == nullptr)
        return false;

    // Only start and end are taken over; the interval and skew of the given range are ignored.
    c->setRangeStart (range.start);
    c->setRangeEnd (range.end);
    return true;
}

void FrontendMacroPanel::setInverted (int row, bool shouldBeInverted)
{
    if (auto* c = getConnection (row))
        c->setInverted (shouldBeInverted);
}

void FrontendMacroPanel::onMacroConnectionChange (int, Processor*, int, bool)
{
    // The arguments are not needed, as any change refreshes the whole table. The repaint matters
    // when the row count stays the same but the contents differ.
    getTable().updateContent();
    repaint();
}

void FrontendMacroPanel::paint (juce::Graphics& g)
{
    TableFloatingTileBase::paint (g);

    if (! macrosEnabled())
    {
        g.setFont (FrameworkFonts::getLatoBold (14.0f));
        g.setColour (juce::Colour (0xff682222));
        g.drawText ("Macros are not enabled on the Front Interface", getLocalBounds(), juce::Justification::centred, true);
    }
}

//==============================================================================
MidiLearnPanel::MidiLearnPanel (FloatingTile* parent) : TableFloatingTileBase (parent)
{
    if (auto* mc = getMainController())
    {
        handler = &mc->getMacroManager().getMidiControlAutomationHandler();
        handler->addChangeListener (this);
    }

    setName ("MIDI Control List");
    initTable();
}

MidiLearnPanel::~MidiLearnPanel()
{
    if (handler != nullptr)
        handler->removeChangeListener (this);
}

int MidiLearnPanel::getNumRows()
{
    numRows = handler != nullptr ? handler->getNumEntries() : 0;
    return numRows;
}

TableFloatingTileBase::RowData MidiLearnPanel::getRowData (int row) const
{
    RowData data;

    if (handler == nullptr)
        return data;

    const auto a = handler->getEntryAt (row);

    // The texts need the live processor; the values are the entry's own while it is used.
    if (auto* p = a.processor.get())
    {
        data.sourceText = juce::String (a.ccNumber);
        data.parameterText = getParameterDisplayName (p, a.attribute);
    }

    // An unused entry stops here with at most its texts set. A used entry whose processor is gone
    // goes on, and shows its range with empty texts.
    if (! a.used)
        return data;

    data.exists = true;
    data.parameterRange = a.parameterRange;
    data.fullRange = a.fullRange;
    data.inverted = a.inverted;
    data.converter = a.converter;
    return data;
}

void MidiLearnPanel::removeEntry (int row)
{
    if (handler == nullptr)
        return;

    // A copy, so its processor and attribute stay readable while the handler changes its entries.
    // If one live parameter is assigned to controllers 1 and 7, removing either row removes both.
    const auto a = handler->getEntryAt (row);

    // A live parameter loses every assignment; a row whose processor is gone loses only
    // itself (all dead entries compare equal, so removing by target would take them all).
    if (auto* p = a.processor.get())
        handler->removeAssignments (p, a.attribute, dispatch::DispatchType::allQueues);
    else
        handler->removeEntryAt (row);
}

bool MidiLearnPanel::setRange (int row, juce::NormalisableRange<double> range)
{
    // Gives false without a handler, otherwise the handler's own result. Unlike in the macro
    // table, the whole range is passed on, including interval and skew.
    return handler != nullptr && handler->setParameterRangeAt (row, range);
}

void MidiLearnPanel::setInverted (int row, bool shouldBeInverted)
{
    if (hasEntry (row))
        handler->setInvertedAt (row, shouldBeInverted);
}

void MidiLearnPanel::changeListenerCallback (SafeChangeBroadcaster*)
{
    getTable().updateContent();
    repaint();
}

} // namespace quor
