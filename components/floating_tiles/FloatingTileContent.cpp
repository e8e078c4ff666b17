/*
 * Implements what floating-tile panels share: turning colours into text and back, reading and
 * writing the panel properties, finding the parent tile and creating panels by type. A layout
 * object first goes to Factory::createContent, which picks only the panel's class from "Type"; the
 * other properties are taken in by a separate fromDynamicObject call on the new panel. The panel
 * holds its own title, style, font and colours, while the layout data belongs to the tile and
 * merely travels in the panel's JSON. Each Factory has its own type lists, but the create
 * functions set by the front end are shared, and they must be set before a factory is filled.
 */
#include "components/floating_tiles/FloatingTileContent.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "components/panels/EmptyComponent.h"
#include "core/main_controller/MainController.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>
#include <map>

namespace quor
{

// ==== colours ==================================================================

juce::String FloatingTileContent::colourToText (juce::uint32 argb)
{
    auto hex = juce::String::toHexString ((juce::int64) argb);

    // ARGB 0x10 gives the hex text "10", which would be read back as decimal ten, so it is written
    // "0x10". "ff000000" contains letters and needs no prefix. Zero reads the same in both bases
    // and stays "0".
    if (hex.containsOnly ("0123456789"))
        return argb == 0 ? juce::String ("0") : "0x" + hex;

    return hex;
}

namespace
{

// One hex letter or a lower-case x anywhere in the text makes the whole text hexadecimal; "10" has
// neither and is decimal.
bool containsHexMarker (const juce::String& s)
{
    return s.containsAnyOf ("ABCDEFabcdefx");
}

// Unsigned arithmetic so that long texts wrap instead of overflowing a signed value.
juce::uint64 parseHex (const juce::String& s)
{
    juce::uint64 r = 0;

    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // Characters that are no hex digit are skipped, which is how the x of "0x10" drops out and
        // leaves 0, 1, 0 = 16. A "#ff0000" is read as 0x00ff0000, so a colour of six digits has
        // alpha 0.
        const auto d = juce::CharacterFunctions::getHexDigitValue (*p);

        if (d >= 0)
            r = (r << 4) | (juce::uint64) d;
    }

    return r;
}

// Reading stops at the first character that is no digit, and a text without digits gives 0.
juce::uint64 parseDecimal (const juce::String& s)
{
    auto p = s.getCharPointer();

    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::uint64 r = 0;

    for (; ! p.isEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
        r = r * 10 + (juce::uint64) (*p - '0');

    // Negation in unsigned arithmetic gives the two's complement: "-1" becomes all ones, whose low
    // 32 bits are 0xffffffff, opaque white.
    return negative ? (juce::uint64) 0 - r : r;
}

} // namespace

// The result is written only on success, so a caller can keep its old colour on false. Text
// succeeds whatever it contains; numbers with a fraction, booleans and empty values are refused.
bool FloatingTileContent::colourFromVar (const juce::var& v, juce::uint32& result)
{
    if (v.isString())
    {
        const auto s = v.toString();
        result = (juce::uint32) (containsHexMarker (s) ? parseHex (s) : parseDecimal (s));
        return true;
    }

    if (v.isInt() || v.isInt64())
    {
        // Going through 64 bits keeps the bit pattern of ARGB values stored as negative signed
        // integers: -16777216 becomes 0xff000000.
        result = (juce::uint32) (juce::uint64) (juce::int64) v;
        return true;
    }

    if (v.isDouble())
    {
        const auto d = (double) v;

        // A whole number that a JSON writer gave a decimal form, within the exact range of double.
        if (std::isfinite (d) && d == std::floor (d) && std::abs (d) <= 9007199254740992.0)
        {
            // The range test above also keeps this conversion defined, since a double outside the
            // int64 range must not be cast.
            result = (juce::uint32) (juce::uint64) (juce::int64) d;
            return true;
        }
    }

    return false;
}

// The order of the keys must match ColourId, because the enum value is the index. An index out of
// range gives the null identifier.
static const juce::Identifier& colourKey (int id)
{
    static const juce::Identifier keys[] = { "bgColour", "textColour", "itemColour1", "itemColour2", "itemColour3" };
    static const juce::Identifier none;
    return juce::isPositiveAndBelow (id, 5) ? keys[id] : none;
}

FloatingTileContent::ColourHolder::ColourHolder() = default;

juce::var FloatingTileContent::ColourHolder::toDynamicObject() const
{
    juce::var result (new juce::DynamicObject());

    // Current and default colour are handed over in the same text form, so equal colours compare
    // as equal texts and the text is one that colourFromVar reads back unchanged.
    for (int i = 0; i < numColourIds; ++i)
        setDefaultValue (result, i, colourToText (colours[i]), colourToText (defaultColours[i]));

    return result;
}

int FloatingTileContent::ColourHolder::fromDynamicObject (const juce::var& object)
{
    for (int i = 0; i < numColourIds; ++i)
    {
        juce::uint32 c = 0;

        // A value that cannot be read as a colour leaves the current colour as it is, without
        // resetting it to the default.
        if (colourFromVar (getDefaultValue (object, i), c))
            colours[i] = c;
    }

    return numColourIds;
}

juce::var FloatingTileContent::ColourHolder::getDefaultProperty (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numColourIds) ? juce::var (colourToText (defaultColours[index])) : juce::var();
}

