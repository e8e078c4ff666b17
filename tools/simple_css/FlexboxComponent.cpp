/*
 * Lays out child components as a CSS flexbox, driven by style sheets looked up through a root
 * component. applyCollection() stores the sheets of a component and its direct children and
 * recurses into nested containers; refreshVisibilityAndLayout() then sets visibility and calls
 * resized(), which builds a juce::FlexBox in createFlexBox() and performs it. collectLayoutPass()
 * and the per-child cache behind it supply order, position and flex items; the cache is dropped
 * when children change or sheets are applied. The auto size methods measure the children for an
 * enclosing layout, and the viewport class sizes its scrolled content with them.
 */
#include "tools/simple_css/FlexboxComponent.h"

#include "tools/simple_css/ExpressionParser.h"
#include "tools/markdown/SimpleMarkdownDisplay.h"
#include "tools/simple_css/Animator.h"
#include "tools/simple_css/Renderer.h"

#include <algorithm>
#include <optional>

namespace quor::simple_css
{

namespace
{
// The layout code looks up margins, padding, positions and bounds with this state 0, so the state
// used for drawing has no part in them.
const PseudoState flexPlainState (0);

bool isColumnDirection (juce::FlexBox::Direction d)
{
    return d == juce::FlexBox::Direction::column || d == juce::FlexBox::Direction::columnReverse;
}

bool isColumnDirectionIndex (int direction) { return direction == 2 || direction == 3; }

// Gives -1 when the sheet has no keyword database. Callers then lay out as for a single row, since
// -1 is neither a wrapping mode nor a column direction.
int flexKeywordIndex (const StyleSheet& s, const char* name)
{
    return s.keywordDatabase != nullptr ? s.getKeywordIndex ({ name, 0 }) : -1;
}

/** JUCE's item for a child without a sheet: everything unassigned but the minimum sizes. */
juce::FlexItem unstyledFlexItem (juce::Component* c)
{
    juce::FlexItem item;
    item.associatedComponent = c;
    return item;
}

FlexboxContainer* asFlexContainer (juce::Component* c) { return dynamic_cast<FlexboxContainer*> (c); }
} // namespace

// Visits the component before its children and stops at the first callback that returns true.
// Plain components are walked through as well, so a container nested inside one is still reached.
// The callback must not add or remove children, because the loop runs over the live child list.
bool callRecursiveOnContainers (juce::Component* root, const std::function<bool (FlexboxContainer&)>& f)
{
    if (root == nullptr)
        return false;

    if (auto* container = asFlexContainer (root); container != nullptr && f (*container))
        return true;

    for (auto* child : root->getChildren())
        if (callRecursiveOnContainers (child, f))
            return true;

    return false;
}

// Text child -------------------------------------------------------------------------------

FlexboxComponent::SimpleTextDisplay::SimpleTextDisplay (ElementType type) : elementType (type) {}

void FlexboxComponent::SimpleTextDisplay::setText (const juce::String& newText)
{
    // Equal text returns early, which spares the layout of the whole tree below.
    if (newText == text)
        return;

    text = newText;

    // New text can change the size this display asks for, so the layout is run again from the
    // root. Before the display has a parent there is no root, and the text is just stored.
    if (auto* root = CSSRootComponent::find (getParentComponent()))
        if (auto* c = dynamic_cast<juce::Component*> (root))
            c->resized();

    repaint();
}

void FlexboxComponent::SimpleTextDisplay::paint (juce::Graphics& g)
{
    auto* root = CSSRootComponent::find (getParentComponent());

    if (root == nullptr)
        return;

    auto sheet = root->css.getForComponent (this);

    if (sheet == nullptr)
        return;

    Renderer r (this, root->stateWatcher);
    root->stateWatcher.setPseudoState (this, sheet, 0);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    r.drawBackground (g, { 0.0f, 0.0f, w, h }, sheet);
    // The text is inset by 2 pixels on the left and right. At a width of 3 the difference would be
    // -1, so it is held at 0.
    r.renderText (g, { 2.0f, 0.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h) }, text, sheet);
}

