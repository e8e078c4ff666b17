/*
 * Runs a dialog of several pages described by a juce::var. The constructor turns each entry of the
 * page list into a PageInfo and wires the buttons, but shows no page: restart and navigate set the
 * State's currentPageIndex, and refreshCurrentPage then destroys the old page and creates the one
 * at that index. A forward step first runs the page's check and waits for its pending jobs. Next
 * on the last page and a confirmed cancel both mark the dialog as ended, call the script's
 * onFinish, and run the host's finish callback later through a weak reference. The State is held
 * weakly too, so methods test it before use, and problems with assets are collected and painted
 * over the children.
 */
#include "components/multipage/MultipageDialog.h"

#include "components/look_and_feel/StyleSheetLookAndFeel.h"
#include "components/multipage/AssetProblems.h"
#include "components/multipage/DescriptionCheck.h"
#include "components/multipage/factory/Containers.h"
#include "tools/simple_css/Renderer.h"
#include "tools/image/PathData.h"
#include "tools/platform/FontData.h"

#include <cmath>

namespace quor::multipage
{

namespace
{
/** A later call of a dialog's finish callback that runs only while the dialog exists: a copy
    of the callback would run after the dialog and its host are gone (the host's callback
    usually captures the host). */
std::function<void()> finishCallbackWhileAlive (Dialog& d)
{
    return [weak = juce::WeakReference<Dialog> (&d)] {
        if (auto* dialog = weak.get())
            dialog->runFinishCallbackOnMessageThread();
    };
}

/** Calls the finish callback (while the dialog exists) once the given time has come. JUCE's
    timers may fire early by their thread's last wait (seen: 20 ms of 600 on a loaded
    machine): an early call waits again for the rest. */
void callFinishCallbackWhenDue (juce::WeakReference<Dialog> weak, double dueMilliseconds)
{
    // The due time is absolute, so a repeated wait covers just the rest: with 20 ms left, the next
    // timer is set to 20 ms.
    const auto left = dueMilliseconds - juce::Time::getMillisecondCounterHiRes();

    if (left > 0.0)
    {
        // Rounding up keeps a rest below one millisecond from becoming a zero delay: 0.3 ms left
        // waits 1 ms.
        juce::Timer::callAfterDelay (juce::jmax (1, (int) std::ceil (left)),
                                     [weak, dueMilliseconds] { callFinishCallbackWhenDue (weak, dueMilliseconds); });
        return;
    }

    if (auto* dialog = weak.get())
        dialog->runFinishCallbackOnMessageThread();
}
} // namespace


namespace ids = property_ids;
using simple_css::FlexboxComponent;
using simple_css::Selector;

namespace
{
// Strips the "onValue" callbacks from a whole value tree. It edits the objects in place, since a
// juce::var shares its object, so callers pass a copy (see exportAsJSON).
void removeOnValue (const juce::var& v, int depth)
{
    // The depth limit bounds the recursion; values nested deeper keep their callbacks.
    if (depth > DescriptionCheck::maxValueDepth)
        return;

    if (auto* a = v.getArray())
        for (auto& child : *a)
            removeOnValue (child, depth + 1);

    if (auto* o = v.getDynamicObject())
    {
        // Removed before the loop below, so the property set does not change while it is iterated.
        o->removeProperty ("onValue");

        for (auto& p : o->getProperties())
            removeOnValue (p.value, depth + 1);
    }
}

juce::var createDefaultProperties()
{
    auto* o = new juce::DynamicObject();
    o->setProperty (ids::Header, "Header");
    o->setProperty (ids::Subtitle, "Subtitle");
    o->setProperty (ids::Image, "");
    o->setProperty (ids::ProjectName, "MyProject");
    o->setProperty (ids::Company, "MyCompany");
    o->setProperty (ids::Version, "1.0.0");
    o->setProperty (ids::BinaryName, "My Binary");
    o->setProperty (ids::Icon, "");
    o->setProperty (ids::UseGlobalAppData, false);
    return juce::var (o);
}

// Reads the raw description instead of layoutSettings, because the constructor passes the result
// to the base class before any member of Dialog exists. A missing layout object or key gives true.
bool readUseViewport (const juce::var& description)
{
    const auto layout = description[ids::LayoutData];

    if (auto* o = layout.getDynamicObject(); o != nullptr && o->hasProperty (ids::UseViewport))
        return (bool) layout[ids::UseViewport];

    return true;
}

/** Icon shapes of the dialog's buttons, drawn here. */
juce::Path createIcon (const juce::String& name)
{
    // An unknown name gives an empty path.
    juce::Path p;

    if (name == "stop")
        p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    else if (name == "retry")
    {
        // Angles run clockwise from the top, in radians. The arc from 0.5 to 5.8 leaves a gap of
        // about 1 radian around the top, where the arrow head below is placed.
        p.addCentredArc (5.0f, 5.0f, 5.0f, 5.0f, 0.0f, 0.5f, 5.8f, true);
        p.addTriangle (5.0f, -2.0f, 9.0f, 0.5f, 5.0f, 3.0f);
    }
    else if (name == "close")
    {
        // A line segment with a thickness is added as a closed outline, so the cross can be filled
        // like the other icons.
        p.addLineSegment ({ 0.0f, 0.0f, 10.0f, 10.0f }, 2.0f);
        p.addLineSegment ({ 10.0f, 0.0f, 0.0f, 10.0f }, 2.0f);
    }
    else if (name == "help")
    {
        p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        p.addEllipse (4.2f, 7.0f, 1.6f, 1.6f);
        p.addRectangle (4.3f, 2.0f, 1.4f, 4.0f);
        // With even-odd filling, the dot and the bar lie inside two shapes at once and so become
        // holes in the disc; non-zero winding could fill them.
        p.setUsingNonZeroWinding (false);
    }
    else if (name == "add")
    {
        p.addRectangle (4.0f, 0.0f, 2.0f, 10.0f);
        p.addRectangle (0.0f, 4.0f, 10.0f, 2.0f);
    }
    else if (name == "edit")
    {
        p.startNewSubPath (0.0f, 10.0f);
        p.lineTo (1.0f, 7.0f);
        p.lineTo (8.0f, 0.0f);
        p.lineTo (10.0f, 2.0f);
        p.lineTo (3.0f, 9.0f);
        p.closeSubPath();
    }

    return p;
}
} // namespace

// --- LayoutSettings ---------------------------------------------------------------------------

void Dialog::LayoutSettings::fromVar (const juce::var& layoutData)
{
    // Only the keys present overwrite their settings, so applying a partial layout to a running
    // dialog keeps the other values; a value that is no object changes nothing.
    auto* o = layoutData.getDynamicObject();

    if (o == nullptr)
        return;

    auto has = [o] (const char* key) { return o->hasProperty (key); };

    // Sizes are clamped to 1..16384: a width of 0 becomes 1, and 20000 becomes 16384.
    if (has ("DialogWidth"))
        dialogWidth = juce::jlimit (1, 16384, (int) layoutData["DialogWidth"]);
    if (has ("DialogHeight"))
        dialogHeight = juce::jlimit (1, 16384, (int) layoutData["DialogHeight"]);
    if (o->hasProperty (ids::ConfirmClose))
        confirmClose = (bool) layoutData[ids::ConfirmClose];
    if (o->hasProperty (ids::StyleSheet))
        styleSheetName = layoutData[ids::StyleSheet].toString();
    if (o->hasProperty (ids::Style))
        additionalStyle = layoutData[ids::Style].toString();
    if (o->hasProperty (ids::CloseMessage))
        closeMessage = layoutData[ids::CloseMessage].toString();
    if (o->hasProperty (ids::UseViewport))
        useViewport = (bool) layoutData[ids::UseViewport];
}

// Writes the same seven keys that fromVar reads, so an exported layout reads back to the same
// settings. A setting added to one must be added to the other.
juce::var Dialog::LayoutSettings::toVar() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty (ids::StyleSheet, styleSheetName);
    o->setProperty (ids::Style, additionalStyle);
    o->setProperty (ids::UseViewport, useViewport);
    o->setProperty (ids::ConfirmClose, confirmClose);
    o->setProperty (ids::CloseMessage, closeMessage);
    o->setProperty ("DialogWidth", dialogWidth);
    o->setProperty ("DialogHeight", dialogHeight);
    return juce::var (o);
}

