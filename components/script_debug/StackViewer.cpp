/*
 * Shows a fixed-layout stack as a table that refreshes itself on a timer. The constructor takes
 * the member names, cell types and row count from the stack once; after that timerCallback finds
 * the stack, tries for a read lock, lets readStack copy the values into the rows and asks for a
 * repaint. Painting works from those copied rows and does not touch the stack, so it takes no
 * lock. A factory function connects the viewer to the stack class.
 */
#include "components/script_debug/StackViewer.h"

#include "core/main_controller/MainController.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "tools/helpers/ValueToCodeText.h"

namespace quor::fixobj
{

Stack::Viewer::Viewer (Stack& stack, ApiProviderBase::Holder* h, PooledUIUpdater* updater)
    : ComponentForDebugInformation (&stack, h),
      SimpleTimer (updater, updater != nullptr)
{
    setName ("FixObjectStack Viewer");

    for (const auto& item : stack.layout)
        memberNames.add (item->id.toString());

    // Rows follow the stack's length, not its current size, so a growing stack needs no new ones.
    // With a length of 64 and 3 slots used there are 64 rows, and the next read marks 3 of them as
    // in use.
    for (int i = 0; i < stack.getLength(); ++i)
    {
        Row r;
        r.index = i;

        for (const auto& item : stack.layout)
        {
            Cell c;
            c.type = item->type;
            r.cells.add (c);
        }

        rows.add (r);
    }

    setSize (memberNames.size() * columnWidth + indexWidth, juce::jmin (stack.getLength(), maxShownRows) * rowHeight);
}

Stack::Viewer::~Viewer() = default;

void Stack::Viewer::timerCallback()
{
    search();

    {
        auto* h = holder.get();
        // While a compile holds the lock for writing the stack is read on a later tick.
        const juce::ScopedTryReadLock sl (h != nullptr ? h->getDebugLock() : objectLock);

        if (auto* stack = dynamic_cast<Stack*> (getObject()); stack != nullptr && sl.isLocked())
            readStack (*stack);
    }

    // Also reached when the lock was busy: the cells then keep the values of the last read, and
    // their fading pauses for that tick.
    repaint();
}

void Stack::Viewer::readStack (Stack& stack)
{
    // Names and cells date from construction, but the stack found now may be a newer one with
    // another layout. The smaller count keeps the unchecked access below in range.
    const int numMembers = juce::jmin (memberNames.size(), stack.layout.size());

    for (int n = 0; n < rows.size(); ++n)
    {
        auto& row = rows.getReference (n);
        row.inUse = n < stack.size();

        auto* element = stack.getElement (n);

        if (! row.inUse || element == nullptr)
            continue;

        for (int m = 0; m < numMembers && m < row.cells.size(); ++m)
        {
            const auto& item = *stack.layout.getUnchecked (m);
            auto& cell = row.cells.getReference (m);

            juce::var value;

            // An element that does not hold four bytes at this offset leaves the value void, which
            // draws as an empty cell.
            if (item.numElements == 1 && element->holdsBytes (item.offset, 4))
                value = LayoutBase::MemoryLayoutItem::readValue (item.type, element->data + item.offset);

            // A void var converts to 0 and can compare equal to a real 0, hence the separate void
            // test: a first reading of 0 still counts as a change.
            const bool same = value.isVoid() == cell.value.isVoid() && value == cell.value;
            cell.highlight = same ? juce::jmax (0.0f, cell.highlight - fadePerTick) : 1.0f;
            cell.value = value;
        }
    }
}

juce::String Stack::Viewer::getCellText (const Cell& c)
{
    if (c.value.isVoid())
        return {};

    if (c.type == LayoutBase::Float)
        return sigex::Types::valueToCodeText (c.value, sigex::Types::ID::Float);

    return juce::String ((int) c.value);
}

void Stack::Viewer::paint (juce::Graphics& g)
{
    const auto white = [] (float alpha) { return juce::Colours::white.withAlpha (alpha); };
    // The cast picks the byte overload of withAlpha; a plain int would be ambiguous between the
    // byte and the float one.
    const auto whiteByte = [] (int alpha) { return juce::Colours::white.withAlpha ((juce::uint8) alpha); };
    const juce::Font codeFont ("Consolas", "Regular", 14.0f);

    auto area = getLocalBounds();

    auto header = area.removeFromTop (juce::jmin (rowHeight, area.getHeight()));
    header.removeFromLeft (juce::jmin (indexWidth, header.getWidth()));
    g.setFont (juce::Font (14.0f));

    for (const auto& name : memberNames)
    {
        auto column = header.removeFromLeft (juce::jmin (columnWidth, header.getWidth()));
        g.setColour (whiteByte (0x1A));
        g.fillRect (column.reduced (1));
        g.setColour (whiteByte (0xB2));
        g.drawText (name, column, juce::Justification::centred);
    }

    for (const auto& row : rows)
    {
        auto r = area.removeFromTop (juce::jmin (rowHeight, area.getHeight()));

        // Once the height is used up, this row and those after it would get empty rectangles.
        if (r.isEmpty())
            break;

        g.setFont (codeFont);
        g.setColour (whiteByte (0x33));
        g.drawText (juce::String (row.index), r.removeFromLeft (juce::jmin (indexWidth, r.getWidth())), juce::Justification::centred);

        for (const auto& cell : row.cells)
        {
            auto column = r.removeFromLeft (juce::jmin (columnWidth, r.getWidth()));
            g.setColour (white (row.inUse ? 0.05f : 0.02f));
            g.fillRect (column.reduced (1));

            if (row.inUse)
            {
                g.setColour (white (juce::jlimit (0.0f, 1.0f, cell.highlight * 0.4f)));
                g.fillRect (column);
            }

            g.setColour (white (row.inUse ? 0.8f : 0.1f));
            g.drawText (getCellText (cell), column, juce::Justification::centred);
        }
    }
}

void Stack::Viewer::registerAsStackPopup()
{
    Stack::setViewerFactory ([] (Stack& stack) -> juce::Component*
    {
        // A null from one step is carried through the next, so a stack whose owner is no script
        // processor still gets a viewer. That viewer has no updater, so its timer is not started
        // and its cells stay empty.
        auto* owner = stack.getOwner();
        auto* processor = dynamic_cast<JavascriptProcessor*> (owner);
        auto* mc = processor != nullptr ? processor->getMainControllerOfScript() : nullptr;
        return new Viewer (stack, dynamic_cast<ApiProviderBase::Holder*> (owner), mc != nullptr ? mc->getGlobalUIUpdater() : nullptr);
    });
}

} // namespace quor::fixobj
