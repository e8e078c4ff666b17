/*
 * Collects the completion rows for the token at the editor's caret, filters them as the user types
 * and hands the chosen code back to the editor. createRows() fills allRows from the editor's
 * aliases, the live debug entries and the API documentation tree; filterRows() then picks the
 * matching ones into visibleRows, which the list shows, and sets the popup's size. The popup takes
 * no keyboard focus, so keys arrive through handleKeyFromEditor(), which moves the selection,
 * closes the popup or updates the rows. Closing goes through the editor, which deletes the popup
 * during the call.
 */
#include "components/script_debug/JavascriptAutoCompletePopup.h"

#include "components/look_and_feel/FrameworkFonts.h"

namespace quor
{

namespace
{
/** Entries nest (objects of objects); deeper subtrees are left out so that a hostile tree
    cannot exhaust the stack. */
constexpr int maxEntryDepth = 32;

// The documentation tree has one child per class, with the class name as the child's type. That is
// why getChildWithName() can look classes up elsewhere.
juce::String classNameOf (const juce::ValueTree& classTree)
{
    return classTree.getType().toString();
}
} // namespace

//==============================================================================
struct JavascriptCodeEditor::AutoCompletePopup::AllToTheEditorTraverser : public juce::KeyboardFocusTraverser
{
    explicit AllToTheEditorTraverser (juce::Component* e) : editorComponent (e) {}

    // Whatever component the focus search starts from, the answer is the editor, so moving the
    // focus cannot leave it inside the popup. The SafePointer turns this into null once the editor
    // is deleted.
    juce::Component* getNextComponent (juce::Component*) override { return editorComponent.getComponent(); }
    juce::Component* getPreviousComponent (juce::Component*) override { return editorComponent.getComponent(); }
    juce::Component* getDefaultComponent (juce::Component*) override { return editorComponent.getComponent(); }

    juce::Component::SafePointer<juce::Component> editorComponent;
};

//==============================================================================
JavascriptCodeEditor::AutoCompletePopup::InfoBox::InfoBox()
{
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
}

void JavascriptCodeEditor::AutoCompletePopup::InfoBox::setInfo (RowInfo* row)
{
    currentInfo = row;

    if (row == nullptr)
        return;

    // A ready description, such as a method's documentation, wins. The type and value line is
    // built only for rows without one, and the value is cut because it may be long.
    if (row->description.getNumAttributes() > 0)
    {
        text = row->description;
    }
    else
    {
        const auto bold = FrameworkFonts::getLatoBold (14.0f);
        const auto code = FrameworkFonts::getSourceCodeProRegular (14.0f);
        const juce::Colour black (0xff000000);

        text = {};
        text.setJustification (juce::Justification::centredLeft);
        text.append ("Type: ", bold, black);
        text.append (row->typeName, code, black);
        text.append (" Value: ", bold, black);
        text.append (cutValueForDisplay (row->value), code, black);
    }

    repaint();
}

void JavascriptCodeEditor::AutoCompletePopup::InfoBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x33));

    auto* row = currentInfo.get();

    if (row == nullptr)
        return;

    // These defaults stand when there is no provider to ask. The box finds the provider through
    // its parents, so it has to sit inside the popup.
    juce::Colour colour (0xffffffff);
    char letter = 'U';

    if (auto* c = findParentComponentOfClass<ApiProviderBase::ApiComponentBase>())
        if (auto* p = c->getProvider())
            p->getTypeBadge (row->type, colour, letter);

    const juce::Rectangle<float> badge (5.0f, (float) getHeight() * 0.5f - 12.0f, 24.0f, 24.0f);
    g.setColour (colour);
    g.fillRoundedRectangle (badge, 5.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
    g.drawRoundedRectangle (badge, 5.0f, 1.0f);
    g.setColour (juce::Colours::white);
    g.setFont (FrameworkFonts::getLatoBold (14.0f));
    g.drawText (juce::String::charToString ((juce::juce_wchar) (unsigned char) letter), badge, juce::Justification::centred, true);

    // The text begins 8 pixels after the badge, which ends at 5 + 24 = 29.
    text.draw (g, juce::Rectangle<float> (37.0f, 2.0f, (float) getWidth() - 37.0f, (float) getHeight() - 4.0f));
}