// --- PageInfo ---------------------------------------------------------------------------------

std::unique_ptr<Dialog::PageBase> Dialog::PageInfo::create (Dialog& dialog, int width) const
{
    // Null means there is nothing to show, either for want of a creator or because the creator
    // gave no element. refreshCurrentPage handles that case.
    if (! creator)
        return nullptr;

    std::unique_ptr<PageBase> element (creator (dialog, width, data));

    if (element == nullptr)
        return nullptr;

    // Pages built by the constructor have useGlobalState set and skip this; an info with a state
    // object of its own hands it to the element here.
    if (! useGlobalState && stateObject.getDynamicObject() != nullptr)
        element->assignStateObject (stateObject);

    // A check the element already brought along wins over the one set on the info.
    if (! element->extraCheck)
        element->extraCheck = customCheck;

    // Children added from code reach the element only when it is a container; for other elements
    // childItems has no effect.
    if (auto* container = dynamic_cast<factory::Container*> (element.get()))
        container->codeChildren.addArray (childItems);

    return element;
}

// Gives write access to a property of the description, creating it as a void value first. The
// reference points into the object's property list, so it must not be kept while further
// properties are added.
juce::var& Dialog::PageInfo::operator[] (const juce::Identifier& id)
{
    if (auto* o = data.getDynamicObject())
    {
        if (! o->hasProperty (id))
            o->setProperty (id, juce::var());

        return *o->getProperties().getVarPointer (id);
    }

    // Without an object there is still a reference to return. The static is shared by all such
    // calls and emptied each time, so a value written to it is lost at the next one.
    static juce::var nothing;
    nothing = juce::var();
    return nothing;
}