juce::Identifier FloatingTileContent::ColourHolder::getDefaultablePropertyId (int index) const
{
    return colourKey (index);
}

juce::Colour FloatingTileContent::ColourHolder::getColour (int id) const
{
    return juce::isPositiveAndBelow (id, (int) numColourIds) ? juce::Colour (colours[id]) : juce::Colour();
}

void FloatingTileContent::ColourHolder::setColour (int id, juce::Colour c)
{
    if (juce::isPositiveAndBelow (id, (int) numColourIds))
        colours[id] = c.getARGB();
}

// Meant for a panel's set-up: called after a layout was read, it would replace the colour that was
// read.
void FloatingTileContent::ColourHolder::setDefaultColour (int id, juce::Colour c)
{
    if (juce::isPositiveAndBelow (id, (int) numColourIds))
        colours[id] = defaultColours[id] = c.getARGB();
}

juce::Colour FloatingTileContent::ColourHolder::getDefaultColour (int id) const
{
    return juce::isPositiveAndBelow (id, (int) numColourIds) ? juce::Colour (defaultColours[id]) : juce::Colour();
}

// ==== content ==================================================================

const juce::Identifier& FloatingTileContent::getPropertyId (int index)
{
    static const juce::Identifier ids[] = { "Type", "Title", "StyleData", "ColourData", "LayoutData", "Font", "FontSize" };
    static const juce::Identifier none;
    return juce::isPositiveAndBelow (index, (int) numPropertyIds) ? ids[index] : none;
}

// fontName stays empty until fromDynamicObject runs, and getFont then answers with Lato Bold at
// 14. The four colours not set here start as 0, fully transparent.
FloatingTileContent::FloatingTileContent (FloatingTile* parent)
    : styleData (new juce::DynamicObject()),
      parentTile (parent)
{
    colourHolder.setDefaultColour (ColourHolder::itemColour3, juce::Colour (0x99ffffff));
}

FloatingTileContent::~FloatingTileContent() = default;

juce::var FloatingTileContent::getDefaultProperty (int index) const
{
    switch (index)
    {
        case Type:       return {};
        case Title:      return juce::String();
        // A new object for each call, so that a panel changing its style data cannot alter the
        // default another one gets.
        case StyleData:  return juce::var (new juce::DynamicObject());
        // The default is the colours now in force, not the default colours: an object without
        // "ColourData" leaves the panel's colours as they were.
        case ColourData: return colourHolder.toDynamicObject();
        case LayoutData: return {};
        case Font:       return juce::String ("Oxygen Bold");
        case FontSize:   return 14.0;
        default:         return {};
    }
}

juce::Identifier FloatingTileContent::getDefaultablePropertyId (int index) const
{
    return getPropertyId (index);
}