// Construction and painting ----------------------------------------------------------------

FlexboxComponent::FlexboxComponent (const Selector& s) : selector (s)
{
    setOpaque (false);

    if (selector.type != SelectorType::Type)
        Helpers::writeSelectorsToProperties (this, { selector.toString() });

    // Hovering and pressing trigger a repaint, and paint() then reads the current drawing state
    // again.
    setRepaintsOnMouseActivity (true);
}

FlexboxComponent::~FlexboxComponent()
{
    // Deleting an owned child removes it from this component, which calls childrenChanged(). Doing
    // it here means layoutCache still exists when that call clears it.
    textDisplays.clear();
    spacers.clear();
}

void FlexboxComponent::paint (juce::Graphics& g)
{
    // Nothing is drawn until applyCollection() has supplied a sheet and a root is found; the root
    // is then remembered for later paints.
    if (css == nullptr)
        return;

    if (rootComponent == nullptr)
        rootComponent = CSSRootComponent::find (this);

    if (rootComponent == nullptr)
        return;

    Renderer r (this, rootComponent->stateWatcher);
    rootComponent->stateWatcher.setPseudoState (this, css, r.getDrawingState());
    r.applyMargin = applyMargin;
    r.drawBackground (g, getLocalBounds().toFloat(), css);
}

// Container interface ----------------------------------------------------------------------

void FlexboxComponent::setDefaultStyleText (const juce::String& text) { Helpers::writeDefaultStyle (*this, text); }

void FlexboxComponent::applyCollection (StyleSheet::Collection& collection)
{
    // The old child sheets and cached items go before the new ones are read, so no layout can mix
    // values from two collections.
    css = collection.getForComponent (this);
    childSheets.clear();
    layoutCache.clear();

    for (auto* child : getChildren())
    {
        if (auto sheet = collection.getForComponent (child))
        {
            childSheets[child] = sheet;
            child->setMouseCursor (sheet->getMouseCursor());
        }

        // Nested containers get their sheets before this one is laid out, because their measured
        // sizes enter this layout.
        if (auto* container = asFlexContainer (child))
            container->applyCollection (collection);
    }

    refreshVisibilityAndLayout();
    repaint();
}

void FlexboxComponent::addFlexChild (juce::Component& child)
{
    addAndMakeVisible (child);

    // Under a root the child's sheet is looked up at once; otherwise the child stays without one
    // until applyCollection() runs. No layout is started here.
    if (auto* root = CSSRootComponent::find (this))
        childSheets[&child] = root->css.getForComponent (&child);
}

void FlexboxComponent::addStyledFlexChild (juce::Component& child)
{
    addFlexChild (child);

    // A FlexboxComponent child also needs sheets for its own children, which addFlexChild() does
    // not fetch.
    if (auto* root = CSSRootComponent::find (this))
        if (auto* fc = dynamic_cast<FlexboxComponent*> (&child))
            fc->applyCollection (root->css);
}

void FlexboxComponent::refreshUpwards()
{
    // Goes from the inside out, so that an outer container measures inner ones whose visibility is
    // already up to date. Plain components on the way are skipped.
    refreshVisibilityAndLayout();

    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* container = asFlexContainer (p))
            container->refreshVisibilityAndLayout();
}