// --- DialogDataProvider -------------------------------------------------------------------------

// The style sheet's fonts, imports and images belong to the whole dialog: their problems show there.

juce::Font Dialog::DialogDataProvider::loadFont (const juce::String&, const juce::String& url)
{
    if (auto* s = dialog.getState())
    {
        // showProblem drops empty and repeated texts, so the result needs no test here, and a
        // sheet that asks for the same font again adds no second line.
        dialog.showProblem (describeAssetProblem (*s, url, Asset::Type::Font));
        return s->loadFont (url);
    }

    return juce::Font (13.0f);
}

juce::String Dialog::DialogDataProvider::importStyleSheet (const juce::String& url)
{
    if (auto* s = dialog.getState())
    {
        dialog.showProblem (describeAssetProblem (*s, url, Asset::Type::CSS));
        return s->loadText (url, true);
    }

    return {};
}

juce::Image Dialog::DialogDataProvider::loadImage (const juce::String& url)
{
    if (auto* s = dialog.getState())
    {
        dialog.showProblem (describeAssetProblem (*s, url, Asset::Type::Image));
        return s->loadImage (url);
    }

    return {};
}

// --- Dialog -----------------------------------------------------------------------------------

Dialog::Dialog (const juce::var& description, State& s)
    : HeaderContentFooter (readUseViewport (description)), state (&s)
{
    // Programs that use frames without naming the look-and-feel class still get it.
    simple_css::StyleSheetLookAndFeel::registerWithFrames();

    // A refused description is replaced by one with an empty "Children" array. The array matters:
    // without it the code below would add a default List page, while this way the dialog has no
    // pages at all.
    juce::var checked = description;

    if (auto r = DescriptionCheck::check (description); r.failed())
    {
        descriptionError = r.getErrorMessage();
        s.logMessage (MessageType::Navigation, descriptionError);
        checked = juce::var (new juce::DynamicObject());
        checked.getDynamicObject()->setProperty (ids::Children, juce::Array<juce::var>());
    }

    // Undone by unregisterDialog in the destructor.
    s.registerDialog (*this);

    const auto styleDataValue = checked[ids::StyleData];

    if (styleDataValue.getDynamicObject() != nullptr)
    {
        styleData.fromDynamicObject (styleDataValue, createFontLoader());
    }
    else
    {
        styleData.bgColour = juce::Colour (0xff333333);
    }

    setStyleVariablesFromStyleData();
    totalProgressBar.setOpaque (true);
    layoutSettings.fromVar (checked[ids::LayoutData]);

    // A "Properties" value that is not an object counts as missing and gives the defaults.
    properties = checked[ids::Properties].getDynamicObject() != nullptr ? checked[ids::Properties] : createDefaultProperties();

    if (checked[ids::Children].isArray())
    {
        pageList = checked[ids::Children];
    }
    else
    {
        // Without a "Children" array the dialog gets one empty List page. An empty array is kept
        // as it is and means no pages.
        auto* page = new juce::DynamicObject();
        page->setProperty (ids::Type, "List");
        pageList = juce::Array<juce::var> { juce::var (page) };
    }

    Factory f;

    // Entries the factory cannot create are left out, so currentPageIndex counts positions in
    // pages, which may differ from those in pageList.
    for (const auto& p : *pageList.getArray())
    {
        if (auto info = f.create (p))
        {
            // Top-level pages share the State's global object, so a value one page writes is
            // visible to the next.
            info->stateObject = s.globalState;
            info->useGlobalState = true;
            pages.add (info);
        }
    }

    header.addTextElement ({ "#title" }, properties[ids::Header].toString());
    header.addTextElement ({ "#subtitle" }, properties[ids::Subtitle].toString());
    FlexboxComponent::Helpers::writeSelectorsToProperties (&totalProgressBar, { "#total-progress" });
    header.addFlexChild (totalProgressBar);

    footer.addFlexChild (cancelButton);
    footer.addSpacer();
    footer.addFlexChild (prevButton);
    footer.addFlexChild (nextButton);
    FlexboxComponent::Helpers::writeSelectorsToProperties (&cancelButton, { "#cancel", ".nav-button" });
    FlexboxComponent::Helpers::writeSelectorsToProperties (&nextButton, { "#next", ".nav-button" });
    FlexboxComponent::Helpers::writeSelectorsToProperties (&prevButton, { "#prev", ".nav-button" });

    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    // Calls resized(), which therefore has to work before any page or popup exists. The size comes
    // from layoutSettings, so these must have been read by now.
    setSize (layoutSettings.dialogWidth, layoutSettings.dialogHeight);

    nextButton.onClick = [this] { navigate (true); };
    prevButton.onClick = [this] { navigate (false); };
    cancelButton.onClick = [this] { handleCancel(); };
}

