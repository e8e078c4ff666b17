/*
 * Builds, lays out and checks the page elements that hold other elements, along with a few plain
 * ones: empty space, host content and markdown. A container turns the "Children" list of its JSON
 * into elements it owns, gives each one the state object it stores into, and refreshes it. Size
 * changes then travel upwards through relayout(). A check runs the children in order and stops at
 * the first failure. Branch departs from this: it keeps one child, so its check relies on an
 * earlier refreshContent().
 */
#include "components/multipage/factory/Containers.h"

#include "components/multipage/AssetProblems.h"
#include "components/multipage/factory/Displays.h"

#include "components/look_and_feel/FrameworkFonts.h"

namespace quor::multipage::factory
{

namespace ids = property_ids;
using simple_css::FlexboxComponent;
using simple_css::Selector;

// --- Container ---------------------------------------------------------------------------------

Container::Container (Dialog& d, int width, const juce::var& description) : PageBase (d, width, description)
{
    setSize (width, 0);
}

Container::~Container()
{
    // Deletes the children while codeChildren and childFactory still exist. Left to the members'
    // own destruction, the children would go last, as childElements is declared first.
    childElements.clear();
}

juce::String Container::applyEditedJson (Container& target, const juce::var& object)
{
    target.checkState (object);
    relayout();
    return {};
}

void Container::relayout()
{
    refreshVisibilityAndLayout();
    refreshUpwards();
}

// Creates the elements but does not refresh them. An entry the factory does not know, or whose
// create() gives null, is skipped, so childElements can be shorter than the JSON list: of three
// entries with an unknown second one, the third ends up at index 1.
void Container::buildChildren()
{
    const auto children = description[ids::Children];

    // Detaches the elements in childElements and nothing else, so other child components, such as
    // a List's fold bar, stay where they are.
    for (auto* c : childElements)
        removeChildComponent (c);

    childElements.clear();

    if (auto* list = children.getArray())
    {
        for (const auto& child : *list)
        {
            if (auto info = childFactory.create (child))
            {
                if (auto element = info->create (ownerDialog, getWidth()))
                {
                    // childElements takes ownership here; addFlexChild() receives a plain
                    // reference.
                    auto* e = childElements.add (element.release());
                    addFlexChild (*e);
                }
            }
        }
    }
    else if (auto* o = description.getDynamicObject())
    {
        // A missing or malformed list is replaced by an empty one. The var shares its object with
        // the JSON it came from, so the new property shows up there too.
        o->setProperty (ids::Children, juce::Array<juce::var>());
    }
}

// Has to run after buildChildren(), which empties childElements. The code children therefore
// follow the JSON ones, also in the index a Branch selects by.
void Container::addCodeChildren()
{
    for (auto& info : codeChildren)
    {
        if (auto element = info->create (ownerDialog, getWidth()))
        {
            auto* e = childElements.add (element.release());
            addFlexChild (*e);
        }
    }
}

void Container::refreshContent()
{
    initialiseBase();

    // Narrows the scope before the children receive it. With the id "audio" and a scope of {}, the
    // scope becomes {"audio": {}} and the children store into the inner object. Without an id the
    // children share the container's own scope.
    if ((bool) description[ids::UseChildState] && ! elementId.isNull())
    {
        if (auto* scope = valueScope.getDynamicObject())
        {
            if (scope->hasProperty (elementId))
            {
                valueScope = scope->getProperty (elementId);
            }
            else
            {
                juce::var child (new juce::DynamicObject());
                // Both vars refer to the same object, so what the children store later appears in
                // the outer scope without being copied back.
                scope->setProperty (elementId, child);
                valueScope = child;
            }
        }
    }

    buildChildren();
    addCodeChildren();

    for (auto* child : childElements)
    {
        // The state object has to be in place before the child's refreshContent(), which reads the
        // child's value.
        child->assignStateObject (valueScope);

        // A value already in the state wins over the child's initial value: with {"name": "x"} in
        // the scope, the child "name" drops its own start value before it is refreshed.
        if (auto* o = valueScope.getDynamicObject(); o != nullptr && ! child->getElementId().isNull() && o->hasProperty (child->getElementId()))
            child->discardInitialValue();

        child->refreshContent();
    }

    updateChildVisibility();
}

void Container::discardInitialValue()
{
    PageBase::discardInitialValue();

    for (auto* c : childElements)
        c->discardInitialValue();
}

// Returns the first failure; the children after it are not run, so inputs that store their value
// during the check keep what was stored before.
juce::Result Container::checkState (const juce::var& globalState)
{
    for (auto* c : childElements)
        if (auto r = c->runCheck (globalState); r.failed())
            return r;

    return juce::Result::ok();
}

// Creates one element at the place its JSON has in "Children", so the entry should be in that list
// before the call. Objects are compared by identity: an equal object parsed separately is not
// found, and its element goes to the end.
void Container::addChildFromJson (const juce::var& child, bool shouldRelayout)
{
    int index = -1;

    if (auto* list = description[ids::Children].getArray())
        index = list->indexOf (child);

    auto info = childFactory.create (child);

    if (info == nullptr)
        return;

    auto element = info->create (ownerDialog, getWidth());

    if (element == nullptr)
        return;

    auto* e = element.release();

    // Index -1 appends. So does a rebuild with distinct entries: the entry at index 2 meets at
    // most two elements, which makes its index at least the size.
    if (index < 0 || index >= childElements.size())
        childElements.add (e);
    else
        childElements.insert (index, e);

    addFlexChild (*e);

    // The style collection of the CSS root is applied before the refresh; a container that is not
    // under such a root skips this.
    if (auto* root = simple_css::CSSRootComponent::find (this))
        e->applyCollection (root->css);

    e->refreshContent();

    // With false, a caller can add several children without a layout run after each of them.
    if (shouldRelayout)
        relayout();
}

void Container::rebuildFromJson()
{
    const juce::ScopedValueSetter<bool> suspended (ownerDialog.restyleSuspended, true);

    for (auto* c : childElements)
        removeChildComponent (c);

    childElements.clear();

    if (auto* list = description[ids::Children].getArray())
        for (const auto& child : *list)
            addChildFromJson (child, false);

    ownerDialog.restyle();
}

// Children that are no longer attached to this container are left out. The layout runs even when
// there are no children, which is how refreshContent() ends in a relayout.
void Container::updateChildVisibility()
{
    for (auto* c : childElements)
        if (c->getParentComponent() == this)
            setChildVisibility (*c, c->readVisibility());

    relayout();
}

// --- Column, List, Branch ----------------------------------------------------------------------

Column::Column (Dialog& d, int width, const juce::var& description) : Container (d, width, description)
{
    setDefaultStyleText ("display:flex; flex-direction: row; flex-wrap: nowrap;height: auto;width:100%; gap: 10px;");
}

// The bar is made here and nowhere else. A list built without it keeps foldBar null even if
// applyEditedJson() sets foldable later, which is why the other methods test both.
List::List (Dialog& d, int width, const juce::var& description) : Container (d, width, description)
{
    setDefaultStyleText ("display:flex; flex-direction: column; flex-wrap: nowrap;height: auto;width:100%; gap: 10px;");

    foldable = (bool) description[ids::Foldable];
    folded = (bool) description[ids::Folded];
    title = description[ids::Text].toString();

    if (foldable)
    {
        foldBar = std::make_unique<juce::TextButton> (title);
        // The bar's toggle state is the live fold state: on means folded, and refreshFold() reads
        // it from there.
        foldBar->setClickingTogglesState (true);
        foldBar->setToggleState (folded, juce::dontSendNotification);
        foldBar->setWantsKeyboardFocus (false);
        foldBar->onClick = [this] { refreshFold(); };
        Helpers::writeClassSelectors (foldBar.get(), { Selector (".fold-bar") }, true);
        addFlexChild (*foldBar);
    }
}

Dialog::PropertyList List::createDefaultProperties() const
{
    return { { ids::Text, juce::var ("Title") }, { ids::Foldable, juce::var (false) }, { ids::Folded, juce::var (false) } };
}

// Changes the fields; the new folded value reaches the bar with the next refreshContent().
juce::String List::applyEditedJson (Container& target, const juce::var& object)
{
    Container::applyEditedJson (target, object);
    foldable = (bool) object[ids::Foldable];
    folded = (bool) object[ids::Folded];
    title = object[ids::Text].toString();
    return {};
}

// Puts the list back to the configured fold state. A click changes the bar and not the folded
// field, so the user's folding lasts until the next refresh.
void List::refreshContent()
{
    Container::refreshContent();

    if (foldable && foldBar != nullptr)
    {
        foldBar->setToggleState (folded, juce::dontSendNotification);
        refreshFold();
    }
}

void List::refreshFold()
{
    if (! foldable || foldBar == nullptr)
        return;

    const bool hide = foldBar->getToggleState();

    // The fold bar is exempt by identity: with a help button it is not the first child.
    for (auto* c : getChildren())
        if (c != foldBar.get())
            visibilityOverrides[c] = { false, hide, false };

    // The order matters. The first pass applies the overrides, so that the automatic height is
    // measured without the hidden children; the second places the children in the new size; the
    // containers above follow last.
    refreshVisibilityAndLayout();
    setSize (getWidth(), (int) getAutoHeightForWidth ((float) getWidth()));
    refreshVisibilityAndLayout();
    refreshUpwards();
}

Branch::Branch (Dialog& d, int width, const juce::var& description) : Container (d, width, description)
{
    setDefaultStyleText ("display:flex; flex-direction: column; flex-wrap: nowrap;height: auto;width:100%; gap: 10px;");
}

// Does not use the container's version: every child is created, but the chosen one alone is
// refreshed. The value is an index into the JSON children followed by the code children, and 0 is
// chosen when nothing is stored.
void Branch::refreshContent()
{
    initialiseBase();
    selectedIndex = (int) readValue (0);
    buildChildren();
    addCodeChildren();

    if (juce::isPositiveAndBelow (selectedIndex, childElements.size()))
    {
        // Runs backwards so that a removal does not shift the indexes still to come. With three
        // children and index 1, child 2 goes, then child 0, which leaves the chosen one first.
        for (int i = childElements.size(); --i >= 0;)
            if (i != selectedIndex)
            {
                removeChildComponent (childElements[i]);
                childElements.remove (i);
            }

        childElements.getFirst()->refreshContent();
    }
    else
    {
        // A negative or too large index leaves the branch empty, and checkState() then fails.
        for (auto* c : childElements)
            removeChildComponent (c);

        childElements.clear();
    }

    relayout();
}

juce::Result Branch::checkState (const juce::var& globalState)
{
    if (childElements.isEmpty())
        return juce::Result::fail ("No branch selected");

    return childElements.getFirst()->runCheck (globalState);
}

// --- Spacer, Placeholder, MarkdownText ----------------------------------------------------------

Spacer::Spacer (Dialog& d, int width, const juce::var& description) : PageBase (d, 0, description)
{
    setSize (width, 0);
}

DummyContent::DummyContent (Dialog& d, const juce::var& object)
    : PlaceholderContentBase (d, object), contentType (object[ids::ContentType].toString())
{
}

void DummyContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 26));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 178));
    g.drawRect (getLocalBounds(), 1);
    g.setFont (FrameworkFonts::getSourceCodeProRegular (14.0f));
    g.drawText ("Placeholder for " + contentType, getLocalBounds(), juce::Justification::centred, true);
}