void FlexboxComponent::refreshVisibilityAndLayout()
{
    for (auto* child : getChildren())
    {
        auto sheet = childSheets[child];

        // A child without a sheet keeps the visibility it has.
        if (sheet == nullptr)
            continue;

        auto shown = sheet->getPropertyValueString ({ "display", 0 }) != "none";

        // Overrides are applied on top of the sheet, and forceHidden beats forceVisible: a child
        // with "display: none" and both flags set stays hidden.
        if (auto it = visibilityOverrides.find (child); it != visibilityOverrides.end())
            shown = (shown || it->second.forceVisible) && ! it->second.forceHidden;

        child->setVisible (shown);
    }

    // Marks the visible containers in the whole subtree, this one included, so that their next
    // resized() also reaches nested containers whose size stays the same. Returning false keeps
    // the walk going to the end.
    callRecursiveOnContainers (this, [] (FlexboxContainer& c)
    {
        if (auto* comp = dynamic_cast<juce::Component*> (&c); comp != nullptr && comp->isVisible())
            c.relayoutChildren = true;

        return false;
    });

    // Without a size or a sheet there is nothing to lay out yet; a later resize or
    // applyCollection() does it.
    if (getWidth() > 0 && getHeight() > 0 && css != nullptr)
        resized();
}

// Children ---------------------------------------------------------------------------------

void FlexboxComponent::addSpacer()
{
    // Selector and style are written before the spacer is added, because addFlexChild() may look
    // up its sheet immediately. "flex-grow: 1" lets it take up free room along the main axis.
    auto* spacer = spacers.add (new juce::Component());
    Helpers::writeSelectorsToProperties (spacer, { ".spacer" });
    Helpers::writeDefaultStyle (*spacer, "flex-grow: 1;");
    addFlexChild (*spacer);
}

FlexboxComponent::SimpleTextDisplay* FlexboxComponent::addTextElement (const juce::StringArray& selectors, const juce::String& text)
{
    // textDisplays owns the display, so the returned pointer must not be deleted by the caller.
    auto* display = textDisplays.add (new SimpleTextDisplay (textElementType));
    addFlexChild (*display);
    Helpers::writeDefaultStyle (*display, "background: rgba(0, 0, 0, 0)");

    if (! selectors.isEmpty())
        Helpers::writeSelectorsToProperties (display, selectors);

    // Set after adding, so that setText() can find the root through the parent and run the layout
    // with the new text.
    display->setText (text);
    return display;
}

void FlexboxComponent::turnIntoWrapper()
{
    // A second call would read the selectors already cleared here and overwrite those moved to the
    // child.
    if (wrapperMode)
        return;

    wrapperMode = true;

    // The id and classes are collected first, since the steps below erase them from this
    // component. They move to the first child, which must have been added by then, or they are
    // lost.
    juce::StringArray texts;
    texts.add (Helpers::getIdSelector (this).toString());

    for (const auto& s : Helpers::getClassSelectorFromComponent (this))
        texts.add (s.toString());

    selector = Selector (ElementType::Div);

    if (auto* first = getChildComponent (0))
        Helpers::writeSelectorsToProperties (first, texts);

    getProperties().remove ("id");
    Helpers::writeSelectorsToProperties (this, {});
    Helpers::setInlineStyle (*this, "display: flex; gap: 0px; width: auto; height: auto;");
}

void FlexboxComponent::updateShapeButtonColours (juce::ShapeButton& b)
{
    auto sheet = childSheets[&b];

    if (sheet == nullptr)
        return;

    auto colour = [&sheet] (int state)
    {
        juce::Rectangle<float> area;
        return sheet->getColourOrGradient (area, { "background", state }, juce::Colours::transparentBlack).first;
    };

    // setColours() takes the normal, mouse-over and pressed colours in this order, read from the
    // sheet with states 0, 8 and 256. Of a gradient only the colour part is used.
    b.setColours (colour (0), colour (8), colour (256));
}

// Layout -----------------------------------------------------------------------------------

bool FlexboxComponent::isIncludedInLayout (juce::Component* child) const
{
    const auto it = visibilityOverrides.find (child);

    if (it == visibilityOverrides.end())
        return child->isVisible();

    // forceInclude wins over the other flags, forceHidden among them, so a child can be invisible
    // and still keep its room in the layout.
    if (it->second.forceInclude)
        return true;

    return ! it->second.forceHidden && (child->isVisible() || it->second.forceVisible);
}