Dialog::~Dialog()
{
    // Cleared first, so nothing that runs during the teardown can call back into the host.
    finishCallback = {};

    if (auto* s = state.get())
        s->unregisterDialog (*this);

    // The popup and the page are destroyed here, while the dialog's other members still exist.
    // Left to the members' own destruction, the order would hang on how they are declared.
    currentModalPopup.reset();
    currentErrorElement = nullptr;
    currentPage.reset();
    // Done last: until here weak references still reach the dialog for the elements being
    // destroyed, and from here on a queued finish call finds null and does nothing.
    masterReference.clear();
}

MarkdownStyleData::FontLoader Dialog::createFontLoader()
{
    // Asset references load font assets through the State (a reference that gives no font is
    // shown on the dialog); other names are typeface names.
    return [weak = state, dialog = juce::WeakReference<Dialog> (this)] (const juce::String& name) {
        // Both captures are weak, because the loader may outlive the dialog and the State.
        if (auto* st = weak.get(); st != nullptr && name.startsWith ("${"))
        {
            if (auto* d = dialog.get())
                d->showProblem (describeAssetProblem (*st, name, Asset::Type::Font));

            return st->loadFont (name);
        }

        // A "${" reference also ends up here, as a plain typeface name, once the State is gone.
        return juce::Font (name, 13.0f, juce::Font::plain);
    };
}

// Each text is logged and shown once at most. Beyond maxShownProblems new texts are dropped, from
// the log as well.
void Dialog::showProblem (const juce::String& problem)
{
    if (problem.isEmpty() || shownProblems.contains (problem) || shownProblems.size() >= maxShownProblems)
        return;

    shownProblems.add (problem);

    if (auto* s = state.get())
        s->logMessage (MessageType::FileOperation, "ERROR: " + problem);

    repaint();
}

juce::Rectangle<int> Dialog::getProblemArea() const
{
    if (shownProblems.isEmpty())
        return {};

    constexpr int lineHeight = 18;
    // 6 pixels of margin plus 18 for each line: three problems take 60 pixels. The bar never grows
    // taller than the dialog.
    const auto height = juce::jmin (getHeight(), 6 + lineHeight * shownProblems.size());
    return getLocalBounds().removeFromBottom (height);
}

void Dialog::paintOverChildren (juce::Graphics& g)
{
    HeaderContentFooter::paintOverChildren (g);

    // Drawn without the style sheet: the sheet may be the asset that failed.
    const auto area = getProblemArea();

    if (area.isEmpty())
        return;

    g.setColour (juce::Colour (0xe0a01818));
    g.fillRect (area);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));

    // Takes 3 pixels off the top and the bottom, which uses up the margin of 6 in getProblemArea
    // and leaves 18 pixels a line. The 18 below has to match lineHeight there.
    auto lines = area.reduced (6, 3);

    for (const auto& p : shownProblems)
        g.drawText (p, lines.removeFromTop (18), juce::Justification::centredLeft, true);
}

void Dialog::setStyleVariablesFromStyleData()
{
    auto object = styleData.toDynamicObject (true);
    setStyleVariables (object.getDynamicObject());
}

// Loads the named sheet together with the additional style and lays the dialog out again. The
// constructor does not do this; restart and applyDescriptionChanges do.
void Dialog::applyStyleSheet()
{
    if (auto* s = state.get())
    {
        showProblem (describeAssetProblem (*s, layoutSettings.styleSheetName, Asset::Type::CSS));
        auto c = s->loadStyleSheet (layoutSettings.styleSheetName, layoutSettings.additionalStyle);
        setCollection (c);
        resized();
        repaint();
    }
}

// Applies the sheet already loaded to the body, for use after its children have changed. The
// layout follows the styling because it depends on the sizes the sheet gives.
void Dialog::restyle()
{
    css.setAnimator (&animator);
    body.applyCollection (css);
    body.resized();
    repaint();
}

void Dialog::applyPrevVisibility()
{
    // The flag is set for one page or none, where there is nothing to go back to. It takes effect
    // when the footer is next laid out, so refreshCurrentPage sets it before calling restyle.
    footer.visibilityOverrides[&prevButton] = { false, pages.size() <= 1, false };
}