//==============================================================================
JavascriptCodeEditor::AutoCompletePopup::AutoCompletePopup (int size, JavascriptCodeEditor* e,
                                                             ApiProviderBase::Holder* h, const juce::String& token)
    : ApiProviderBase::ApiComponentBase (h),
      fontSize (size),
      editor (e)
{
    listBox = std::make_unique<juce::ListBox> ("");
    infoBox = std::make_unique<InfoBox>();
    addAndMakeVisible (*listBox);
    addAndMakeVisible (*infoBox);

    listBox->setModel (this);
    listBox->setRowHeight (juce::jmax (1, fontSize + 4));
    listBox->updateContent();
    listBox->setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000));
    listBox->getViewport()->setScrollBarThickness (8);
    listBox->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x99000000));
    listBox->getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colour (0x66000000));

    helpButton = std::make_unique<juce::TextButton> ("?");
    // Added without being made visible: the button is there for F1, which triggers its click.
    addChildComponent (*helpButton);

    // With focus refused by the popup, the list and the info box, the caret stays in the editor
    // while the popup is open.
    listBox->setWantsKeyboardFocus (false);
    setWantsKeyboardFocus (false);
    infoBox->setWantsKeyboardFocus (false);

    // Has to come last. It updates the list and calls setSize(), and resized() then places both
    // the info box and the list, so these must exist by now.
    createRows (token);
}

JavascriptCodeEditor::AutoCompletePopup::~AutoCompletePopup()
{
    // The popup is the list's model, so it is detached before anything is torn down. The child
    // components go before the rows they draw, and visibleRows goes before allRows, whose rows it
    // refers to.
    listBox->setModel (nullptr);
    infoBox = nullptr;
    listBox = nullptr;
    helpButton = nullptr;
    visibleRows.clear();
    allRows.clear();
}

// The row belongs to allRows and lives until that is cleared. Nothing is checked here: callers
// test isFull() before they add.
JavascriptCodeEditor::AutoCompletePopup::RowInfo* JavascriptCodeEditor::AutoCompletePopup::addRow()
{
    return allRows.add (new RowInfo());
}

void JavascriptCodeEditor::AutoCompletePopup::createRows (const juce::String& token)
{
    // visibleRows still refers to the old rows at this point, so both ways out of this method go
    // through filterRows(), which refills it.
    allRows.clear();

    if (editor == nullptr)
    {
        filterRows (token);
        return;
    }

    const auto tree = holder != nullptr ? holder->getApiDocumentation() : juce::ValueTree();
    const auto aliasClass = editor->lookupAlias (token);

    // Aliases are added whatever the token is; the filter at the end removes those that do not
    // match.
    for (const auto& [variable, className] : editor->variableAliases)
    {
        if (isFull())
            break;

        auto* r = addRow();
        r->name = r->codeToInsert = variable;
        r->value = r->className = className;
        r->category = "Template";
    }

    // The entries are rebuilt on the script thread under the write lock: read them under the
    // read lock, and leave them out (without waiting) while a rebuild runs.
    if (holder != nullptr && ! holder->isRebuilding())
    {
        const juce::ScopedTryReadLock sl (holder->getDebugLock());

        // Asked again under the lock, since a rebuild may have begun between the first test and
        // the locking.
        if (sl.isLocked() && ! holder->isRebuilding())
        {
            // "Con" offers all entries and classes, "Console.pr" only the members of Console. A
            // token that is an alias goes to the members even before its full stop is typed.
            if (! token.containsChar ('.') && aliasClass.isEmpty())
            {
                addAllEntryRows();
                addAllClassRows (tree, token);
            }
            else
            {
                addMemberRows (tree, token);
            }
        }
    }

    filterRows (token);
}