juce::var FloatingTileContent::toDynamicObject() const
{
    juce::var o (new juce::DynamicObject());

    setDefaultValue (o, Type, getPanelTypeId().toString(), {});
    setDefaultValue (o, Title, customTitle, juce::String());
    setDefaultValue (o, StyleData, styleData, {});
    setDefaultValue (o, Font, fontName, {});
    setDefaultValue (o, FontSize, (double) fontSize, {});

    // The layout data is the tile's, so a panel without a tile writes no "LayoutData".
    if (auto* tile = getParentTile())
        setDefaultValue (o, LayoutData, tile->getLayoutData().getOrCreateDataObject(), {});

    setDefaultValue (o, ColourData, colourHolder.toDynamicObject(), {});
    return o;
}

// "Type" is not read, since it was settled when the panel was created, and the run-time title is
// neither read nor written. Entries that are missing fall back to getDefaultProperty, so a read
// replaces earlier title, style and font values even if the object does not name them.
int FloatingTileContent::fromDynamicObject (const juce::var& object)
{
    customTitle = getDefaultValue (object, Title).toString();

    styleData = getDefaultValue (object, StyleData);
    // Keeps styleData an object at all times, also when the JSON holds text, a number or nothing
    // there.
    if (! styleData.isObject())
        styleData = juce::var (new juce::DynamicObject());

    fontName = getDefaultValue (object, Font).toString();

    const auto size = parser_text::toDouble (getDefaultValue (object, FontSize));
    // The test for finite values comes first because limiting a NaN gives no usable size. Finite
    // sizes are clamped: 0 becomes 1 and 1000 becomes 400.
    fontSize = std::isfinite (size) ? (float) juce::jlimit (1.0, 400.0, size) : 14.0f;

    colourHolder.fromDynamicObject (getDefaultValue (object, ColourData));

    // Reading a panel also changes its tile, so the parent tile must be the right one before this
    // is called.
    if (auto* tile = getParentTile())
        tile->getLayoutData().fromDynamicObject (getDefaultValue (object, LayoutData));

    // A virtual call: a panel with more properties returns its own count here, 9 for a container
    // (7 shared ones, "Dynamic" and "Content").
    return getNumDefaultableProperties();
}

// Changes only the weak reference; ownership and the component hierarchy are left to the caller.
void FloatingTileContent::setParentTile (FloatingTile* newParent)
{
    parentTile = newParent;
}

FloatingTile* FloatingTileContent::getParentTile() const
{
    // The header knows FloatingTile only by a forward declaration, so the reference is kept as a
    // plain component and cast back here. It turns null once the tile is deleted, so callers have
    // to test the result.
    return dynamic_cast<FloatingTile*> (parentTile.getComponent());
}

MainController* FloatingTileContent::getMainController() const
{
    if (auto* t = getParentTile())
        return t->getMainController();

    return nullptr;
}

juce::Rectangle<int> FloatingTileContent::getParentContentBounds() const
{
    if (auto* t = getParentTile())
        return t->getContentBounds();

    return {};
}

int FloatingTileContent::getFixedSizeForParent() const
{
    if (auto* t = getParentTile())
    {
        // Only the size along the parent's axis counts: columns in a vertical tile use the width,
        // rows in a horizontal tile the height. Other parents get 0, the same answer as a panel
        // that sets no fixed size.
        switch (t->getParentType())
        {
            case FloatingTile::InVerticalTile:   return getFixedWidth();
            case FloatingTile::InHorizontalTile: return getFixedHeight();
            default:                             return 0;
        }
    }

    return 0;
}

// An empty text removes the run-time title, and getDisplayTitle falls back to the custom one.
// Without a tile the text is only stored.
void FloatingTileContent::setDisplayedTitle (const juce::String& t)
{
    displayedTitle = t;

    if (auto* tile = getParentTile())
    {
        tile->repaint();

        if (auto* c = asComponent())
        {
            c->repaint();
            FloatingTile::refreshParentContainer (tile);
        }
    }
}

juce::String FloatingTileContent::getDisplayTitle() const
{
    if (displayedTitle.isNotEmpty())
        return displayedTitle;

    if (customTitle.isNotEmpty())
        return customTitle;

    return getTitle();
}