// Rebuilds the page at the State's current index and brings the footer and the progress in line
// with it. True only when a page was created.
bool Dialog::refreshCurrentPage()
{
    auto* s = state.get();

    if (s == nullptr)
        return false;

    applyPrevVisibility();
    currentModalPopup.reset();
    ended = false;

    const int n = pages.size();
    // A clamped copy: with 3 pages, index 7 shows page 2 and -1 shows page 0. The State's own
    // index is not corrected.
    int i = s->currentPageIndex;
    i = i < 0 ? 0 : juce::jmin (i, n - 1);

    // Without pages i is -1: nothing lies before it, and Next ends the dialog as on a last page.
    prevButton.setEnabled (i > 0);
    nextButton.setButtonText (i >= n - 1 ? "Finish" : "Next");
    progressText = "Step " + juce::String (i + 1) + " / " + juce::String (n);
    totalProgressBar.setTextToDisplay (progressText);

    // With a single page the division would be 0 / 0. With 5 pages, index 2 gives 0.5.
    if (n > 1)
        totalProgress = (double) i / (double) (n - 1);

    css.clearCache();
    s->logMessage (MessageType::Navigation, "Goto page " + juce::String (i + 1));

    // The script gets the zero-based index, unlike the texts above, which count from 1. It runs
    // before the new page is created, so changes it makes to the global state are there when the
    // page is built.
    juce::var args[] = { i, s->globalState };
    s->callNativeFunction ("onPageLoad", juce::var::NativeFunctionArgs (juce::var(), args, 2), nullptr);

    // The old page goes before the new one is made, so the two never exist side by side.
    currentPage.reset();
    currentErrorElement = nullptr;

    if (juce::isPositiveAndBelow (i, n))
        currentPage = pages[i]->create (*this, getContentComponent().getWidth());

    if (currentPage == nullptr)
    {
        // The footer is laid out again as with a page: its "Previous" is hidden then.
        restyle();
        return false;
    }

    getContent().addFlexChild (*currentPage);
    currentPage->refreshContent();
    // Sent synchronously: listeners run now, with the new page in place but before the sheet is
    // applied to it below.
    pageIndexBroadcaster.sendMessage (juce::sendNotificationSync, i);
    setCollection (css);
    restyle();
    return true;
}

// Moves one page on or back. False means the page did not change, because the dialog has ended,
// the check failed or a job is still pending, or that the new page could not be created. Finishing
// on the last page gives true.
bool Dialog::navigate (bool forward)
{
    auto* s = state.get();

    if (s == nullptr)
        return false;

    if (hasEnded())
        return false;

    // Holds the direction for the length of this call, so checks and page code reached from here
    // can ask for it; the old value comes back on every return.
    const juce::ScopedValueSetter<bool> direction (navigatingForward, forward);

    setCurrentErrorElement (nullptr);
    repaint();

    const int n = pages.size();
    int k = s->currentPageIndex + (forward ? 1 : -1);
    // k may equal n, one past the last page, which a forward step takes as the finish. With 3
    // pages, Next on index 2 gives 3 and ends the dialog; Previous on index 0 gives 0 and rebuilds
    // that page.
    k = juce::jlimit (0, n, k);

    // A running or failed job may have turned Next off on the page being left.
    if (! forward)
        nextButton.setEnabled (true);

    prevButton.setEnabled (k != 0);

    // Only a step forward is checked; going back leaves the page without a check.
    if (forward && currentPage != nullptr)
    {
        auto r = juce::Result::ok();

        {
            // The flag covers the check alone and is reset at the end of this block, before the
            // result is handled.
            const juce::ScopedValueSetter<bool> leaving (leavingPage, true);
            r = currentPage->runCheck (s->globalState);
        }

        if (r.failed())
        {
            if (auto* e = getCurrentErrorElement())
                e->toggleHelpPopup (r.getErrorMessage());

            // The index has not been touched yet, so the user stays on the page.
            return false;
        }

        // Asked after the check, since the check may itself have started a job.
        const bool pending = PageBase::callRecursive (currentPage.get(), [] (PageBase* p) { return p->hasPendingJob(); });

        if (pending)
        {
            // The step is put off, not lost: jobsFinished (true) calls navigate again, which
            // repeats the check. Until then both buttons stay off.
            s->navigateOnFinish = true;
            nextButton.setEnabled (false);
            prevButton.setEnabled (false);
            return false;
        }
    }

    if (forward && k == n)
    {
        // currentPageIndex stays on the last page, so hasEnded holds and a second click on Next
        // does nothing. Marking comes before onFinish, because a script that jumps to another page
        // there must find the ended page already recorded.
        markEnded();
        // The first argument is true for a finished dialog and false for a cancelled one (see
        // handleCancel).
        juce::var args[] = { true, s->globalState };
        s->callNativeFunction ("onFinish", juce::var::NativeFunctionArgs (juce::var(), args, 2), nullptr);

        // Due without a callback too: that call is what makes the dialog answer its buttons again.
        callFinishCallbackWhenDue (this, juce::Time::getMillisecondCounterHiRes() + finishDelayMilliseconds);

        return true;
    }

    // Set before the refresh, which takes the page to show from it.
    s->currentPageIndex = k;
    return refreshCurrentPage();
}