std::pair<juce::Component*, juce::Component*> FlexboxComponent::getFirstAndLastChild()
{
    const auto pass = collectLayoutPass();
    return { pass.first, pass.last };
}

void FlexboxComponent::childrenChanged()
{
    // Cache entries are found by child index, and adding, removing or reordering a child shifts
    // those indices.
    layoutCache.clear();
}

FlexboxComponent::LayoutPass FlexboxComponent::collectLayoutPass()
{
    LayoutPass pass;
    const auto numChildren = (size_t) getNumChildComponents();

    // Resized before the loop because the pass keeps pointers to the entries, which would dangle
    // if the vector grew while they are collected.
    if (layoutCache.size() != numChildren)
        layoutCache.resize (numChildren);

    pass.children.reserve (numChildren);

    // The children in layout order are sorted by (order, index), an unset order counting -1;
    // the first and the last are the least and the greatest of these pairs.
    const LayoutPass::Child* first = nullptr;
    const LayoutPass::Child* last = nullptr;
    auto before = [] (const LayoutPass::Child& a, const LayoutPass::Child& b)
    { return a.order != b.order ? a.order < b.order : a.index < b.index; };

    for (size_t i = 0; i < numChildren; ++i)
    {
        auto* child = getChildComponent ((int) i);

        if (! isIncludedInLayout (child))
            continue;

        LayoutPass::Child c { child, (int) i, nullptr, nullptr, -1, 0 };

        if (const auto it = childSheets.find (child); it != childSheets.end() && it->second != nullptr)
        {
            c.sheet = it->second.get();
            c.cached = &updateCachedChild (i, child, it->second);
            c.order = c.cached->order;
            c.position = c.cached->position;
        }

        pass.children.push_back (c);
    }

    // A second loop, since first and last point into pass.children and may be taken only once it
    // has stopped growing. With orders 2, unset, unset the sorted children are the second, third
    // and first, so first is the second child and last is the first one.
    for (const auto& c : pass.children)
    {
        // Position types 2 and 3 are placed by their own bounds in createFlexBox(), so they cannot
        // be an end of the flow.
        if (c.position == 2 || c.position == 3)
            continue;

        if (first == nullptr || before (c, *first))
            first = &c;

        if (last == nullptr || before (*last, c))
            last = &c;
    }

    // Handed out as component pointers, which do not depend on where the vector's elements live.
    pass.first = first != nullptr ? first->component : nullptr;
    pass.last = last != nullptr ? last->component : nullptr;
    return pass;
}

FlexboxComponent::CachedChild& FlexboxComponent::updateCachedChild (size_t index, juce::Component* child, const StyleSheet::Ptr& sheet)
{
    auto& e = layoutCache[index];

    // Another component at this index makes the entire entry invalid, including the remembered
    // first and last flags.
    if (e.component != child)
    {
        e = {};
        e.component = child;

        // The kind of a component never changes: containers and markdown displays measure
        // their content on each pass, buttons and text displays are kept with their text.
        if (asFlexContainer (child) != nullptr || dynamic_cast<SimpleMarkdownDisplay*> (child) != nullptr)
            e.kind = CachedChild::Kind::measured;
        else if (dynamic_cast<juce::Button*> (child) != nullptr)
            e.kind = CachedChild::Kind::button;
        else if (dynamic_cast<SimpleTextDisplay*> (child) != nullptr)
            e.kind = CachedChild::Kind::text;
    }

    const auto* animator = sheet->animator;
    const auto animating = animator != nullptr && ! animator->items.isEmpty()
                           && std::any_of (animator->items.begin(), animator->items.end(),
                                           [&sheet] (const Animator::Item* i) { return i->sheet == sheet; });

    // The entry holds as long as the sheet object and its change count are the same and no
    // transition of this sheet is running.
    if (e.sheet == sheet && e.changeCount == sheet->getChangeCount() && ! animating)
        return e;

    // A running transition may move any value: the entry is read afresh and kept for no one.
    e.sheet = animating ? nullptr : sheet;
    e.changeCount = sheet->getChangeCount();
    // The stored flex item was made from the old values and must be built again on the next
    // request.
    e.hasItem = false;
    e.position = sheet->getPositionType (flexPlainState);
    e.order = -1;

    const auto text = sheet->getPropertyValueString ({ "order", 0 });

    // A missing "order" stays at -1, so those children sort before one with "order: 0".
    if (text.isNotEmpty())
        e.order = text.getIntValue();

    return e;
}