Placeholder::Placeholder (Dialog& d, int width, const juce::var& description) : PageBase (d, width, description)
{
    content = d.createPlaceholderContent (description);

    if (content == nullptr)
        content = std::make_unique<DummyContent> (d, description);

    setDefaultStyleText ("display:flex;min-height:32px;width:100%;");
    Helpers::writeDefaultStyle (*content, "width:100%;height:100%;");
    addFlexChild (*content);
    setSize (width, 0);
}

// The content may be any component. One that does not implement PlaceholderContentBase has nothing
// to refresh, and checkState() lets it pass.
void Placeholder::refreshContent()
{
    if (auto* c = dynamic_cast<PlaceholderContentBase*> (content.get()))
        c->refreshContent();
}

juce::Result Placeholder::checkState (const juce::var& globalState)
{
    if (auto* c = dynamic_cast<PlaceholderContentBase*> (content.get()))
        return c->checkState (globalState);

    return juce::Result::ok();
}

MarkdownText::MarkdownText (Dialog& d, int width, const juce::var& description) : PageBase (d, width, description)
{
    Helpers::writeClassSelectors (this, { Selector (".markdown") }, true);

    // Images "/id" come from the dialog's image assets.
    display.renderer.setImageProvider (new AssetImageProvider (&display.renderer, d.getState()));

    // The display is as high as its whole text: the element's automatic height follows it,
    // so a dialog text never hides its later paragraphs behind a scroll box.
    display.resizeToFitText = true;
    // No gap: the element holds the display alone, and half a gap above and below it (as the
    // layout gives every item of a row) would push the text's last lines out of the element.
    setDefaultStyleText ("width: 100%; height: auto; gap: 0px;");
    Helpers::writeDefaultStyle (display, "width: 100%;");
    addFlexChild (display);
    setSize (width, 0);
}