void Dialog::handleCancel()
{
    auto* s = state.get();

    if (s == nullptr || hasEnded())
        return;

    // Shared by the direct cancel and the confirmation popup. It may run much later from the
    // popup, so it holds the dialog weakly and tests everything again; a second confirmation finds
    // the dialog ended and does not call onFinish twice.
    auto finish = [weak = juce::WeakReference<Dialog> (this)] {
        auto* d = weak.get();

        if (d == nullptr || d->state == nullptr || d->hasEnded())
            return;

        d->markEnded();
        juce::var args[] = { false, d->state->globalState };
        d->state->callNativeFunction ("onFinish", juce::var::NativeFunctionArgs (juce::var(), args, 2), nullptr);

        // Posted instead of called, because finish may be running inside the popup's check, and
        // the host may delete the dialog, popup included, in its callback.
        juce::MessageManager::callAsync (finishCallbackWhileAlive (*d));
    };

    if (! layoutSettings.confirmClose)
    {
        finish();
        return;
    }

    PageInfo::Ptr info (new PageInfo());
    auto* o = new juce::DynamicObject();
    o->setProperty (ids::Type, "List");
    info->data = juce::var (o);
    info->creator = Factory::getCreator ("List");
    info->addChild<factory::MarkdownText> ({ { ids::Text, layoutSettings.closeMessage } });
    // finish is attached as a check: PageInfo::create gives customCheck to an element that has
    // none of its own. It returns ok in every case, so it never reports an error to the popup.
    info->customCheck = [finish] (PageBase*, const juce::var&) {
        finish();
        return juce::Result::ok();
    };

    showModalPopup (info);
}

bool Dialog::hasEnded() const
{
    // A script's or an action's jump to another page (the index set, then a forward step) goes on.
    auto* s = state.get();
    // With 3 pages, finishing records page 2. If a script then sets the index to 0, the comparison
    // fails and navigate works again.
    return ended && s != nullptr && s->currentPageIndex == endedOnPage;
}

void Dialog::markEnded()
{
    ended = true;
    endedOnPage = state != nullptr ? state->currentPageIndex : -1;
}

void Dialog::showModalPopup (PageInfo::Ptr info)
{
    // Replaces an earlier popup, so there is one at most; the old one is destroyed after the new
    // one has been built.
    currentModalPopup = std::make_unique<ModalPopup> (*this, info);
    currentModalPopup->setVisible (true);
    body.addFlexChild (*currentModalPopup);
    currentModalPopup->showContent();
    restyle();
    // restyle lays the popup out as one of the body's children, so the bounds that cover the whole
    // dialog have to be set after it.
    currentModalPopup->setBounds (getLocalBounds());
    currentModalPopup->resized();
}

// Keeps the ".error" class on one element at most: the mark moves from the previous element to the
// new one, and null just removes it.
void Dialog::setCurrentErrorElement (PageBase* element)
{
    if (element == currentErrorElement.get())
        return;

    // An element in wrapper mode cannot carry the mark; the previous one keeps it.
    if (element != nullptr && element->wrapperMode)
        return;

    if (auto* previous = currentErrorElement.get())
        previous->setClassEnabled (Selector (".error"), false);

    currentErrorElement = element;

    if (element != nullptr)
        element->setClassEnabled (Selector (".error"), true);

    repaint();
}

Dialog::PageBase* Dialog::getCurrentErrorElement() const { return currentErrorElement.get(); }

// Compares the object itself, not its content: an element is found only by the very object it was
// built from, and a clone gives null.
Dialog::PageBase* Dialog::findPageBaseForInfoObject (const juce::var& object)
{
    PageBase* found = nullptr;
    auto* target = object.getDynamicObject();

    if (target == nullptr)
        return nullptr;

    PageBase::callRecursive (this, [&] (PageBase* p) {
        if (p->getDescription().getDynamicObject() == target)
            found = p;
        // True ends the walk, so the first match wins.
        return found != nullptr;
    });

    return found;
}

// Searches the elements that exist now. Those of other pages are not found, since only the current
// page is created.
Dialog::PageBase* Dialog::findPageBaseForId (const juce::String& id)
{
    PageBase* found = nullptr;

    PageBase::callRecursive (this, [&] (PageBase* p) {
        if (p->getElementId().toString() == id)
            found = p;
        return found != nullptr;
    });

    return found;
}

// Collects the dialog into one description with the keys the constructor reads, plus the global
// state and the assets.
juce::var Dialog::exportAsJSON()
{
    auto* o = new juce::DynamicObject();
    auto style = styleData.toDynamicObject (true);

    if (auto* s = state.get())
    {
        // The style holds typeface names, which another machine may lack. Where an embedded font
        // has that name, its reference "${id}" is written instead, and the loader from
        // createFontLoader resolves it when the description is read back.
        for (const auto key : { "Font", "BoldFont" })
        {
            const auto fontName = style[key].toString();

            for (auto* a : s->assets)
            {
                if (a->type != Asset::Type::Font || a->data.isEmpty())
                    continue;

                if (auto tf = FontData::createTypeface (a->data.getData(), a->data.getSize()))
                {
                    if (tf->getName() == fontName)
                    {
                        style.getDynamicObject()->setProperty (key, Asset::createReference (a->id));
                        break;
                    }
                }
            }
        }
    }

    o->setProperty (ids::StyleData, style);
    o->setProperty (ids::Properties, properties.clone());
    o->setProperty (ids::LayoutData, layoutSettings.toVar());
    o->setProperty (ids::GlobalState, state != nullptr ? state->globalState.clone() : juce::var (new juce::DynamicObject()));
    o->setProperty (ids::Children, pageList.clone());
    o->setProperty (ids::Assets, state != nullptr ? state->getAssetsAsVar() : juce::var (juce::Array<juce::var>()));

    // A copy, so the live description and state keep their "onValue" callbacks.
    juce::var result (o);
    removeOnValue (result, 0);
    return result;
}