juce::FlexItem FlexboxComponent::getCachedFlexItem (CachedChild& e, juce::Component* child, StyleSheet& sheet, juce::Rectangle<float> area)
{
    // The size of these children depends on content that can change without any change to sheet or
    // area, so their item is not kept.
    if (e.kind == CachedChild::Kind::measured)
        return sheet.getFlexItem (child, area);

    const juce::String* text = nullptr;

    // The static casts rely on kind, which updateCachedChild() set from dynamic casts on this same
    // component.
    if (e.kind == CachedChild::Kind::button)
        text = &static_cast<juce::Button*> (child)->getButtonText();
    else if (e.kind == CachedChild::Kind::text)
        text = &static_cast<SimpleTextDisplay*> (child)->text;

    // The area belongs to the key because relative sizes such as "50%" depend on it, and the text
    // because it can set the size of a button or text display. Other children have a null text and
    // skip that test.
    if (e.sheet != nullptr && e.hasItem && e.area == area && (text == nullptr || e.text == *text))
        return e.item;

    e.item = sheet.getFlexItem (child, area);
    // Stays false while a transition runs, as the entry then has no sheet, so the next pass
    // measures again.
    e.hasItem = e.sheet != nullptr;
    e.area = area;
    e.text = text != nullptr ? *text : juce::String();
    return e.item;
}

float FlexboxComponent::gapFor (juce::Rectangle<float> area, bool halve) const
{
    if (css == nullptr)
        return 0.0f;

    const auto text = css->getPropertyValueString ({ "gap", 0 });

    if (text.isEmpty())
        return 0.0f;

    // Percentages refer to the width of the area, and a negative gap becomes 0. With "10px" the
    // result is 10, or 5 when halved for use as a margin on both sides of a child.
    auto v = ExpressionParser::evaluate (text, { true, area, 16.0f });
    v = std::isfinite (v) ? juce::jlimit (0.0f, 1.0e6f, v) : 0.0f;
    return halve ? v * 0.5f : v;
}