juce::Font FloatingTileContent::getFont() const
{
    // The engine embeds no "Oxygen Bold": the framework's Lato Bold stands in for it, as for an
    // empty name; other names are looked up by the system at the panel's size.
    if (fontName.isEmpty() || fontName == "Oxygen Bold")
        return FrameworkFonts::getLatoBold (fontName.isEmpty() ? 14.0f : fontSize);

    return juce::Font (fontName, fontSize, juce::Font::plain);
}

// ==== factory ==================================================================

namespace
{
/** The create functions the front end set, by type id (message thread). */
std::map<juce::String, FloatingTileContent::Factory::CreateFunction>& higherAreaCreateFunctions()
{
    // Built on first use, so it exists however early in start-up a function is set.
    static std::map<juce::String, FloatingTileContent::Factory::CreateFunction> functions;
    return functions;
}
} // namespace

void FloatingTileContent::Factory::setCreateFunctionOfHigherArea (const juce::Identifier& id, CreateFunction f)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (f != nullptr)
        higherAreaCreateFunctions()[id.toString()] = f;
    else
        higherAreaCreateFunctions().erase (id.toString());
}

// The create function is looked up now and copied into the list, so setting one later does not
// reach factories already filled.
void FloatingTileContent::Factory::registerType (int menuId, const juce::Identifier& id, CreateFunction f)
{
    const auto& higher = higherAreaCreateFunctions();

    if (auto it = higher.find (id.toString()); it != higher.end())
        f = it->second;

    // The lists are linked by index alone and must grow together. Ids are not checked for
    // duplicates: lookups find the first entry, and a second one with the same id is never used.
    ids.add (id);
    menuIds.add (menuId);
    functions.add (f);
}

// The new panel belongs to the caller.
FloatingTileContent* FloatingTileContent::Factory::createContent (const juce::var& data, FloatingTile* parent) const
{
    if (data.getDynamicObject() == nullptr)
        return new EmptyComponent (parent);

    const auto typeText = data.getDynamicObject()->getProperty ("Type").toString();
    // An Identifier must not be made from an empty text, hence the replacement before
    // construction.
    return createContentForType (typeText.isEmpty() ? juce::Identifier ("Empty") : juce::Identifier (typeText), parent);
}

FloatingTileContent* FloatingTileContent::Factory::createContentForType (const juce::Identifier& id, FloatingTile* parent) const
{
    const auto index = ids.indexOf (id);

    if (index >= 0)
        return functions[index] != nullptr ? functions[index](parent) : new EmptyComponent (parent);

    // Reached only for unknown ids, so the order of registration decides which panel stands in for
    // them.
    if (! functions.isEmpty())
        return functions[0](parent);

    return new EmptyComponent (parent);
}

// The 0 for an unregistered type matches no menu entry, as a popup menu keeps 0 for being
// dismissed without a choice.
int FloatingTileContent::Factory::getMenuIdForTile (const FloatingTile& tile) const
{
    auto* panel = tile.getCurrentFloatingPanel();

    if (panel == nullptr)
        return 1;

    const auto index = ids.indexOf (panel->getPanelTypeId());
    return index >= 0 ? menuIds[index] : 0;
}