bool Dialog::restart()
{
    applyStyleSheet();
    // Without a current page, navigate has nothing to check, so a restart cannot be held up by the
    // page it leaves.
    currentPage.reset();
    ended = false;

    if (auto* s = state.get())
        s->currentPageIndex = -1;

    return navigate (true);
}

// Takes over properties, style and layout while the dialog runs; the page list and the current
// page stay. Layout keys that are missing keep their present values.
juce::Result Dialog::applyDescriptionChanges (const juce::var& description)
{
    properties = description[ids::Properties].clone();

    styleData.fromDynamicObject (description[ids::StyleData], createFontLoader());

    setStyleVariablesFromStyleData();
    layoutSettings.fromVar (description[ids::LayoutData]);
    applyStyleSheet();
    resized();
    repaint();
    return juce::Result::ok();
}

void Dialog::runFinishCallbackOnMessageThread()
{
    // On the message thread the callback runs within this call, and ended is cleared even when
    // there is none.
    if (isOnMessageThread())
    {
        // A dialog its host keeps showing after the callback takes its buttons again.
        ended = false;

        if (finishCallback)
            finishCallback();

        return;
    }

    if (! finishCallback)
        return;

    // From another thread the call is posted. Both the dialog and its callback are looked up again
    // on arrival, as either may be gone by then.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<Dialog> (this)] {
        if (auto* d = weak.get(); d != nullptr && d->finishCallback)
        {
            d->ended = false;
            d->finishCallback();
        }
    });
}

// Unfinished jobs are searched first, so a job started again is found before an earlier finished
// one with the same description. Null when none matches.
State::Job::Ptr Dialog::getJob (const juce::var& elementDescription) const
{
    if (auto* s = state.get())
    {
        for (auto& j : s->getJobs())
            if (j->matches (elementDescription))
                return j;

        for (auto& j : s->getFinishedJobs())
            if (j->matches (elementDescription))
                return j;
    }

    return nullptr;
}

std::pair<juce::Font, juce::Colour> Dialog::getDefaultFont (juce::Component& c)
{
    if (auto* d = c.findParentComponentOfClass<Dialog>())
        return { d->styleData.getRegularFont(), d->styleData.textColour };

    return { juce::Font(), juce::Colours::white };
}

juce::var Dialog::getGlobalProperty (juce::Component& c, const juce::Identifier& id, const juce::var& defaultValue)
{
    // The component may be the dialog itself, which findParentComponentOfClass does not consider,
    // as it looks at ancestors only.
    auto* d = dynamic_cast<Dialog*> (&c);

    if (d == nullptr)
        d = c.findParentComponentOfClass<Dialog>();

    if (d == nullptr || d->state == nullptr)
        return defaultValue;

    // A null id asks for the whole global state object.
    if (id.isNull())
        return d->state->globalState;

    return d->state->globalState.getProperty (id, defaultValue);
}

// The child returned shares its object with the parent, so writing to it changes the parent. A
// null id gives the parent itself, an existing property is returned whatever its type, and a
// parent that is no object gives a void value.
juce::var Dialog::getOrCreateChild (juce::var& parent, const juce::Identifier& id)
{
    if (id.isNull())
        return parent;

    if (auto* o = parent.getDynamicObject())
    {
        if (o->hasProperty (id))
            return o->getProperty (id);

        juce::var child (new juce::DynamicObject());
        o->setProperty (id, child);
        return child;
    }

    return {};
}

juce::var Dialog::parseCommaList (const juce::String& text)
{
    juce::Array<juce::var> list;

    if (text.isEmpty())
        return list;

    // Tokens are trimmed but empty ones are kept: "a, ,b" gives "a", "" and "b". No quote
    // characters are set, so a comma inside quotes splits too.
    for (auto token : juce::StringArray::fromTokens (text, ",", ""))
        list.add (token.trim());

    return list;
}

std::unique_ptr<juce::Component> Dialog::createPlaceholderContent (const juce::var& object)
{
    const auto type = object[ids::ContentType].toString();

    // The first entry with the name and a usable creator wins; no match gives null.
    for (const auto& pc : placeholderCreators)
        if (pc.name == type && pc.creator)
            return pc.creator (*this, object);

    return nullptr;
}

void Dialog::setStyleData (const MarkdownStyleData& d)
{
    styleData = d;
    repaint();
}

std::unique_ptr<juce::ComponentTraverser> Dialog::createKeyboardFocusTraverser()
{
    return std::make_unique<TabTraverser> (*this);
}