FlexboxComponent::LayoutData FlexboxComponent::createFlexBox()
{
    LayoutData d;
    d.area = getLocalBounds().toFloat();

    if (css == nullptr)
        return d;

    // The margin comes off first and the padding off what remains. applyMargin is false where the
    // owner subtracts a margin itself, as FlexboxViewport does.
    if (applyMargin)
        d.area = css->getArea (d.area, { "margin", flexPlainState });

    d.area = css->getArea (d.area, { "padding", flexPlainState });
    d.flexBox = css->getFlexBox();

    const auto halfGap = gapFor (d.area, true);
    auto pass = collectLayoutPass();
    const auto first = pass.first, last = pass.last;
    const auto column = isColumnDirection (d.flexBox.flexDirection);
    d.flexBox.items.ensureStorageAllocated ((int) pass.children.size());

    for (auto& c : pass.children)
    {
        auto* child = c.component;
        static const juce::Identifier firstChild ("first-child"), lastChild ("last-child");
        const auto isFirst = child == first, isLast = child == last;

        // A styled child's flags are written when they change (the entry remembers the last
        // written ones); others are written on each pass.
        if (c.cached == nullptr || c.cached->flagsWritten != (isFirst ? 1 : 0) + (isLast ? 2 : 0))
        {
            child->getProperties().set (firstChild, isFirst);
            child->getProperties().set (lastChild, isLast);

            // Encoded as 1 for first plus 2 for last, so an only child stores 3.
            if (c.cached != nullptr)
                c.cached->flagsWritten = (isFirst ? 1 : 0) + (isLast ? 2 : 0);
        }

        // Two neighbours contribute half a gap each. In a row of three with a gap of 10, the left
        // and right margins are 0 and 5, 5 and 5, then 5 and 0, which leaves 10 between children
        // and nothing at the outer ends.
        juce::FlexItem::Margin margin (halfGap);

        if (child == first)
            (column ? margin.top : margin.left) = 0.0f;
        if (child == last)
            (column ? margin.bottom : margin.right) = 0.0f;

        juce::FlexItem item;

        if (c.sheet != nullptr)
        {
            if (c.position == 2 || c.position == 3)
            {
                // Such a child is placed within the padded area by its own bounds and never
                // becomes a flex item, so it takes no room from the others.
                const auto b = c.sheet->getBounds (d.area, flexPlainState);
                d.absoluteChildren.push_back ({ child, { juce::roundToInt (b.getX()), juce::roundToInt (b.getY()),
                                                         juce::roundToInt (b.getWidth()), juce::roundToInt (b.getHeight()) } });
                continue;
            }

            item = getCachedFlexItem (*c.cached, child, *c.sheet, d.area);
        }
        else
        {
            item = unstyledFlexItem (child);
        }

        // Set on the copy after the cache lookup: the margin depends on being first or last, which
        // can change while the cached item stays valid.
        item.margin = margin;
        d.flexBox.items.add (item);
    }

    return d;
}

void FlexboxComponent::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    if (wrapperMode)
    {
        // A wrapper has no flex layout of its own; its first child fills it.
        if (auto* first = getChildComponent (0))
            first->setBounds (getLocalBounds());

        return;
    }

    auto d = createFlexBox();

    // Taken before the layout, to be compared afterwards. Safe pointers are used because laying
    // out one child may run code that deletes another.
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, juce::Rectangle<int>>> remembered;

    if (relayoutChildren)
        for (auto* child : getChildren())
            if (child->isVisible() && asFlexContainer (child) != nullptr)
                remembered.push_back ({ child, child->getBounds() });

    d.flexBox.performLayout (d.area);

    for (auto& [child, bounds] : d.absoluteChildren)
    {
        // Brought to the front without taking keyboard focus. This can reorder the children and so
        // clear layoutCache, which is why it waits until the pass no longer needs the cache.
        child->toFront (false);
        child->setBounds (bounds);
    }

    // setBounds() calls resized() only when the size changes. A container that kept its size would
    // miss changes further down, so it is called directly here.
    for (auto& [child, bounds] : remembered)
        if (child != nullptr && child->getWidth() == bounds.getWidth() && child->getHeight() == bounds.getHeight())
            child->resized();

    relayoutChildren = false;
}

void FlexboxComponent::setClassEnabled (const Selector& s, bool add)
{
    juce::Component* target = this;

    // turnIntoWrapper() moved the classes to the first child, so they are switched there.
    if (wrapperMode)
        target = getChildComponent (0);

    if (target == nullptr)
        return;

    auto classes = Helpers::getClassSelectorFromComponent (target);

    if (add)
    {
        // Adding a class that is already present leaves the list as it is.
        if (std::none_of (classes.begin(), classes.end(), [&s] (const Selector& c) { return c.matches (s); }))
            classes.push_back (s);
    }
    else
    {
        classes.erase (std::remove_if (classes.begin(), classes.end(), [&s] (const Selector& c) { return c.matches (s); }),
                       classes.end());
    }

    Helpers::writeClassSelectors (target, classes, false);

    auto* root = CSSRootComponent::find (getParentComponent());

    if (root == nullptr)
        return;

    auto sheet = root->css.getForComponent (this);

    // A class that leads to the same sheet costs no layout. A different sheet may change this
    // component's size, so the containers above are refreshed too.
    if (sheet != css)
    {
        css = sheet;
        refreshUpwards();
    }
}