// Runs under the read lock taken in createRows(), like the other methods that add entry, object or
// class rows.
void JavascriptCodeEditor::AutoCompletePopup::addAllEntryRows()
{
    auto* provider = getProvider();

    if (provider == nullptr)
        return;

    for (int i = 0; i < provider->getEntryCount() && ! isFull(); ++i)
        if (auto entry = provider->getEntry (i))
            addEntryRows (*entry, 0);
}

// Adds the entry before its children, so a parent is listed above its members. Depth starts at 0
// and the limit itself is still allowed, which makes 33 levels at most.
void JavascriptCodeEditor::AutoCompletePopup::addEntryRows (DebugInformationBase& entry, int depth)
{
    if (isFull() || depth > maxEntryDepth)
        return;

    // Returning here leaves out the children of an internal object too.
    if (auto* o = entry.getActionObject(); o != nullptr && o->isInternalObject())
        return;

    auto* r = addRow();
    r->category = entry.getCategory();
    r->type = entry.getType();
    r->description = entry.getDescription();
    r->name = entry.getTextForName();
    r->typeName = entry.getTextForType();
    r->value = entry.getTextForValue();
    r->codeToInsert = entry.getCodeToInsert();

    // Such an entry keeps its own row, but nothing below it is offered.
    if (! entry.isAutocompleteable())
        return;

    const auto numChildren = entry.getNumChildElements();

    for (int i = 0; i < numChildren && ! isFull(); ++i)
        if (auto child = entry.getChildElement (i))
            addEntryRows (*child, depth + 1);
}

void JavascriptCodeEditor::AutoCompletePopup::addAllClassRows (const juce::ValueTree& tree, const juce::String& token)
{
    auto* provider = getProvider();

    if (provider == nullptr)
        return;

    for (const auto& classTree : tree)
    {
        if (isFull())
            return;

        const auto className = classNameOf (classTree);

        // A class with a live object lists the object's methods, not the same methods twice.
        if (auto* o = provider->findObject (className))
            addObjectRows (*o, className, tree);
        else
            addClassTreeRows (classTree, token, false);
    }
}

void JavascriptCodeEditor::AutoCompletePopup::addMemberRows (const juce::ValueTree& tree, const juce::String& token)
{
    auto* provider = getProvider();

    if (provider == nullptr)
        return;

    // The part before the last full stop names the owner: "a.b.c" gives "a.b". An alias without a
    // full stop is used whole.
    const auto lastDot = token.lastIndexOfChar ('.');
    const auto prefix = lastDot >= 0 ? token.substring (0, lastDot) : token;

    // A live object comes first because it knows its actual methods and constants; alias and
    // documentation are consulted only when none is found.
    if (auto* o = provider->findObject (prefix))
    {
        addObjectRows (*o, prefix, tree);
        return;
    }

    const auto aliasClass = editor != nullptr ? editor->lookupAlias (token) : juce::String();

    if (aliasClass.isEmpty())
    {
        const auto classTree = tree.getChildWithName (prefix);

        if (classTree.isValid())
        {
            // With token "Math.ab" the marker is "Math.", found at 0, and "ab" is left as the
            // filter for method names. With "Math." the filter is empty and all methods are added.
            const auto marker = prefix + ".";
            const auto at = token.indexOf (marker);
            addClassTreeRows (classTree, at >= 0 ? token.substring (at + marker.length()) : juce::String(), false);
        }

        return;
    }

    // The whole token is passed on, since addClassTreeRows() needs it to find the alias. A class
    // without documentation gives an invalid tree, which has no children and so adds no rows.
    addClassTreeRows (tree.getChildWithName (aliasClass), token, true);
}

