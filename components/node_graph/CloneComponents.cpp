/*
 * Gives a clone container its strip of buttons and the card stack that stands for clones not
 * shown. Both components look the node up again whenever they act and change it only through
 * CloneNode calls, so neither updates its own picture of the clones. The two dialogs return their
 * answer as a text, which is checked before anything is written.
 */
#include "CloneComponents.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "core/main_controller/PresetHandler.h"

namespace nodeflow
{
namespace
{
const juce::Identifier showClonesId ("ShowClones");
const juce::Identifier displayedClonesId ("DisplayedClones");
} // namespace

// The buttons take the factory in their constructors, so it has to stay declared ahead of them.
CloneOptionComponent::CloneOptionComponent (CloneNode* n)
    : node (n),
      duplicateButton ("duplicate", this, factory),
      hideButton ("hide", this, factory),
      deleteButton ("delete", this, factory)
{
    for (auto* b : { &duplicateButton, &hideButton, &deleteButton })
    {
        if (b->onShape.isEmpty())
            b->setShapes (factory.createButtonShape (b->getName()), factory.createButtonShape (b->getName()));

        addAndMakeVisible (b);
    }

    hideButton.addSelfAsListener();

    if (n != nullptr)
    {
        // A missing property counts as true, the same default the container box uses when it reads
        // this property.
        const auto shown = (bool) n->getValueTree().getProperty (showClonesId, true);

        if (hideButton.getToggleState() != shown)
            hideButton.setToggleStateAndUpdateIcon (shown, true);
    }

    setSize (24, 90);
}

// Any name other than "hide" or "delete" yields the duplicate button.
quor::QuorShapeButton& CloneOptionComponent::getButton (const juce::String& name)
{
    if (name == "hide")
        return hideButton;

    return name == "delete" ? deleteButton : duplicateButton;
}

// Reads leading digits only: " 12abc" gives 12, "500" is limited to the maximum, while "-3", "abc"
// and "0" give 0.
int CloneOptionComponent::parseCloneCountAnswer (const juce::String& answer)
{
    const auto text = answer.trimStart();

    if (text.isEmpty() || ! juce::CharacterFunctions::isDigit (text[0]))
        return 0;

    // Nine digits at most, so the largest number read is 999999999, which still fits an int; a
    // longer run of digits cannot overflow before the limit is applied.
    const auto digits = text.initialSectionContainingOnly ("0123456789").substring (0, 9);
    const auto n = digits.getIntValue();
    return n <= 0 ? 0 : juce::jlimit (1, CloneNode::maxNumClones, n);
}

void CloneOptionComponent::buttonClicked (juce::Button* b)
{
    auto* clone = dynamic_cast<CloneNode*> (node.get());

    if (clone == nullptr)
        return;

    if (b == &hideButton)
    {
        clone->setNodeProperty (showClonesId, hideButton.getToggleState());
    }
    else if (b == &deleteButton)
    {
        // A count of 1 leaves a single clone.
        clone->replaceClones (1);
    }
    else if (b == &duplicateButton)
    {
        // The node may be deleted while the dialog is open, so the weak reference is resolved
        // again before the clones are replaced.
        const auto answer = quor::PresetHandler::getCustomName ("NumClones", "Enter the number of clones you want to create", "NumClones");

        // Nothing is removed before the answer is known: Cancel or a text that is no number keeps every clone.
        if (const auto count = parseCloneCountAnswer (answer); count > 0)
            if (auto* c = dynamic_cast<CloneNode*> (node.get()))
                c->replaceClones (count);
    }
}

// Each button takes a square of the strip's width from the height that remains. At 24 x 90 the
// three squares start at 0, 24 and 48, each holding a 20 x 20 button, and the lowest 18 px stay
// empty. Too little height gives the later buttons zero height, not a negative one.
void CloneOptionComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto c = juce::jmax (w - 4, 0);
    const auto s1 = juce::jmin (w, h);
    const auto s2 = juce::jmin (w, h - s1);
    const auto s3 = juce::jmin (h - s1 - s2, w);
    duplicateButton.setBounds (2, 2, c, juce::jmax (s1 - 4, 0));
    hideButton.setBounds (2, s1 + 2, c, juce::jmax (s2 - 4, 0));
    deleteButton.setBounds (2, s1 + s2 + 2, c, juce::jmax (s3 - 4, 0));
}

//==============================================================================
DuplicateComponent::DuplicateComponent (CloneNode* n, int hidden)
    : node (n),
      hiddenCloneCount (hidden)
{
    setTooltip ("Click to edit range of displayed clones");
    setRepaintsOnMouseActivity (true);
}

juce::String DuplicateComponent::createRangeMessage (int numClones)
{
    return "Enter the range of clones you want to display.  \n> Number of clones: **" + juce::String (numClones) + "**";
}

