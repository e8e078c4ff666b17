/*
 * Shows text in a code editor and, when there is a target, parses it and hands the result on. All
 * three constructors end in setUp, but only the one given a panel makes the text editable. F5
 * leads to apply, which prefers a callback over the edited panel. Both routes parse first and
 * leave the target untouched when that fails.
 */
#include "components/panels/JSONEditor.h"
#include "components/script_debug/CodeEditorColours.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContent.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/floating_tiles/LayoutJsonCheck.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "core/main_controller/PresetHandler.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

namespace
{
juce::String asJsonText (const juce::var& v)
{
    // Multi-line output with at most 8 decimal places: 0.123456789 is shown as 0.12345679, and
    // applying the text passes on the rounded number.
    return juce::JSON::toString (v, false, 8);
}

juce::Result defaultParse (const juce::String& text, juce::var& result)
{
    // Serves the callback route when no parse function is set; the panel route has its own layout
    // check. Nesting is limited by maxJsonDepth.
    return parser_text::parseJson (text, JSONEditor::maxJsonDepth, result);
}

void showParseError (const juce::Result& r)
{
    PresetHandler::showMessageWindow ("JSON Parser Error", r.getErrorMessage(), 3);
}
} // namespace

JSONEditor::JSONEditor (FloatingTileContent* panel)
{
    setName ("JSON Editor");
    editedPanel = panel;
    editedPanelComponent = panel != nullptr ? panel->asComponent() : nullptr;
    ownedTokeniser = std::make_unique<JavascriptTokeniser>();
    tokeniser = ownedTokeniser.get();
    // The tokeniser must be set before this call, because setUp passes it to the code editor. A
    // null panel gives an empty editor that can still be typed in.
    setUp (panel != nullptr ? asJsonText (panel->toDynamicObject()) : juce::String(), true);
}

JSONEditor::JSONEditor (const juce::String& text, juce::CodeTokeniser* tokeniserToUse)
{
    setName ("External Script Preview");
    // Not owned here, so the caller's tokeniser has to outlive this editor.
    tokeniser = tokeniserToUse;
    setUp (text, false);
}

JSONEditor::JSONEditor (const juce::var& value)
{
    ownedTokeniser = std::make_unique<JavascriptTokeniser>();
    tokeniser = ownedTokeniser.get();
    setUp (asJsonText (value), false);
}

JSONEditor::~JSONEditor()
{
    doc.removeListener (this);
    // The code editor refers to doc and the tokeniser, so it is deleted while both still exist,
    // whatever the order of the members.
    editor = nullptr;
}

void JSONEditor::setUp (const juce::String& text, bool editable)
{
    doc.replaceAllContent (text);
    // Without this the first undo would take the loaded text away again.
    doc.clearUndoHistory();
    doc.setSavePoint();

    editor = std::make_unique<juce::CodeEditorComponent> (doc, tokeniser);
    editor->setReadOnly (! editable);

    setDarkCodeEditorColours (*editor);

    // "Consolas" is the framework's embedded Source Code Pro.
    editor->setFont (FrameworkFonts::getSourceCodeProRegular (17.0f));
    addAndMakeVisible (*editor);
    // Registered after the fill above, so loading the text does not reach this listener.
    doc.addListener (this);

    status = std::make_unique<juce::Label>();
    status->setColour (juce::Label::backgroundColourId, juce::Colour (0xff363636));
    status->setColour (juce::Label::textColourId, juce::Colours::white);
    status->setFont (juce::Font (14.0f));
    status->setEditable (false);
    addAndMakeVisible (*status);

    applyButton = std::make_unique<juce::TextButton> ("Apply");
    applyButton->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    applyButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xa2616161));
    applyButton->addListener (this);
    addAndMakeVisible (*applyButton);

    // These limits act on dragging the corner only; other code can still set a smaller size, which
    // resized has to cope with.
    constrainer.setMinimumWidth (200);
    constrainer.setMinimumHeight (300);
    resizer = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    addAndMakeVisible (*resizer);
}

void JSONEditor::setParseFunction (ParseFunction f)
{
    parseFunction = std::move (f);
    // Setting either function turns automatic closing off, so closeAfterApply has to be switched
    // on after both are set.
    closeAfterApply = false;
}

void JSONEditor::setApplyCallback (ApplyCallback f)
{
    applyCallback = std::move (f);
    closeAfterApply = false;
}

void JSONEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    // At 400 x 300 the editor is 276 high, the status 350 wide and the button 50 wide. Below a
    // height of 24 the bar takes everything and the editor height becomes 0, not negative.
    const int barHeight = juce::jmin (h, 24);
    const int buttonWidth = juce::jmin (w, 50);

    applyButton->setBounds (w - buttonWidth, h - barHeight, buttonWidth, barHeight);
    status->setBounds (0, h - barHeight, w - buttonWidth, barHeight);
    editor->setBounds (0, 0, w, h - barHeight);
    // Covers the button's bottom right corner and stays reachable because it was added last, in
    // front of the button.
    resizer->setBounds (w - 12, h - 12, 12, 12);
}

void JSONEditor::markChanged()
{
    // Changes within initialFillMilliseconds of createdAt are taken as part of the filling and
    // leave the status bar alone.
    if (juce::Time::getMillisecondCounter() - createdAt < initialFillMilliseconds)
        return;

    status->setColour (juce::Label::backgroundColourId, juce::Colour (0x22ff0000));
    status->setText ("Press F5 or Apply to apply the changes", juce::dontSendNotification);
}

bool JSONEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Only a plain F5 applies; with a modifier the key is reported as unused and can travel on to
    // the parent.
    if (key.getKeyCode() == juce::KeyPress::F5Key && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown()
        && ! mods.isCommandDown())
        return apply();

    return false;
}

// True means that a target existed, not that the text was applied: a parse error also returns
// true. False means there is neither a callback nor a live panel component.
bool JSONEditor::apply()
{
    if (applyCallback)
    {
        applyWithCallbacks();
        return true;
    }

    if (editedPanelComponent != nullptr)
    {
        applyToObject();
        return true;
    }

    return false;
}

void JSONEditor::applyWithCallbacks()
{
    juce::var parsed;
    const auto r = parseFunction ? parseFunction (doc.getAllContent(), parsed) : defaultParse (doc.getAllContent(), parsed);

    if (r.failed())
    {
        showParseError (r);
        return;
    }

    applyCallback (parsed);

    if (closeAfterApply)
    {
        // The editor may be deleted during the 200 ms wait, so the timer holds a safe pointer.
        // Outside a FloatingTilePopup nothing is closed.
        juce::Component::SafePointer<JSONEditor> safeThis (this);

        juce::Timer::callAfterDelay (200, [safeThis]
        {
            if (safeThis != nullptr)
                if (auto* popup = safeThis->findParentComponentOfClass<FloatingTilePopup>())
                    popup->closePopup();
        });
    }
}

void JSONEditor::applyToObject()
{
    if (editedPanelComponent == nullptr || editedPanel == nullptr)
        return;

    // The same checks as any layout read from outside: nesting, tile count, finite sizes.
    juce::var parsed;
    const auto r = LayoutJsonCheck::checkText (doc.getAllContent(), parsed);

    if (r.failed())
    {
        showParseError (r);
        return;
    }

    editedPanel->fromDynamicObject (parsed);

    if (auto* tile = editedPanel->getParentTile())
    {
        FloatingTile::refreshParentContainer (tile);
        tile->resized();
        tile->repaint();
    }

    if (auto* c = editedPanelComponent.getComponent())
        c->repaint();
}

} // namespace quor