void JavascriptCodeEditor::AutoCompletePopup::addObjectRows (DebugableObjectBase& object, const juce::String& objectName,
                                                             const juce::ValueTree& tree)
{
    // The documentation is found by the object's own name, while objectName is what the script
    // writes and what goes into the inserted code. The two can differ.
    const auto classRecord = tree.getChildWithName (object.getObjectName());
    const auto className = object.getObjectName().toString();
    const auto category = object.getCategory();

    // This list serves as the work left to do: documented methods are taken out as they are added,
    // and the rest get plain rows afterwards.
    juce::Array<juce::Identifier> functionNames;
    object.getAllFunctionNames (functionNames);

    for (const auto& method : classRecord)
    {
        const auto nameText = method.getProperty ("name").toString();

        // Documented methods that this object does not offer are skipped. The test for an empty
        // name comes before an Identifier is made from it, as JUCE does not allow empty
        // identifiers.
        if (isFull() || nameText.isEmpty() || ! functionNames.contains (juce::Identifier (nameText)))
            continue;

        const juce::Identifier name (nameText);

        auto* r = addRow();
        r->className = className;
        r->description = buildApiDescription (method, juce::Colour (0xff000000));
        r->name = r->codeToInsert = buildApiInsertText (method, objectName);
        r->type = (int) method.getProperty ("typenumber", 41);
        r->category = category;
        // Without this the next loop would list the method a second time, without its
        // documentation.
        functionNames.removeAllInstancesOf (name);
    }

    for (const auto& name : functionNames)
    {
        if (isFull())
            return;

        auto* r = addRow();
        r->className = className;
        // No parameters are known here, so the code ends in an empty pair of brackets: object
        // "Foo" and method "bar" give "Foo.bar()".
        r->name = r->codeToInsert = objectName + "." + name.toString() + "()";
        r->type = 41;
        r->category = category;
    }

    juce::Array<juce::Identifier> constants;
    object.getAllConstants (constants);

    // The value of a constant is asked by its own index in the list of constants.
    for (int i = 0; i < constants.size() && ! isFull(); ++i)
    {
        auto* r = addRow();
        r->className = className;

        // The child entry is the caller's: the reference deletes it after use.
        if (const DebugInformationBase::Ptr child { object.getChildElementByName (constants[i]) })
        {
            r->name = child->getTextForName();
            r->codeToInsert = child->getCodeToInsert();
            r->description = child->getDescription();
            r->type = child->getType();
            r->typeName = child->getTextForDataType();
            r->value = child->getTextForValue();
            r->category = child->getCategory();
        }
        else
        {
            // With no child entry to ask, the row is made from the value: object "Foo" and
            // constant "Bar" give the name "Foo.Bar", with type and text taken from the value.
            const auto value = object.getConstantValue (i);
            r->name = r->codeToInsert = objectName + "." + constants[i].toString();
            r->category = category;
            r->typeName = getVarType (value);
            r->value = value.toString();
        }
    }
}

void JavascriptCodeEditor::AutoCompletePopup::addClassTreeRows (const juce::ValueTree& classTree, const juce::String& token,
                                                                bool aliasMode)
{
    const auto className = classNameOf (classTree);

    for (const auto& method : classTree)
    {
        if (isFull())
            return;

        // Only the method's name is compared, and case matters here, unlike in filterRows(): "get"
        // keeps getValue but not Getter. Alias mode takes all methods and leaves the choice to
        // filterRows().
        if (! (token.isEmpty() || aliasMode || method.getProperty ("name").toString().contains (token)))
            continue;

        auto* r = addRow();
        r->className = className;
        r->description = buildApiDescription (method, juce::Colour (0xff000000));
        r->codeToInsert = buildApiInsertText (method, className);
        r->type = 41;

        if (aliasMode && editor != nullptr)
        {
            juce::String aliasName;

            for (const auto& [variable, aliasClass] : editor->variableAliases)
            {
                if (token.startsWith (variable))
                {
                    aliasName = variable;
                    break;
                }
            }

            // Swaps the class name for the alias. This relies on the insert text starting with the
            // class name: for class "Synth" and alias "s", "Synth.play()" loses 5 characters and
            // becomes "s.play()".
            r->codeToInsert = aliasName + r->codeToInsert.substring (className.length());
        }

        // Set after the swap, because filterRows() compares the name with the typed token, which
        // begins with the alias and not with the class.
        r->name = r->codeToInsert;
    }
}