void DuplicateComponent::mouseDown (const juce::MouseEvent&)
{
    editDisplayedRange();
}

void DuplicateComponent::editDisplayedRange()
{
    auto* clone = dynamic_cast<CloneNode*> (node.get());

    if (clone == nullptr)
        return;

    // The count is taken before the dialog opens, since the message quotes it.
    const auto numClones = clone->getNodeTree().getNumChildren();
    const auto answer = quor::PresetHandler::getCustomName ("1-3,5,8", createRangeMessage (numClones), "1-3,5,8");

    // A cancelled dialog answers with an empty text: the displayed clones stay as they are.
    if (answer.isEmpty())
        return;

    // Resolved anew, because the node may have gone while the dialog was open. The text is stored
    // as typed, without being parsed here.
    if (auto* c = dynamic_cast<CloneNode*> (node.get()))
        c->setNodeProperty (displayedClonesId, answer);
}

// Splits the area inside a 10 px margin along its longer side and narrows each card by 1 px per
// side. For 220 x 100 and four hidden clones, cards are 19 px high at y = 10, 30, 50 and 70, with
// widths 200, 198, 196 and 194. With twenty, the 6 px minimum applies and only twelve cards fit,
// the last 3 px high. A count of 0 still gives one card.
juce::Array<juce::Rectangle<float>> DuplicateComponent::getCardAreas (int w, int h, int hiddenCount)
{
    juce::Array<juce::Rectangle<float>> cards;
    float d = (float) juce::jmax (w - 20, 0);
    float e = (float) juce::jmax (h - 20, 0);
    const auto n = (float) juce::jmax (hiddenCount, 1);
    float x = 10.0f, y = 10.0f;

    // Bounded by the size: each card takes at least 6 pixels and one more of the stack.
    if (h < w)
    {
        const auto ch = juce::jmax (e / n - 1.0f, 6.0f);

        while (e > 0.0f && cards.size() < 1000)
        {
            const auto cardHeight = juce::jmin (e, ch);
            cards.add ({ x, y, d, cardHeight });
            const auto step = juce::jmin (d, 1.0f);
            x += step;
            d -= step;
            d -= juce::jmin (d, 1.0f);
            e -= juce::jmin (e, cardHeight + 1.0f);
            y += cardHeight + 1.0f;
        }
    }
    else
    {
        // The same split sideways, for a box at least as high as it is wide: the cards follow each
        // other along x and lose height instead of width.
        const auto cw = juce::jmax (d / n - 1.0f, 6.0f);

        while (d > 0.0f && cards.size() < 1000)
        {
            const auto cardWidth = juce::jmin (d, cw);
            cards.add ({ x, y, cardWidth, e });
            x += cardWidth + 1.0f;
            d -= juce::jmin (d, cardWidth + 1.0f);
            e -= juce::jmin (e, 1.0f);
        }
    }

    return cards;
}

void DuplicateComponent::paint (juce::Graphics& g)
{
    float alpha = 1.0f;

    for (const auto& card : getCardAreas (getWidth(), getHeight(), hiddenCloneCount))
    {
        // The first card is drawn at 0.9 and each next one 0.1 fainter, down to a floor of 0.2 so
        // that a long stack stays visible.
        alpha = juce::jmax (0.2f, alpha - 0.1f);
        g.setColour (juce::Colour (0xff353535).withAlpha (alpha));
        g.fillRect (card);
        g.setColour (juce::Colour (0xff555555).withAlpha (alpha));
        g.drawRect (card, 1.0f);
        const auto strip = card.withHeight (juce::jmin (card.getHeight(), 24.0f));
        g.fillRect (strip);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2b));
        g.fillRect (strip.reduced (1.0f, 0.0f).withTrimmedTop (juce::jmin (1.0f, strip.getHeight())));
        const auto below = card.withTrimmedTop (strip.getHeight());
        // A shadow below the header strip. It is cut to what is left of the card, so a card no
        // higher than the strip gets an empty area.
        const auto gradientArea = below.withHeight (juce::jmin (below.getHeight(), 15.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (alpha * 0.15f), 0.0f, gradientArea.getY(),
                                                 juce::Colours::transparentBlack, 0.0f, gradientArea.getBottom(), false));
        g.fillRect (gradientArea);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (quor::FrameworkFonts::getLatoBold (14.0f));
    // The same 10 px margin as the cards use, so the text sits at the top of the stack.
    const auto d = juce::jmax (getWidth() - 20, 0), e = juce::jmax (getHeight() - 20, 0);
    g.drawText (getText(), juce::Rectangle<int> (10, 10, d, juce::jmin (e, 24)), juce::Justification::centred);
}

} // namespace nodeflow