float FlexboxComponent::clampHeight (const juce::FlexItem& item)
{
    // Limits of 0 or below count as unset. A height of 10 with a minimum of 20 becomes 20, and 80
    // with a maximum of 50 becomes 50.
    auto h = item.height;

    if (item.minHeight > 0.0f && item.minHeight > h)
        h = item.minHeight;
    if (item.maxHeight > 0.0f && item.maxHeight < h)
        h = item.maxHeight;

    return h;
}

juce::FlexItem FlexboxComponent::getFlexItemOfFirstChild (juce::Rectangle<float> area)
{
    auto* first = getChildComponent (0);

    if (first == nullptr)
        return unstyledFlexItem (nullptr);

    // Taken by reference, so a sheet fetched from the root below is stored for later calls too.
    auto& sheet = childSheets[first];

    if (sheet == nullptr && rootComponent != nullptr)
        sheet = rootComponent->css.getForComponent (first);

    if (sheet != nullptr)
        return sheet->getFlexItem (first, area);

    return unstyledFlexItem (nullptr);
}

float FlexboxComponent::getAutoHeightForWidth (float width)
{
    if (wrapperMode)
        return clampHeight (getFlexItemOfFirstChild ({ 0.0f, 0.0f, width, 0.0f }));

    const auto wrap = css != nullptr ? flexKeywordIndex (*css, "flex-wrap") : -1;
    const auto direction = css != nullptr ? flexKeywordIndex (*css, "flex-direction") : -1;
    const auto ownArea = getLocalBounds().toFloat();
    float h = 0.0f;

    // Without wrapping the height follows from the items alone, and no child is moved.
    if (wrap <= 0)
    {
        const auto gap = gapFor (ownArea, false);
        const auto last = getFirstAndLastChild().second;

        for (auto* child : getChildren())
        {
            if (! isIncludedInLayout (child))
                continue;

            float itemHeight = 0.0f;

            if (auto sheet = childSheets[child])
                itemHeight = juce::jmax (0.0f, clampHeight (sheet->getFlexItem (child, ownArea)));

            // Heights of 20, 30 and 40 with a gap of 10 give 110 in a column, where the last child
            // adds no gap, and 40 in a row.
            if (isColumnDirectionIndex (direction))
                h += itemHeight + (child != last ? gap : 0.0f);
            else
                h = juce::jmax (h, itemHeight);
        }
    }
    else
    {
        // With wrapping the line breaks are known only after a real layout, so this branch sets
        // the children's bounds and then measures them.
        if (isColumnDirectionIndex (direction))
        {
            setBounds (getX(), getY(), getWidth(), 1000);
            resized();
        }
        else
        {
            auto d = createFlexBox();
            d.area.setWidth (width);
            d.flexBox.performLayout (d.area);
        }

        // Both start at 0, so the extent includes the origin: children reaching from 5 to 45 give
        // 45, not 40.
        float top = 0.0f, bottom = 0.0f;

        for (auto* child : getChildren())
        {
            if (! isIncludedInLayout (child))
                continue;

            const auto b = child->getBoundsInParent().toFloat();
            top = juce::jmin (top, b.getY());
            bottom = juce::jmax (bottom, b.getBottom());
        }

        h = bottom - top;
    }

    if (css != nullptr)
    {
        const juce::Rectangle<float> box (0.0f, 0.0f, 0.0f, h);

        // Counted under the same condition as in createFlexBox(), so the margin is added here only
        // if the layout also takes it off.
        if (applyMargin)
            h += css->getPixelValue (box, { "margin-top", 0 }, 0.0f) + css->getPixelValue (box, { "margin-bottom", 0 }, 0.0f);

        h += css->getPixelValue (box, { "padding-top", 0 }, 0.0f) + css->getPixelValue (box, { "padding-bottom", 0 }, 0.0f);
    }

    return h;
}

