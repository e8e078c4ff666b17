#include "components/multipage/MultipageDialog.h"
#include "components/multipage/ScriptRunner.h"

#include "components/multipage/ScriptElement.h"
#include "components/multipage/factory/Containers.h"
#include "tools/text/ParserTextCheck.h"

namespace quor::multipage
{

namespace ids = property_ids;
using simple_css::FlexboxComponent;
using simple_css::Selector;

namespace
{
int hashOf (const juce::String& text)
{
    int h = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        h = (int) (31u * (unsigned) h + (unsigned) *p);

    return h;
}

juce::String unquote (const juce::String& s)
{
    if (s.length() >= 2 && ((s.startsWithChar ('"') && s.endsWithChar ('"')) || (s.startsWithChar ('\'') && s.endsWithChar ('\''))))
        return s.substring (1, s.length() - 1);

    return s;
}

/** "{BIND::name}" gives name; without the closing "}" the rest of the text. */
juce::String getBoundName (const juce::String& code)
{
    auto rest = code.fromFirstOccurrenceOf ("{BIND::", false, false);
    return rest.containsChar ('}') ? rest.upToFirstOccurrenceOf ("}", false, false) : rest;
}
} // namespace

Selector Dialog::PageBase::createSelector (const juce::var& d)
{
    const auto id = d[ids::ID].toString();
    return id.isNotEmpty() ? Selector ("#" + id) : Selector (simple_css::ElementType::Div);
}

Dialog::PageBase::PageBase (Dialog& owner, int, const juce::var& d)
    : FlexboxComponent (createSelector (d)), ownerDialog (owner), description (d)
{
    valueScope = owner.getGlobalState();
    applyClassAndStyle (false);

    const auto help = d[ids::Help].toString();

    if (help.isNotEmpty())
    {
        helpToggle = std::make_unique<HelpButton> (owner, help);
        addFlexChild (*helpToggle);
        Helpers::writeClassSelectors (helpToggle.get(), { Selector (".help-button") }, true);
        Helpers::writeDefaultStyle (*helpToggle, "order: 1000; height: 24px; width: 32px;");
    }

    if (auto* o = d.getDynamicObject(); o != nullptr && o->hasProperty (ids::Value))
        startValue = d[ids::Value];

    const auto id = d[ids::ID].toString();

    if (id.isNotEmpty())
        elementId = juce::Identifier (id);
}

Dialog::PageBase::~PageBase()
{
    masterReference.clear();
    openPopup.reset();
}

juce::Result Dialog::PageBase::runCheck (const juce::var& globalState)
{
    if (extraCheck)
    {
        auto r = extraCheck (this, globalState);

        if (r.failed())
        {
            ownerDialog.setCurrentErrorElement (this);
            return r;
        }
    }

    auto r = checkState (globalState);

    if (r.failed() && ownerDialog.getCurrentErrorElement() == nullptr)
        ownerDialog.setCurrentErrorElement (this);

    return r;
}

juce::var Dialog::PageBase::readValue (const juce::var& defaultValue) const
{
    if (elementId.isNull())
        return defaultValue;

    if (auto* o = valueScope.getDynamicObject(); o != nullptr && o->hasProperty (elementId))
        return o->getProperty (elementId);

    return defaultValue;
}

void Dialog::PageBase::storeValue (const juce::var& newValue)
{
    auto* scope = valueScope.getDynamicObject();

    if (elementId.isNull() || scope == nullptr)
        return;

    // The kinds first: a stored double from a state file never reads a new text as a number
    // (parser_text::equals reads one inside two arrays as toDouble does).
    if (scope->hasProperty (elementId) && scope->getProperty (elementId).hasSameTypeAs (newValue)
        && parser_text::equals (scope->getProperty (elementId), newValue))
        return;

    if (! scope->hasProperty (elementId) && newValue.isVoid())
        return;

    if (auto* s = ownerDialog.getState(); s != nullptr && s->globalState.getDynamicObject() == scope)
    {
        const auto line = "state." + elementId.toString() + " = " + juce::JSON::toString (newValue, true, 15);
        s->eventLogger.sendMessage (isOnMessageThread() ? juce::sendNotificationSync : juce::sendNotificationAsync,
                                    MessageType::ValueChange, line);
    }

    ownerDialog.undoManager.perform (new UndoableVarAction (valueScope, elementId, newValue));
}

juce::String Dialog::PageBase::resolveValueText() const
{
    const auto text = readValue ("").toString();

    if (text.startsWith ("${"))
        if (auto* s = ownerDialog.getState())
            return s->loadText (text, false);

    return text;
}

juce::String Dialog::PageBase::expandProperty (const juce::Identifier& id) const
{
    return expandText (description[id].toString());
}

juce::String Dialog::PageBase::expandText (juce::String text) const
{
    auto* s = ownerDialog.getState();
    return s != nullptr ? expandVariables (s->globalState, std::move (text)) : text;
}

namespace
{
juce::String expandWithDepth (const juce::var& globalState, const juce::String& text, int depth)
{
    if (! text.containsChar ('$'))
        return text;

    // A value that names itself, or a longer loop, stops here and stays as written.
    if (depth >= Dialog::PageBase::maxExpansionDepth)
        return text;

    juce::String result;
    const auto length = text.length();
    int i = 0;

    const auto isNameChar = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_'; };

    while (i < length - 1)
    {
        const auto c = text[i];

        if (c != '$')
        {
            result << c;
            ++i;
            continue;
        }

        int end = i + 1;

        while (end < length && isNameChar (text[end]))
            ++end;

        const auto name = text.substring (i + 1, end);

        if (name.isNotEmpty())
        {
            const auto value = globalState.isObject() ? globalState[juce::Identifier (name)].toString() : juce::String();

            if (value.isNotEmpty())
                result << expandWithDepth (globalState, value, depth + 1);
        }

        i = end;
    }

    if (i < length)
        result << text[i];

    return result;
}
} // namespace

juce::String Dialog::PageBase::expandVariables (const juce::var& globalState, juce::String text)
{
    return expandWithDepth (globalState, text, 0);
}

juce::StringArray Dialog::PageBase::getItemList() const
{
    const auto items = description[ids::Items];
    juce::StringArray list;

    if (auto* a = items.getArray())
    {
        for (const auto& v : *a)
            list.add (unquote (v.toString()).trim());
    }
    else
    {
        for (const auto& line : juce::StringArray::fromLines (items.toString()))
            list.add (unquote (line.trim()));
    }

    juce::StringArray result;

    for (const auto& s : list)
        if (s.trim().isNotEmpty())
            result.add (s);

    return result;
}

void Dialog::PageBase::initialiseBase()
{
    if (findParentComponentOfClass<ModalPopup>() == nullptr)
        ownerDialog.refreshBroadcaster.addListener (*this, [] (PageBase& p, bool b) { p.refreshLook (b); });

    applyClassAndStyle (false);

    if (! startValue.isVoid() && ! startValue.isUndefined())
    {
        storeValue (startValue);
        startValue = juce::var();
    }
}

void Dialog::PageBase::fireValueEvent (const juce::String& eventType, juce::DynamicObject::Ptr scriptObject)
{
    auto* s = ownerDialog.getState();

    if (s == nullptr)
        return;

    const auto code = description[ids::Code].toString();

    if (code.startsWith ("{BIND::"))
    {
        juce::var args[] = { elementId.toString(), readValue() };
        s->callNativeFunction (getBoundName (code), juce::var::NativeFunctionArgs (s->globalState, args, 2), nullptr);
        return;
    }

    if (code.isEmpty() && eventHandlers.isEmpty())
        return;

    engineRef = s->createJavascriptEngine();

    if (scriptObject == nullptr)
        scriptObject = new Element (*s, description);

    const auto where = describeScriptElement (description) + " (" + eventType + ")";

    const auto result = s->runScript (where, [&] (juce::JavascriptEngine& engine) {
        engine.registerNativeObject ("this", scriptObject.get());
        auto r = juce::Result::ok();

        if (code.trim().isNotEmpty())
            engine.evaluate (code, &r);

        for (const auto& h : eventHandlers)
        {
            if (r.failed())
                break;

            if (h.eventName == eventType)
            {
                // The arguments refer to their "this" value: it must outlive them.
                const juce::var thisObject (scriptObject.get());
                juce::var::NativeFunctionArgs args (thisObject, nullptr, 0);
                s->scripts.keepDeadline (engine);
                engine.callFunctionObject (scriptObject.get(), h.function, args, &r);
            }
        }

        engine.registerNativeObject ("this", nullptr);
        return r;
    });

    if (result.failed())
    {
        s->logScriptFailure (result); // where it ran, then the engine's line and column
        ownerDialog.setCurrentErrorElement (this);
        toggleHelpPopup (result.getErrorMessage());
    }
}

void Dialog::PageBase::showAssetProblem (const juce::String& problem)
{
    if (problem.isEmpty())
        return;

    if (auto* s = ownerDialog.getState())
        s->logMessage (MessageType::FileOperation, "ERROR: " + problem);

    if (getOpenPopup() == nullptr)
    {
        ownerDialog.setCurrentErrorElement (this);
        toggleHelpPopup (problem);
    }
}

void Dialog::PageBase::toggleHelpPopup (const juce::String& text)
{
    if (openPopup != nullptr)
    {
        openPopup.reset();
        return;
    }

    juce::Component* root = &ownerDialog;

    // Popups are children of the root: they are closed after the walk, not while it runs.
    juce::Array<juce::WeakReference<PageBase>> withPopups;

    callRecursive (root, [&] (PageBase* p) {
        if (p->openPopup != nullptr)
            withPopups.add (p);
        return false;
    });

    for (auto& p : withPopups)
        if (auto* element = p.get())
            element->openPopup.reset();

    if (text.isEmpty())
        return;

    auto popup = std::make_unique<ModalHelp> (text, *this);
    auto* p = popup.get();
    openPopup = std::move (popup);
    root->addAndMakeVisible (p);

    const auto b = root->getLocalArea (this, getLocalBounds());
    const int w = juce::jmin (root->getWidth(), juce::jmax (500, p->getWidth()));
    int x = b.getX() + (b.getWidth() - w) / 2;
    x = juce::jlimit (0, juce::jmax (0, root->getWidth() - w), x);
    int y = juce::jlimit (0, juce::jmax (0, root->getHeight() - p->getHeight()), b.getBottom() - 6);
    p->setBounds (x, y, w, juce::jmin (p->getHeight(), root->getHeight()));
    p->resized();
    p->setAlpha (0.0f);
    juce::Desktop::getInstance().getAnimator().fadeIn (p, 200);
    p->toFront (false);
}

void Dialog::PageBase::applyClassAndStyle (bool force)
{
    juce::Component* target = wrapperMode ? getChildComponent (0) : this;

    if (target == nullptr)
        return;

    const bool first = lastClassHash == 0 && lastStyleHash == 0;
    bool written = false;

    const auto classText = description[ids::Class].toString();
    const auto classHash = hashOf (classText);

    if (classHash != lastClassHash || force)
    {
        lastClassHash = classHash;
        std::vector<Selector> selectors;

        for (auto token : juce::StringArray::fromTokens (classText, " ", ""))
            if (token.isNotEmpty())
                selectors.push_back (Selector (token.startsWithChar ('.') ? token : "." + token));

        Helpers::writeClassSelectors (target, selectors, false);
        written = true;
    }

    const auto styleText = description[ids::Style].toString();
    const auto styleHash = hashOf (styleText);

    if (styleHash != lastStyleHash || force)
    {
        lastStyleHash = styleHash;
        Helpers::setInlineStyle (*target, styleText);
        written = true;
    }

    if (written && ! first)
    {
        simple_css::callRecursiveOnContainers (this, [] (simple_css::FlexboxContainer& c) {
            if (auto* comp = dynamic_cast<juce::Component*> (&c))
                Helpers::invalidateCache (comp);
            return false;
        });

        if (! ownerDialog.restyleSuspended)
            ownerDialog.restyle();
    }
}

Dialog::PageBase::VisibilityRecord Dialog::PageBase::readVisibility() const
{
    const auto v = description[ids::Visibility].toString();

    if (v == "Default")
        return { false, false, false };
    if (v == "Hidden")
        return { false, true, false };
    if (v == "Placeholder")
        return { false, true, true };

    return { true, false, false };
}

juce::var Dialog::PageBase::getTypeText() const
{
    auto* o = description.getDynamicObject();
    return o != nullptr && o->hasProperty (ids::Type) ? description[ids::Type] : juce::var ("");
}

void Dialog::PageBase::setCheckFunctionIfEmpty (const CheckFunction& f)
{
    if (! extraCheck)
        extraCheck = f;
}

void Dialog::PageBase::setChildVisibility (juce::Component& child, const VisibilityRecord& r)
{
    visibilityOverrides[&child] = { r.forceShown, r.hidden, r.keepsPlace };
}

bool Dialog::PageBase::handlePropertyChange (const juce::Identifier& id)
{
    static const juce::Array<juce::Identifier> content { ids::Items, ids::EmptyText, ids::Help, ids::Multiline, ids::Text,
                                                         ids::Tooltip, ids::Source, ids::Target, ids::Enabled, ids::Autofocus };

    if (content.contains (id))
    {
        refreshContent();
        resized();
        repaint();
    }
    else if (id == ids::NoLabel || id == ids::Folded || id == ids::Height)
    {
        if (auto* parent = findParentComponentOfClass<PageBase>())
            parent->refreshContent();
    }
    else if (id == ids::Visibility)
    {
        if (auto* parent = findParentComponentOfClass<factory::Container>())
            parent->updateChildVisibility();
    }
    else if (id == ids::Style || id == ids::Class)
    {
        applyClassAndStyle (true);
        ownerDialog.css.clearCache (this);
    }
    else
    {
        // The rebuild deletes this element: nothing of it is touched afterwards.
        auto& dialog = ownerDialog;
        dialog.refreshCurrentPage();
    }

    return true;
}

bool Dialog::PageBase::callRecursive (juce::Component* root, const std::function<bool (PageBase*)>& f)
{
    return quor::callRecursive (root, [&f] (juce::Component* c) {
        if (auto* p = dynamic_cast<PageBase*> (c))
            return f (p);
        return false;
    });
}

// --- HelpButton and ModalHelp -------------------------------------------------------------------

Dialog::PageBase::HelpButton::HelpButton (Dialog& d, const juce::String& text)
    : QuorShapeButton ("help", nullptr, d, "help"), helpText (text)
{
    setWantsKeyboardFocus (false);
    onClick = [this] {
        if (auto* p = findParentComponentOfClass<PageBase>())
            p->toggleHelpPopup (helpText);
    };
}

Dialog::PageBase::ModalHelp::ModalHelp (const juce::String& t, PageBase& element)
    : FlexboxComponent (Selector (".help-popup")),
      closeButton ("close", nullptr, element.getOwnerDialog(), "close"),
      text (t)
{
    juce::Component::SafePointer<PageBase> target (&element);
    closeButton.onClick = [target] {
        if (target.getComponent() != nullptr)
            juce::MessageManager::callAsync ([target] {
                if (auto* again = target.getComponent())
                    again->toggleHelpPopup ({});
            });
    };

    Helpers::writeClassSelectors (&textDisplay, { Selector (".help-text") }, true);
    Helpers::writeClassSelectors (&closeButton, { Selector (".help-close") }, true);
    Helpers::writeDefaultStyle (textDisplay, "width: 100%;");
    textDisplay.setText (text);
    addFlexChild (textDisplay);
    addFlexChild (closeButton);

    setRootComponent (simple_css::CSSRootComponent::find (&element));

    const int w = juce::jmax (400, element.getWidth() + 20);
    setSize (w, 10);

    if (auto* root = simple_css::CSSRootComponent::find (&element))
        applyCollection (root->css);

    const auto h = getAutoHeightForWidth ((float) w);
    setSize (w, juce::jmax (40, (int) h));
}

// --- ModalPopup -------------------------------------------------------------------------------

Dialog::ModalPopup::ModalPopup (Dialog& parent, PageInfo::Ptr i)
    : FlexboxComponent (Selector (".modal-bg")),
      parentDialog (parent),
      info (i),
      panel (Selector (".modal-popup")),
      bottomRow (Selector (".modal-bottom")),
      contentArea (Selector (".modal-content"))
{
    setDefaultStyleText ("position: absolute; background: rgba(128,128,128, 0.8);");
    panel.setDefaultStyleText ("background: #161616;display:flex;width: 100%;flex-direction: column;margin: 120px 90px;padding: 20px;");
    contentArea.setDefaultStyleText ("display: flex;flex-direction: row;width: 100%;flex-grow: 1;");
    bottomRow.setDefaultStyleText ("width: 100%;height: auto;");

    addFlexChild (panel);
    panel.addFlexChild (contentArea);
    panel.addFlexChild (bottomRow);
    bottomRow.addFlexChild (okButton);
    bottomRow.addSpacer();
    bottomRow.addFlexChild (cancelButton);

    Helpers::writeSelectorsToProperties (&okButton, { ".modal-button", "#modal-ok" });
    Helpers::writeSelectorsToProperties (&cancelButton, { ".modal-button", "#modal-cancel" });

    setWantsKeyboardFocus (true);
    panel.addMouseListener (this, false);
    okButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { dismiss(); };
}

Dialog::ModalPopup::~ModalPopup()
{
    panel.removeMouseListener (this);
}

void Dialog::ModalPopup::showContent()
{
    if (info == nullptr)
        return;

    content = info->create (parentDialog, parentDialog.getWidth());

    if (content == nullptr)
        return;

    contentArea.addFlexChild (*content);

    // The page's elements start from the popup's own state object: it goes to them as their
    // scope instead of swapping the State's global object, which jobs may be using.
    if (info->stateObject.getDynamicObject() != nullptr)
        content->assignStateObject (info->stateObject);

    content->refreshContent();
}

void Dialog::ModalPopup::confirm()
{
    if (content == nullptr)
    {
        dismiss();
        return;
    }

    const auto scope = info->stateObject.getDynamicObject() != nullptr ? info->stateObject
                                                                         : Dialog::getGlobalProperty (parentDialog, {});

    if (content->runCheck (scope).wasOk())
        dismiss();
}

void Dialog::ModalPopup::dismiss()
{
    parentDialog.setCurrentErrorElement (nullptr);

    if (isShowing())
        juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), 0.0f, 100, true, 1.0, 1.0);

    setVisible (false);
}

void Dialog::ModalPopup::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == this || e.eventComponent == &panel)
        dismiss();
}

bool Dialog::ModalPopup::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        okButton.triggerClick();
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }

    return false;
}

} // namespace quor::multipage