// Matches anywhere in the name and keeps the order of allRows; an empty text shows all rows. The
// text is stored so that the next key can tell whether a full stop was added or removed.
void JavascriptCodeEditor::AutoCompletePopup::filterRows (const juce::String& text)
{
    currentText = text;
    visibleRows.clearQuick();

    for (auto* r : allRows)
        if (text.isEmpty() || r->name.containsIgnoreCase (text))
            visibleRows.add (r);

    listBox->updateContent();

    // Row heights plus three font sizes for the info box. At font size 14, 5 rows need 5 * 18 + 42
    // = 132 and give a height of 138; 9 rows need 204 and get the fixed maximum of 206, where the
    // list scrolls.
    const auto wanted = (fontSize + 4) * visibleRows.size() + 3 * fontSize;
    setSize (456, wanted < 200 ? wanted + 6 : 206);
}

void JavascriptCodeEditor::AutoCompletePopup::selectRow (int index)
{
    // Repaints the row that loses the selection, so it must run before the index changes.
    listBox->repaintRow (selectedIndex);
    selectedIndex = index;

    auto* row = visibleRows[index].get();

    // An index outside the list yields null. Pressing Down with no rows passes -1 and ends here.
    if (row == nullptr)
        return;

    // Cuts the method out of the row's name for the help link: "Math.abs(x)" gives "abs". A name
    // without a full stop leaves it empty, so the link carries the class alone.
    const auto& name = row->name;
    const auto dot = name.indexOfChar ('.');
    auto method = dot >= 0 ? name.substring (dot + 1) : juce::String();

    if (const auto paren = method.indexOfChar ('('); paren >= 0)
        method = method.substring (0, paren);

    docLink = MarkdownLink ({}, "scripting/scripting-api/" + MarkdownLink::makeUrl (row->className) + "#"
                                    + MarkdownLink::makeUrl (method) + "/");

    listBox->selectRow (index, false, true);
    listBox->scrollToEnsureRowIsOnscreen (index);
    infoBox->setInfo (row);
}

bool JavascriptCodeEditor::AutoCompletePopup::handleKeyFromEditor (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Shift counts as a modifier here, yet "(" needs it on many keyboards. That is why ";" and "("
    // are recognised further down by their character and not by plain.
    const bool plain = ! (mods.isShiftDown() || mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown());
    const auto code = key.getKeyCode();
    const auto c = key.getTextCharacter();

    if (plain && code == juce::KeyPress::upKey)
    {
        selectRow (juce::jmax (0, selectedIndex - 1));
        return true;
    }

    if (plain && code == juce::KeyPress::downKey)
    {
        selectRow (juce::jmin (visibleRows.size() - 1, selectedIndex + 1));
        return true;
    }

    if (plain && code == juce::KeyPress::F1Key)
    {
        helpButton->triggerClick();
        return false;
    }

    if (plain && code == juce::KeyPress::returnKey)
    {
        // The editor deletes this popup during the call: read what is needed first.
        const auto wasSelected = selectedIndex >= 0;
        juce::String code;

        if (auto* row = visibleRows[selectedIndex].get())
            code = row->codeToInsert;

        if (auto* e = editor.getComponent())
            e->closeAutocomplete (code);

        // The popup may be gone by now, so only locals may be used from the closing call on. With
        // nothing selected the code was empty and the result is false.
        return wasSelected;
    }

    // These keys end the word being typed, so the popup closes without passing any code.
    if ((plain && (code == juce::KeyPress::spaceKey || code == juce::KeyPress::tabKey)) || c == ';' || c == '(')
    {
        if (auto* e = editor.getComponent())
            e->closeAutocomplete ({});

        return false;
    }

    // The editor's token does not contain this key yet, so the coming text is worked out here:
    // "Co" and "n" give "Con", and Backspace on "Con" gives "Co". A key without a character leaves
    // the token as it is.
    const auto token = editor != nullptr ? editor->getTokenAtCaret() : juce::String();
    juce::String newText;

    if (plain && code == juce::KeyPress::backspaceKey)
        newText = token.length() <= 1 ? juce::String() : token.dropLastCharacters (1);
    else
        newText = c != 0 ? token + juce::String::charToString (c) : token;

    // Crossing a full stop changes what the rows are about.
    if (currentText.containsChar ('.') == newText.containsChar ('.'))
        filterRows (newText);
    else
        createRows (newText);

    return false;
}