float FlexboxComponent::getAutoWidthForHeight (float height)
{
    if (wrapperMode)
    {
        const auto item = getFlexItemOfFirstChild ({ 0.0f, 0.0f, 0.0f, height });
        auto w = item.width;

        if (item.minWidth > 0.0f)
            w = juce::jmax (w, item.minWidth);
        if (item.maxWidth > 0.0f)
            w = juce::jmin (w, item.maxWidth);

        return w;
    }

    // Only builds the items and does not perform the layout, so the children keep their bounds
    // while the width is measured.
    const auto d = createFlexBox();
    float w = 0.0f;

    // A child without a sheet has an unassigned width (-1); it needs no room of its own.
    for (const auto& item : d.flexBox.items)
        w += juce::jmax (0.0f, item.width) + juce::jmax (item.margin.left, item.margin.right);

    if (css != nullptr)
    {
        const juce::Rectangle<float> box (0.0f, 0.0f, w, 0.0f);
        w += css->getPixelValue (box, { "padding-left", 0 }, 0.0f) + css->getPixelValue (box, { "padding-right", 0 }, 0.0f);

        if (applyMargin)
            w += css->getPixelValue (box, { "margin-left", 0 }, 0.0f) + css->getPixelValue (box, { "margin-right", 0 }, 0.0f);
    }

    return w;
}

// Viewport ---------------------------------------------------------------------------------

FlexboxViewport::FlexboxViewport (const Selector& s) : viewport (juce::String()), content (std::make_unique<FlexboxComponent> (s)), selector (s)
{
    // The false leaves ownership of the content with the unique_ptr; the viewport must not delete
    // it.
    viewport.setViewedComponent (content.get(), false);
    addAndMakeVisible (viewport);
    fader.addScrollBarToAnimate (viewport.getVerticalScrollBar());
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    // resized() already subtracts the margin from the viewport's area, and the content would
    // otherwise apply it a second time.
    content->applyMargin = false;
    content->setDefaultStyleText ("display: flex; width: 100%;height: auto;");
}

FlexboxViewport::~FlexboxViewport()
{
    // Detached first, so the viewport does not refer to the content while both are being
    // destroyed.
    viewport.setViewedComponent (nullptr, false);
}

void FlexboxViewport::resized()
{
    auto area = getLocalBounds().toFloat();

    if (css != nullptr)
        area = css->getArea (area, { "margin", flexPlainState });

    const auto h = content->getAutoHeightForWidth (area.getWidth());
    auto w = area.getWidth();

    // Content taller than the area brings up the vertical scroll bar, so its thickness is taken
    // off the width. In an area 200 by 100, content 150 high gets 200 minus the bar.
    if (h > area.getHeight())
        w -= (float) scrollBarThickness;

    // The content keeps its x and y, which hold the scroll offset, so a resize does not jump back
    // to the top.
    content->setBounds (content->getX(), content->getY(), (int) w, (int) h);
    viewport.setBounds (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()), juce::roundToInt (area.getWidth()),
                        juce::roundToInt (area.getHeight()));
}

void FlexboxViewport::setDefaultStyleText (const juce::String& text) { FlexboxComponent::Helpers::writeDefaultStyle (*this, text); }

void FlexboxViewport::applyCollection (StyleSheet::Collection& collection)
{
    // The selector given to the constructor styles both the content and this outer component,
    // whose sheet supplies the margin in resized().
    content->applyCollection (collection);
    css = collection.getWithAllStates (this, selector);
}

// Children belong to the content, so they scroll with it and take part in its flex layout.
void FlexboxViewport::addFlexChild (juce::Component& child) { content->addFlexChild (child); }

void FlexboxViewport::refreshVisibilityAndLayout()
{
    // The content goes first, because resized() measures its height from the children that are
    // included by then.
    content->refreshVisibilityAndLayout();
    resized();
}

} // namespace quor::simple_css
