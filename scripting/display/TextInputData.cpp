/*
 * Places a text editor inside a parent component and hands its final text to a script callback at
 * most once. Show builds the editor; the return key, the escape key, a focus loss and finish all
 * go through the host's forward, which collects the result from takeResult and then calls the
 * script. The done flag is shared by these paths: takeResult and dismiss set it, and from then on
 * show and later events have no effect. The editor lives in a shared host, so it can outlast this
 * object until the message thread deletes it.
 */
#include "scripting/display/TextInputData.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/MainControllerOf.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

namespace
{
/** A number property as an int: missing or non-finite values read as 0. */
int intProperty (const juce::var& properties, const char* id)
{
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined: 3e9 becomes 1000000, while 2.7 is cut to 2.
    const auto d = parser_text::toDouble (properties.getProperty (id, 0));
    return std::isfinite (d) ? (int) juce::jlimit (-1.0e6, 1.0e6, d) : 0;
}

juce::Colour colourProperty (const juce::var& properties, const char* id, juce::uint32 fallback)
{
    // The void default tells a missing colour from one set to 0, which is still converted instead
    // of taking the fallback.
    const auto v = properties.getProperty (id, juce::var());
    return v.isVoid() || v.isUndefined() ? juce::Colour (fallback) : getColourFromVar (v);
}
} // namespace

/** The editor and its key and focus events (message thread). The owner link is cut, under
    ownerLock, when the input goes; events after that do nothing. Nothing runs under the lock
    that could end the input: the editor is deleted and the callback queued after it. */
