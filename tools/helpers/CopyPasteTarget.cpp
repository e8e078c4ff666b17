/*
 * Links a component to the handler the installed lookup finds for it: claiming passes the target
 * over and sets the mark that drawing reads, deselecting clears it.
 */
#include "tools/helpers/CopyPasteTarget.h"

namespace quor
{

namespace
{
CopyPasteTarget::HandlerLookup& handlerLookup()
{
    static CopyPasteTarget::HandlerLookup lookup;
    return lookup;
}
} // namespace

void CopyPasteTarget::setHandlerLookup (HandlerLookup lookup)
{
    handlerLookup() = std::move (lookup);
}

CopyPasteTarget::Handler* CopyPasteTarget::findHandler (juce::Component& c)
{
    auto& lookup = handlerLookup();
    return lookup ? lookup (c) : nullptr;
}

CopyPasteTarget::~CopyPasteTarget()
{
    // Weak references to this target read null from here on.
    masterReference.clear();
}

void CopyPasteTarget::claimCopyPasteFocus()
{
    auto* c = asComponent();

    if (c == nullptr)
        return;

    if (auto* handler = findHandler (*c))
    {
        // Comes before the mark is set: if this target was already current and the handler
        // deselects it, the next line marks it again.
        handler->setCopyPasteTarget (this);
        selected = true;
        c->repaint();
    }
}

void CopyPasteTarget::deselect()
{
    if (! selected)
        return;

    selected = false;

    if (auto* c = asComponent())
        c->repaint();
}

void CopyPasteTarget::drawSelectionOutline (juce::Graphics& g)
{
    auto* c = asComponent();

    if (! selected || c == nullptr)
        return;

    g.setColour (juce::Colour (selectionColour));
    g.drawRect (c->getLocalBounds(), 1);
}

} // namespace quor