void JavascriptCodeEditor::AutoCompletePopup::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (auto* r = visibleRows[row].get())
        if (auto* e = editor.getComponent())
            e->closeAutocomplete (r->codeToInsert);
}

void JavascriptCodeEditor::AutoCompletePopup::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto* r = visibleRows[row].get();

    if (r == nullptr)
        return;

    // Unselected rows are filled with a transparent colour, which lets the popup's grey background
    // show through.
    g.setColour (selected ? juce::Colour (0xff333333) : juce::Colour (0x00000000));
    g.fillRect (g.getClipBounds());

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.fillRect (0, 0, width, 1);

    if (selected)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.fillRect (0, 0, width, 1);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
        g.fillRect (0, height - 1, width, 1);
    }

    // Transparent, so no badge is seen when there is no provider. The letter is required by the
    // call but not drawn in the list.
    juce::Colour badge (0x00000000);
    char letter = 'U';

    if (auto* p = getProvider())
        p->getTypeBadge (r->type, badge, letter);

    g.setColour (badge);
    g.fillRoundedRectangle (1.0f, 1.0f, (float) (height - 2), (float) (height - 2), 4.0f);

    const auto nameFont = FrameworkFonts::getSourceCodeProRegular ((float) fontSize);
    // Starts right of the badge, a square as wide as the row is high.
    const juce::Rectangle<int> nameArea (height + 2, 1, width - height - 4, height - 2);
    g.setFont (nameFont);
    g.setColour (selected ? juce::Colours::white : juce::Colours::black.withAlpha ((juce::uint8) 0xb2));
    g.drawText (r->name, nameArea, juce::Justification::centredLeft, true);

    const auto nameWidth = nameFont.getStringWidth (r->name);

    // The category needs more than 50 pixels after the name. In a popup 456 wide, a name of 200
    // leaves 246 and shows it, while a name of 400 leaves 46 and does not.
    if (r->category.isNotEmpty() && getWidth() - (nameWidth + 10) > 50)
    {
        g.setFont (FrameworkFonts::getLatoRegular (13.0f));
        g.setColour (selected ? juce::Colours::white : juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        g.drawText (r->category, nameArea.withX (nameWidth + 10 + height), juce::Justification::centredLeft, true);
    }
}

void JavascriptCodeEditor::AutoCompletePopup::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffbbbbbb));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

// Matches the height set in filterRows(): with font size 14 and 5 rows, h is 138 and the list gets
// 138 - 42 - 6 = 90, exactly 5 rows of 18, so short lists need no scrolling.
void JavascriptCodeEditor::AutoCompletePopup::resized()
{
    const auto w = getWidth(), h = getHeight(), f = fontSize;
    infoBox->setBounds (3, 3, w - 6, 3 * (f - 2));
    listBox->setBounds (3, 3 * f + 3, w - 6, h - 3 * f - 6);
}

// JUCE asks for this when it moves the focus, and the caller owns the result. Each call makes a
// new traverser with the current editor, or null if that is gone.
std::unique_ptr<juce::ComponentTraverser> JavascriptCodeEditor::AutoCompletePopup::createKeyboardFocusTraverser()
{
    return std::make_unique<AllToTheEditorTraverser> (editor.getComponent());
}

// Drops the rows made from the provider's data and tells the list at once, so that it does not go
// on showing them. The popup stays open, and an index selected earlier finds no row until rows are
// created again.
void JavascriptCodeEditor::AutoCompletePopup::providerEmptied()
{
    visibleRows.clear();
    allRows.clear();
    listBox->updateContent();
}

} // namespace quor