struct TextInputData::EditorHost : public juce::TextEditor::Listener,
                                   public std::enable_shared_from_this<EditorHost>
{
    void textEditorReturnKeyPressed (juce::TextEditor&) override { forward (true); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { forward (false); }
    void textEditorFocusLost (juce::TextEditor&) override { forward (false); }

    void forward (bool ok)
    {
        // The callback may delete the input and with it the owner's reference to this host; this
        // one keeps the host alive until the function returns.
        const auto keepAlive = shared_from_this();
        Finished finished;

        {
            const juce::ScopedLock sl (ownerLock);

            if (owner == nullptr)
                return;

            // Empty when the input has already ended, so both steps below are skipped. The result
            // carries its own copy of the callback, as the owner may be gone once the lock is
            // released.
            finished = owner->takeResult (ok);
        }

        finished.editor.reset();

        if (finished.callback != nullptr && finished.callback->isCallable())
            finished.callback->call (finished.args, 2);
    }

    /** Takes the editor out of its parent; it stops reporting first (its focus loss while it goes). */
    std::unique_ptr<juce::TextEditor> releaseEditor()
    {
        // Moving first leaves the member null, so a nested call finds nothing to release and
        // getEditor returns null.
        auto outgoing = std::move (editor);

        if (outgoing != nullptr)
        {
            outgoing->removeListener (this);

            if (auto* p = outgoing->getParentComponent())
                p->removeChildComponent (outgoing.get());
        }

        return outgoing;
    }

    juce::CriticalSection ownerLock;
    TextInputData* owner = nullptr;
    std::unique_ptr<juce::TextEditor> editor;
};

TextInputData::TextInputData (ProcessorWithScriptingContent* processor, const juce::var& props, const juce::var& f)
    : ControlledObject (mainControllerOf (processor)),
      properties (props),
      callback (processor, nullptr, f, 2),
      host (std::make_shared<EditorHost>())
{
    host->owner = this;
    parentId = props.getProperty ("parentComponent", "").toString();
    callback.holdStrongReference();

    if (auto* object = props.getDynamicObject(); object != nullptr && object->hasProperty ("alignment"))
    {
        auto r = juce::Result::ok();
        // A text that cannot be read gives centred; without the property, alignment keeps its
        // initial value.
        const auto j = getJustificationFromVar (object->getProperty ("alignment").toString(), &r);
        alignment = r.wasOk() ? j : juce::Justification (juce::Justification::centred);
    }
}

// Taking the lock waits for a forward that is still inside takeResult. Off the message thread, the
// queued lambda holds its own reference to the host.
TextInputData::~TextInputData()
{
    {
        const juce::ScopedLock sl (host->ownerLock);
        host->owner = nullptr;
    }

    // Only the message thread touches the editor: a shown one closes there, silently.
    if (juce::MessageManager::existsAndIsCurrentThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        host->releaseEditor();
    else
        juce::MessageManager::callAsync ([h = host] { h->releaseEditor(); });
}

juce::TextEditor* TextInputData::getEditor() const
{
    return host->editor.get();
}

// Without a font name the height is fixed at 14 and fontSize is ignored. The fontStyle property
// counts only when no custom typeface has the name.
juce::Font TextInputData::createFont() const
{
    const auto fontName = properties.getProperty ("fontName", "").toString();

    if (fontName.isEmpty())
        return juce::Font (14.0f);

    const auto size = parser_text::toDouble (properties.getProperty ("fontSize", 13.0));
    const auto height = std::isfinite (size) ? (float) juce::jlimit (1.0, 1000.0, size) : 13.0f;

    if (auto* mc = getMainController())
        if (auto typeface = mc->getFontHandler().findCustomTypeface (fontName))
            return juce::Font (typeface).withHeight (height);

    const auto style = properties.getProperty ("fontStyle", "plain").toString();
    return juce::Font (fontName, style, height);
}

void TextInputData::show (juce::Component* parent)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (done.load() || parent == nullptr)
        return;

    // A second show replaces the earlier editor without calling the script.
    host->releaseEditor();
    host->editor = std::make_unique<juce::TextEditor>();
    auto& e = *host->editor;
    parent->addAndMakeVisible (e);
    e.addListener (host.get());

    const int h = intProperty (properties, "height"), w = intProperty (properties, "width");
    const int y = intProperty (properties, "y"), x = intProperty (properties, "x");

    // A missing or zero size selects a strip across the parent's top, and x and y are ignored:
    // width 200 with height 0 still gives the full width.
    if (w < 1 || h < 1)
        e.setBounds (0, 0, parent->getWidth(), defaultHeight);
    else
        e.setBounds (x, y, w, h);

    const auto bg = colourProperty (properties, "bgColour", defaultBgColour);
    const auto text = colourProperty (properties, "textColour", defaultTextColour);
    e.setColour (juce::TextEditor::backgroundColourId, bg);
    e.setColour (juce::TextEditor::textColourId, text);
    e.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff000000));
    e.setColour (juce::TextEditor::highlightColourId, text.withAlpha ((juce::uint8) 0x80));
    e.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    e.setColour (juce::CaretComponent::caretColourId, text);

    e.setFont (createFont());
    e.setBorder (juce::BorderSize<int> (0));
    e.setJustification (alignment);
    e.setText (properties.getProperty ("text", "").toString(), false);
    e.selectAll();

    // The editor may be deleted within the 100 ms, which turns the safe pointer null.
    juce::Component::SafePointer<juce::TextEditor> safe (&e);
    juce::Timer::callAfterDelay (100, [safe]
    {
        if (safe != nullptr && safe->isShowing())
            safe->grabKeyboardFocus();
    });
}

void TextInputData::finish (bool ok)
{
    JUCE_ASSERT_MESSAGE_THREAD
    host->forward (ok);
}

// Forward calls this with ownerLock held, so the destructor cannot finish meanwhile.
TextInputData::Finished TextInputData::takeResult (bool ok)
{
    Finished f;

    if (done.load() || host->editor == nullptr)
        return f;

    done.store (true);
    f.args[0] = ok;
    // The text must be read before releaseEditor, which empties the host's pointer.
    f.args[1] = host->editor->getText();
    f.callback = std::make_unique<WeakCallbackHolder> (callback);
    // Show returns early once done is set, so the script's object can be let go here.
    properties = juce::var();

    // Deleted by the caller, outside the lock: the editor goes inside its own key or focus
    // event, which JUCE allows.
    f.editor = host->releaseEditor();
    return f;
}

// Closes the editor without calling the script; a later finish gets an empty result.
void TextInputData::dismiss()
{
    JUCE_ASSERT_MESSAGE_THREAD
    done.store (true);
    host->releaseEditor();
}

} // namespace quor