void Dialog::paint (juce::Graphics& g)
{
    if (auto sheet = css.getWithAllStates (nullptr, Selector (simple_css::ElementType::Body)))
    {
        simple_css::Renderer r (this, stateWatcher);
        r.drawBackground (g, getLocalBounds().toFloat(), sheet);
        return;
    }

    // Solid red appears when the style sheet has no rule for the body.
    g.fillAll (juce::Colour (0xffff0000));
}

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::F5Key)
    {
        // Runs the page's check without moving on; the result is not used.
        if (currentPage != nullptr && state != nullptr)
            currentPage->runCheck (state->globalState);

        if (auto* tab = findParentComponentOfClass<juce::Component>(); tab != nullptr)
            for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
                if (auto* side = dynamic_cast<ComponentWithSideTab*> (p))
                {
                    side->refreshSideTab();
                    // Only the nearest parent with a side tab is refreshed.
                    break;
                }

        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        if (currentModalPopup != nullptr && currentModalPopup->isVisible())
        {
            currentModalPopup->dismiss();
            return true;
        }

        // Escape closes a popup but never cancels the dialog; without a popup the key is passed
        // on.
        return false;
    }

    if (key == juce::KeyPress::returnKey)
    {
        // A visible popup gets the key first, so Return cannot move the page underneath it.
        if (currentModalPopup != nullptr && currentModalPopup->isVisible())
            return currentModalPopup->keyPressed (key);

        if (nextButton.isEnabled() && nextButton.isVisible())
        {
            // triggerClick works asynchronously, so navigate runs after this handler has returned.
            nextButton.triggerClick();
            return true;
        }
    }

    return false;
}

void Dialog::resized()
{
    HeaderContentFooter::resized();

    // After the base class has laid out the body, the popup is stretched over the whole dialog
    // again.
    if (currentModalPopup != nullptr)
    {
        currentModalPopup->setBounds (getLocalBounds());
        currentModalPopup->resized();
    }
}

juce::Path Dialog::createPath (const juce::String& name)
{
    // A custom icon takes precedence over a built-in one of the same name.
    if (auto* o = customIcons.getDynamicObject(); o != nullptr && o->hasProperty (name))
    {
        juce::Path p;
        path_data::readBase64 (o->getProperty (name).toString(), path_data::maxIconBytes, p);
        return p;
    }

    // Before a dot, ids is a member that hides the namespace alias of the same name; ids:: still
    // means the namespace. Repeated calls add no duplicates.
    if (name != "stop" && name != "retry")
        for (const auto* n : { "close", "help", "add", "edit" })
            ids.addIfNotAlreadyThere (n);

    return createIcon (name);
}

// Clears the old error and locks both buttons; jobsFinished is the counterpart that releases them.
void Dialog::jobsStarted()
{
    setCurrentErrorElement (nullptr);
    repaint();
    nextButton.setEnabled (false);
    prevButton.setEnabled (false);
}

void Dialog::jobsFinished (bool navigateForward)
{
    auto* error = getCurrentErrorElement();
    // An element marked with an error keeps Next off, unless its trigger is "OnCall"; Previous
    // comes back in either case.
    const bool onCall = error != nullptr && error->getDescription()[ids::EventTrigger].toString() == "OnCall";
    nextButton.setEnabled (error == nullptr || onCall);
    prevButton.setEnabled (true);

    // Done after the buttons are set, because navigate sets them again for the page it reaches.
    if (navigateForward)
        navigate (true);
}

// --- TabTraverser -----------------------------------------------------------------------------

std::vector<juce::Component*> Dialog::TabTraverser::getAllComponents (juce::Component* parent)
{
    std::vector<juce::Component*> list;

    std::function<void (juce::Component*)> walk = [&] (juce::Component* c) {
        // Hidden components and the trees below them are out of the focus order.
        if (c != &dialog && ! c->isVisible())
            return;

        // A disabled component is left out, but its children are still visited. Parents come
        // before their children, so the dialog, which wants focus itself, heads the list.
        if (c->getWantsKeyboardFocus() && c->isEnabled())
            list.push_back (c);

        for (auto* child : c->getChildren())
            walk (child);
    };

    walk (parent != nullptr ? parent : &dialog);
    return list;
}

juce::Component* Dialog::TabTraverser::getNextComponent (juce::Component* current)
{
    const auto all = getAllComponents (&dialog);
    auto it = std::find (all.begin(), all.end(), current);

    // A component that is not in the list, for example one just hidden, starts again at the first
    // entry. After the last entry there is no wrap-around: the result is null.
    if (it == all.end())
        return all.empty() ? nullptr : all.front();

    ++it;
    return it == all.end() ? nullptr : *it;
}

juce::Component* Dialog::TabTraverser::getPreviousComponent (juce::Component* current)
{
    const auto all = getAllComponents (&dialog);
    auto it = std::find (all.begin(), all.end(), current);

    // Unlike the forward direction, an unknown component gives null here, as does the first entry.
    if (it == all.end() || it == all.begin())
        return nullptr;

    return *(it - 1);
}

} // namespace quor::multipage
