/*
 * Draws a script panel and runs its popup close button. A paint tries its sources in a fixed order
 * and stops at the first that applies: live animation, recorded draw actions, style-sheet box,
 * plain two-colour box. The panel registers with its draw handler and close button in the
 * constructor and leaves both in the destructor; the handler is held weakly, so one destroyed
 * earlier reads as null. A click on the close button walks up the parents to the nearest
 * PopupHost, which does the closing.
 */
#include "BorderPanel.h"

#include "components/look_and_feel/StyleSheetLookAndFeel.h"
#include "tools/simple_css/Renderer.h"

namespace quor
{

juce::Image BorderPanel::getCloseIcon()
{
    // The hash is the icon's key in JUCE's image cache. The cache may drop an image nobody holds;
    // the next call then draws it again.
    constexpr juce::int64 hash = 0x51e7b1c0c105e;
    auto img = juce::ImageCache::getFromHashCode (hash);

    if (img.isValid())
        return img;

    img = juce::Image (juce::Image::ARGB, 48, 48, true);

    {
        juce::Graphics g (img);
        g.setColour (juce::Colour (0xFF1A1A1A));
        g.fillEllipse (2.0f, 2.0f, 44.0f, 44.0f);
        g.setColour (juce::Colours::white);
        g.drawEllipse (6.0f, 6.0f, 36.0f, 36.0f, 3.0f);

        juce::Path cross;
        cross.startNewSubPath (17.0f, 17.0f);
        cross.lineTo (31.0f, 31.0f);
        cross.startNewSubPath (31.0f, 17.0f);
        cross.lineTo (17.0f, 31.0f);
        g.strokePath (cross, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    juce::ImageCache::addImageToCache (img, hash);
    return img;
}

BorderPanel::BorderPanel (DrawActions::Handler* handler) : drawHandler (handler)
{
    closeButton.setVisible (true);
    addAndMakeVisible (closeButton);

    if (handler != nullptr)
        handler->addDrawActionListener (this);

    closeButton.addListener (this);

    const auto icon = getCloseIcon();
    // One icon serves all three button states; only the white overlay changes, from none to about
    // 5% (0x0D of 255) under the mouse and 10% (0x1A) when pressed. The final 0.0 alpha threshold
    // makes the icon's transparent corners clickable too.
    closeButton.setImages (false, true, true,
                           icon, 1.0f, juce::Colours::transparentBlack,
                           icon, 1.0f, juce::Colours::white.withAlpha ((juce::uint8) 0x0D),
                           icon, 1.0f, juce::Colours::white.withAlpha ((juce::uint8) 0x1A), 0.0f);
}

void BorderPanel::paintShaderErrors (juce::Graphics& g, const juce::String& errors)
{
    // A dark band over the panel's top with the compile errors in red, one line each, as many
    // as the panel's height holds.
    const auto lines = juce::StringArray::fromLines (errors);
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain);
    const auto lineHeight = 15;
    // With 10 error lines in a panel 100 pixels high, (100 - 4) / 15 gives 6 lines and a band of
    // 94 pixels. A panel too low for one line still shows one, its band cut to the panel's height.
    const auto numShown = juce::jmax (1, juce::jmin (lines.size(), (getHeight() - 4) / lineHeight));
    const auto band = getLocalBounds().withHeight (juce::jmin (getHeight(), numShown * lineHeight + 4));

    g.setColour (juce::Colour (0xE0141414));
    g.fillRect (band);
    g.setColour (juce::Colour (0xFFFF3B30));
    g.setFont (font);

    for (int i = 0; i < numShown; ++i)
        g.drawText (lines[i], band.getX() + 4, band.getY() + 2 + i * lineHeight, band.getWidth() - 8, lineHeight,
                    juce::Justification::centredLeft, true);
}

BorderPanel::~BorderPanel()
{
    if (auto* h = drawHandler.get())
        h->removeDrawActionListener (this);

    closeButton.removeListener (this);
    masterReference.clear();
}

void BorderPanel::paint (juce::Graphics& g)
{
    if (auto a = animation.lock())
    {
        a->render (g, {});
        return;
    }

    if (usesDrawActions)
    {
        // JUCE paints nothing behind an opaque component, so the panel must cover all its pixels
        // itself, even with no actions to replay.
        if (isOpaque())
            g.fillAll (juce::Colours::black);

        if (auto* h = drawHandler.get())
        {
            DrawActions::Handler::Iterator it (h);
            it.render (g, this);

            if (const auto errors = h->getShaderErrorText(); errors.isNotEmpty())
                paintShaderErrors (g, errors);
        }

        return;
    }

    if (paintStyleSheetBox (g))
        return;

    const auto b = borderSize;
    // A stroke is centred on its outline, so insetting by half the border keeps it inside the
    // panel: 100 pixels wide with a border of 4 gives x = 2 and w = 96. For a popup that becomes x
    // = 14 and w = 72.
    auto x = b - b * 0.5f;
    auto y = x;
    auto w = juce::jmax (0.0f, (float) getWidth() - b);
    auto h = juce::jmax (0.0f, (float) getHeight() - b);

    if (isPopupPanel)
    {
        x += 12.0f;
        y += 12.0f;
        w = juce::jmax (0.0f, w - 24.0f);
        h = juce::jmax (0.0f, h - 24.0f);
    }

    if (w <= 0.0f || h <= 0.0f || x < 0.0f)
        return;

    if (colour1 == colour2)
        g.setColour (colour1);
    else
        g.setGradientFill (juce::ColourGradient (colour1, 0.0f, 0.0f, colour2, 0.0f, (float) getHeight(), false));

    if (b > 0.0f)
    {
        if (borderRadius != 0.0f)
            g.fillRoundedRectangle (x, y, w, h, borderRadius);
        else
            g.fillRect (x, y, w, h);

        g.setColour (borderColour);
        g.drawRoundedRectangle (x, y, w, h, borderRadius, b);
        return;
    }

    if (borderRadius == 0.0f)
        g.fillAll();
    else
        g.fillRoundedRectangle (x, y, w, h, borderRadius);
}

bool BorderPanel::paintStyleSheetBox (juce::Graphics& g)
{
    if (dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&getLookAndFeel()) == nullptr)
        return false;

    // Nothing is drawn before root and sheet are both found, so on false the caller can still
    // paint its plain box.
    auto* root = simple_css::CSSRootComponent::find (this);
    auto sheet = root != nullptr ? root->css.getForComponent (this) : nullptr;

    if (sheet == nullptr)
        return false;

    simple_css::Renderer r (this, root->stateWatcher);
    const auto state = simple_css::Renderer::getPseudoClassState (this);
    root->stateWatcher.setPseudoState (this, sheet, state);

    const auto area = getLocalBounds().toFloat();
    r.drawBackground (g, area, sheet);

    if (const auto text = sheet->getText ({}, simple_css::PseudoState (state)); text.isNotEmpty())
        r.renderText (g, area, text, sheet);

    return true;
}

void BorderPanel::resized()
{
    // isPopupPanel is a plain field: changing it neither places nor hides the button until the
    // next resized().
    if (isPopupPanel)
        closeButton.setBounds (getWidth() - 24, 0, 24, 24);
    else
        closeButton.setVisible (false);
}

void BorderPanel::buttonClicked (juce::Button*)
{
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        if (auto* host = dynamic_cast<PopupHost*> (p))
        {
            host->closePopupOfPanel (*this);
            return;
        }
    }
}

} // namespace quor