// The shapes are drawn in loose units about 10 wide and high, with no common size, so whoever
// draws them has to scale them. An id not listed gives an empty path, from which getIcon makes no
// drawable.
juce::Path FloatingTileContent::Factory::getPath (int menuId)
{
    juce::Path p;

    // Three bars 3 thick, one starting every 4 units, leave gaps of 1: they cover 0 to 3, 4 to 7
    // and 8 to 11.
    auto bars = [&p] (bool rows)
    {
        for (int i = 0; i < 3; ++i)
            rows ? p.addRectangle (0.0f, (float) i * 4.0f, 10.0f, 3.0f) : p.addRectangle ((float) i * 4.0f, 0.0f, 3.0f, 10.0f);
    };

    switch (menuId)
    {
        case 2:  p.addRectangle (0.0f, 4.0f, 12.0f, 2.0f); p.addRectangle (0.0f, 0.0f, 1.0f, 10.0f); p.addRectangle (11.0f, 0.0f, 1.0f, 10.0f); break; // spacer
        case 3:  p.addEllipse (0.0f, 0.0f, 4.0f, 4.0f); p.addEllipse (6.0f, 0.0f, 4.0f, 4.0f); p.addEllipse (12.0f, 0.0f, 4.0f, 4.0f); break;     // toggle bar
        case 5:  bars (true); break;                                                                                                            // rows
        case 6:  bars (false); break;                                                                                                           // columns
        case 7:  p.addRectangle (0.0f, 0.0f, 4.0f, 2.0f); p.addRectangle (5.0f, 0.0f, 4.0f, 2.0f); p.addRectangle (0.0f, 3.0f, 12.0f, 8.0f); break; // tabs
        case 8:  p.addRectangle (0.0f, 0.0f, 8.0f, 10.0f); p.addTriangle (8.0f, 0.0f, 10.0f, 2.0f, 8.0f, 2.0f); break;                          // note
        case 9: case 17: case 18: case 19: case 37: case 38: case 36:
            p.addRoundedRectangle (0.0f, 0.0f, 10.0f, 10.0f, 2.0f); break;
        case 10: case 82:
            p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f); break;
        case 15: p.addRectangle (0.0f, 0.0f, 10.0f, 2.0f); p.addRectangle (0.0f, 4.0f, 10.0f, 2.0f); p.addRectangle (0.0f, 8.0f, 6.0f, 2.0f); break;
        case 16: case 21:
            p.addTriangle (0.0f, 0.0f, 10.0f, 5.0f, 0.0f, 10.0f); break;
        case 22: case 64: case 78:
            p.addRectangle (0.0f, 0.0f, 2.0f, 10.0f); p.addRectangle (4.0f, 2.0f, 6.0f, 2.0f); p.addRectangle (4.0f, 6.0f, 6.0f, 2.0f); break; // code / JSON
        case 27: p.startNewSubPath (0.0f, 10.0f); p.lineTo (4.0f, 3.0f); p.lineTo (7.0f, 6.0f); p.lineTo (10.0f, 0.0f); p.lineTo (10.0f, 10.0f); p.closeSubPath(); break;
        // Each bar's top is 10 minus its height, so all stand on the line y = 10: the first is 2
        // high from y = 8, the fifth 10 high from y = 0.
        case 28: for (int i = 0; i < 5; ++i) p.addRectangle ((float) i * 2.0f, 10.0f - (float) (i + 1) * 2.0f, 1.5f, (float) (i + 1) * 2.0f); break;
        case 29: case 81:
            p.startNewSubPath (0.0f, 5.0f); p.quadraticTo (2.5f, 0.0f, 5.0f, 5.0f); p.quadraticTo (7.5f, 10.0f, 10.0f, 5.0f);
            p = [&] { juce::Path s; juce::PathStrokeType (1.0f).createStrokedPath (s, p); return s; }(); break;
        case 66: p.addRectangle (0.0f, 0.0f, 3.0f, 10.0f); p.addTriangle (4.0f, 0.0f, 10.0f, 0.0f, 7.0f, 6.0f); break; // markdown
        case 84: case 10001:
            p.addStar ({ 5.0f, 5.0f }, 5, 2.0f, 5.0f); break;
        default: break;
    }

    return p;
}

std::unique_ptr<juce::Drawable> FloatingTileContent::Factory::getIcon (int menuId)
{
    auto p = getPath (menuId);
    bool hasSegments = false;

    // A path may hold only start points, which draw nothing; it takes at least one line or curve
    // to count as an icon.
    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo || it.elementType == juce::Path::Iterator::quadraticTo
            || it.elementType == juce::Path::Iterator::cubicTo)
            hasSegments = true;

    if (! hasSegments)
        return {};

    auto d = std::make_unique<juce::DrawablePath>();
    d->setPath (p);
    d->setFill (juce::Colours::white.withAlpha (0.7f));
    return d;
}

void FloatingTileContent::Factory::addToPopupMenu (juce::PopupMenu& m, int menuId, const juce::String& text, bool isEnabled, bool isTicked)
{
    // For an id without an icon the drawable is null and the entry shows its text alone.
    m.addItem (menuId, text, isEnabled, isTicked, getIcon (menuId));
}

} // namespace quor
