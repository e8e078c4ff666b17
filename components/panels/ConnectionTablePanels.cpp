#include "components/panels/ConnectionTablePanels.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"

namespace quor
{

namespace
{
juce::NormalisableRange<double> unitRange()
{
    return { 0.0, 1.0 };
}
} // namespace

//==============================================================================
FrontendMacroPanel::FrontendMacroPanel (FloatingTile* parent) : TableFloatingTileBase (parent)
{
    if (auto* mc = getMainController())
        macroBroadcaster = mc->getMainSynthChain();

    listLock.setEnabled (true);

    if (macroBroadcaster != nullptr)
        macroBroadcaster->addMacroConnectionListener (this);

    setName ("Macro Edit Table");
    initTable();
}

FrontendMacroPanel::~FrontendMacroPanel()
{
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
    const ReadWriteSpinLock::ScopedReadLock sl (listLock);
    return juce::isPositiveAndBelow (row, connectionList.size()) ? connectionList.getReference (row).get() : nullptr;
}

MacroControlBroadcaster::MacroControlData* FrontendMacroPanel::findMacroHolding (const Connection& c) const
{
    if (macroBroadcaster == nullptr)
        return nullptr;

    for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
        if (auto* macro = macroBroadcaster->getMacroControlData (i))
            for (int j = 0; j < macro->getNumParameters(); ++j)
                if (auto* other = macro->getParameter (j); other != nullptr && other->getProcessor() == c.getProcessor()
                                                           && other->getParameter() == c.getParameter())
                    return macro;

    return nullptr;
}

juce::String FrontendMacroPanel::getCellText (int row, int columnId) const
{
    auto* c = getConnection (row);

    if (c == nullptr)
        return {};

    if (columnId == SourceColumn)
        if (auto* macro = findMacroHolding (*c))
            return macro->getMacroName();

    if (columnId == ParameterColumn)
        return c->getParameterName();

    return {};
}

void FrontendMacroPanel::removeEntry (int row)
{
    if (auto* c = getConnection (row))
        if (auto* macro = findMacroHolding (*c))
            macro->removeParameter (c->getParameterName(), c->getProcessor(), dispatch::DispatchType::allQueues);
}

bool FrontendMacroPanel::setRange (int row, juce::NormalisableRange<double> range)
{
    auto* c = getConnection (row);

    if (c == nullptr)
        return false;

    c->setRangeStart (range.start);
    c->setRangeEnd (range.end);
    return true;
}

juce::NormalisableRange<double> FrontendMacroPanel::getParameterRange (int row) const
{
    auto* c = getConnection (row);
    return c != nullptr ? c->getParameterRange() : unitRange();
}

juce::NormalisableRange<double> FrontendMacroPanel::getFullRange (int row) const
{
    auto* c = getConnection (row);
    return c != nullptr ? c->getFullRange() : unitRange();
}

bool FrontendMacroPanel::hasEntry (int row) const
{
    const ReadWriteSpinLock::ScopedReadLock sl (listLock);
    return juce::isPositiveAndBelow (row, connectionList.size());
}

bool FrontendMacroPanel::isInverted (int row) const
{
    auto* c = getConnection (row);
    return c != nullptr && c->isInverted();
}

void FrontendMacroPanel::setInverted (int row, bool shouldBeInverted)
{
    if (auto* c = getConnection (row))
        c->setInverted (shouldBeInverted);
}

ValueToTextConverter FrontendMacroPanel::getValueToTextConverter (int row) const
{
    auto* c = getConnection (row);
    return c != nullptr ? c->getConverter() : ValueToTextConverter();
}

void FrontendMacroPanel::onMacroConnectionChange (int, Processor*, int, bool)
{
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

juce::String MidiLearnPanel::getCellText (int row, int columnId) const
{
    if (handler == nullptr)
        return {};

    const auto a = handler->getEntryAt (row);
    auto* p = a.processor.get();

    if (p == nullptr)
        return {};

    if (columnId == SourceColumn)
        return juce::String (a.ccNumber);

    if (columnId == ParameterColumn)
        return getParameterDisplayName (p, a.attribute);

    return {};
}

void MidiLearnPanel::removeEntry (int row)
{
    if (handler == nullptr)
        return;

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
    return handler != nullptr && handler->setParameterRangeAt (row, range);
}

juce::NormalisableRange<double> MidiLearnPanel::getParameterRange (int row) const
{
    if (handler == nullptr)
        return unitRange();

    const auto a = handler->getEntryAt (row);
    return a.used ? a.parameterRange : unitRange();
}

juce::NormalisableRange<double> MidiLearnPanel::getFullRange (int row) const
{
    if (handler == nullptr)
        return unitRange();

    const auto a = handler->getEntryAt (row);
    return a.used ? a.fullRange : unitRange();
}

bool MidiLearnPanel::hasEntry (int row) const
{
    return handler != nullptr && handler->getEntryAt (row).used;
}

bool MidiLearnPanel::isInverted (int row) const
{
    if (handler == nullptr)
        return false;

    const auto a = handler->getEntryAt (row);
    return a.used && a.inverted;
}

void MidiLearnPanel::setInverted (int row, bool shouldBeInverted)
{
    if (hasEntry (row))
        handler->setInvertedAt (row, shouldBeInverted);
}

ValueToTextConverter MidiLearnPanel::getValueToTextConverter (int row) const
{
    if (handler == nullptr)
        return {};

    const auto a = handler->getEntryAt (row);
    return a.used ? a.converter : ValueToTextConverter();
}

void MidiLearnPanel::changeListenerCallback (SafeChangeBroadcaster*)
{
    getTable().updateContent();
    repaint();
}

} // namespace quor