juce::String MarkdownText::expandVariables (const juce::String& text, State* state)
{
    return PageBase::expandVariables (state != nullptr ? state->globalState : juce::var(), text);
}

// Text starting with "${" names a text asset, while other text has its variables expanded:
// "${intro}" is loaded, "Hello $name" is filled in. Without a State an asset reference is shown as
// it stands.
void MarkdownText::refreshContent()
{
    initialiseBase();
    auto text = description[ids::Text].toString();

    if (text.startsWith ("${"))
    {
        if (auto* s = ownerDialog.getState())
        {
            // A text that cannot be shown says why, in the display and at the element.
            if (auto problem = describeAssetProblem (*s, text, Asset::Type::Text); problem.isNotEmpty())
            {
                display.setBounds (display.getX(), display.getY(), getWidth(), 0);
                display.setText (problem);
                showAssetProblem (problem);
                return;
            }

            text = s->loadText (text, true);
        }
    }
    else
    {
        text = expandText (text);
    }

    // The width has to be set before the text, which is wrapped to it; the height of 0 is replaced
    // when the display grows to fit.
    display.setBounds (display.getX(), display.getY(), getWidth(), 0);
    display.setText (text);
}

void MarkdownText::resized()
{
    PageBase::resized();
}

} // namespace quor::multipage::factory
