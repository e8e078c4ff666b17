/*
 * Puts together the CSS text of a dialog style from constant blocks and parses it on request. The
 * order of the blocks carries meaning: in CSS a later rule beats an earlier one of equal
 * specificity, so the base rules come first, then the block of the chosen sheet, then the shared
 * element rules, then the bright overrides, and the caller's additional style last. The icons are
 * drawn as paths, encoded once and inserted as custom properties, which rules in several blocks
 * refer to. Moving a block or changing a selector's specificity can therefore change sheets that
 * look unrelated.
 */
#include "components/multipage/BuiltInStyleSheets.h"

#include "tools/simple_css/Parser.h"

namespace quor::multipage
{

namespace
{
/** Path data as the style-sheet engine reads it for background images. */
juce::String toPathData (const juce::Path& p)
{
    // This is JUCE's own encoding, not standard Base64: the text starts with the byte count and a
    // dot, and MemoryBlock::fromBase64Encoding is its counterpart.
    juce::MemoryOutputStream out;
    p.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

// Points down: a flat edge 10 wide at the top and the tip at y = 6. Rules that need another
// direction rotate it. The text is built on the first call and lives until the program ends, so
// the returned reference stays valid.
const juce::String& getTriangleIcon()
{
    static const juce::String data = [] {
        juce::Path p;
        p.addTriangle (0.0f, 0.0f, 10.0f, 0.0f, 5.0f, 6.0f);
        return toPathData (p);
    }();
    return data;
}

// A disc of 20 by 20 with an exclamation mark cut out of it: the bar covers y 4 to 12, the dot y
// 13.5 to 16.5, both centred on x = 10.
const juce::String& getErrorIcon()
{
    static const juce::String data = [] {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 20.0f, 20.0f);
        p.addRoundedRectangle (8.5f, 4.0f, 3.0f, 8.0f, 1.0f);
        p.addEllipse (8.5f, 13.5f, 3.0f, 3.0f);
        // Even-odd filling turns the bar and the dot into holes, as a point inside them lies in
        // two shapes. The flag is written with the path data, so it must be set before the
        // encoding.
        p.setUsingNonZeroWinding (false);
        return toPathData (p);
    }();
    return data;
}

// Points up, with its tip at (10, 0). Its 20 by 12 extent equals the box of ".help-popup::before",
// which shows it.
const juce::String& getPointerIcon()
{
    static const juce::String data = [] {
        juce::Path p;
        p.addTriangle (0.0f, 12.0f, 10.0f, 0.0f, 20.0f, 12.0f);
        return toPathData (p);
    }();
    return data;
}

// Rules that all six sheets start with, and the whole text of sheet 0. The variables --Font,
// --FontSize, --textColour and --headlineColour are read by the blocks and set by none of them, so
// their values have to be supplied when the sheet is used. The --triangle-icon set here is what
// the select boxes, popup items and fold bars draw.
juce::String getBaseRules()
{
    return R"(
* { color: #ddd; font-family: var(--Font); font-size: var(--FontSize); opacity: 1.0; color: var(--textColour); --triangle-icon: )" + getTriangleIcon() + R"(; }
*:disabled { opacity: 0.5; }
body { --global-padding: 10px; }
div { gap: 5px; }
label { text-align: left; min-width: 70px; }
h1, h2, h3, h4 { font-size: 1.8rem; }
#content { background: transparent; }
#title { font-size: 1.5em; font-weight: 500; color: var(--headlineColour); }
::selection { background: var(--headlineColour); color: black; }
)";
}

// Draws a button as a sliding switch: its text is transparent, "::before" is the round-ended track
// and "::after" the knob, which moves from left 0px to 13px when checked. The selectors name the
// plain button element, so a button with a class needs rules of its own to look different.
const char* const propertyEditorRules = R"(
body { font-size: 14px; }
#header, #footer { display: none; }
#content { padding: 5px; background: #222; }
input, select { background: #999; border-radius: 3px; border: 1px solid #aaa; margin: 2px; color: #111; text-align: left; padding-left: 8px; padding-right: 8px; padding-top: 3px; }
input:focus { border: 2px solid; border-color: var(--headlineColour); }
select::after { content: ''; background: #333; width: 100vh; background-image: var(--triangle-icon); margin: 8px; }
select:hover { color: #222; }
select::after:hover { background: #555; }
button { background: #282828; color: transparent; width: 32px; margin: 0px; border: 0px; }
button:hover { background-color: #282828; }
button::before { position: absolute; content: ''; width: 45px; margin: 6px; left: 0px; border-radius: 50%; border: 2px solid #ccc; background: transparent; }
button::before:hover { border: 2px solid white; background: rgba(255, 255, 255, 0.1); }
button::before:checked { background: var(--headlineColour); }
button::after { position: absolute; content: ''; left: 0px; width: 100vh; margin: 10px; border-radius: 50%; background: #ccc; }
button::after:checked { background: white; left: 13px; }
)";

// The "*" rule has the same specificity as the one in the base rules and wins by coming later,
// which turns the default text black.
const char* const rawHtmlRules = R"(
* { color: black; }
#content { background: transparent; }
#header, #footer { display: none; }
body { background: white; }
)";

// Shared by three sheets: Dark and Bright take the version for false, ModalPopup the one for true.
// A change in a false branch thus shows in Bright too, unless brightOverrides sets that property
// again. The header, the titles, the footer and the toggle button differ between the versions; the
// rest is common.
juce::String getDarkRules (bool modal)
{
    juce::String s;
    // Raises --global-padding from the 10px of the base rules to 30px. The content and the
    // non-modal header and footer take their padding from it, while the modal header and footer
    // use a fixed 20px.
    s << "\nbody { background: #333; --global-padding: 30px; }\n";

    if (modal)
        s << "#header { display: flex; background-color: #282828; height: auto; padding: 20px; margin: 1px; flex-direction: column; align-items: center; transform: none; }\n";
    else
        s << "#header { background-color: #282828; height: auto; padding: var(--global-padding); display: flex; flex-direction: column; align-items: flex-start; transform: none; }\n";

    s << "#content { padding: var(--global-padding); border-top: 1px solid #444; }\n";

    // The modal version keeps the base title size of 1.5em and hides the subtitle; the other one
    // enlarges the title to 2.0em.
    if (modal)
        s << "#subtitle { display: none; }\n";
    else
        s << "#title { font-size: 2.0em; font-weight: 500; padding-bottom: 5px; color: var(--headlineColour); }\n";

    if (modal)
        s << "#footer { gap: 5px; padding: 20px; height: auto; margin: 1px; display: flex; flex-direction: row; background: #222; }\n";
    else
        s << "#footer { gap: 5px; padding: var(--global-padding); height: auto; margin: 0px; background: #222; }\n";

    s << R"(button { padding: 10px 20px; background: #444; border-radius: 3px; margin: 2px; border: 1px solid #555; }
button:hover { background: #555; }
input, select { height: 40px; background: #999; border-radius: 3px; border: 1px solid #aaa; margin: 2px; color: #111; text-align: left; padding-left: 8px; padding-right: 8px; padding-top: 3px; }
input:focus { border: 2px solid; border-color: var(--headlineColour); }
select::after { content: ''; background: #333; width: 100vh; background-image: var(--triangle-icon); margin: 10px; }
select:hover { color: #333; }
select::after:hover { background: #555; }
)";

    // The modal toggle hides its text and puts the box at the right edge; the other one keeps the
    // text and has the box at the left. In both, the ring's inner edge lies at 6px margin + 2px
    // border = 8px and the fill starts at 10px, which leaves a gap of 2px.
    if (modal)
        s << R"(.toggle-button { background: #282828; color: transparent; width: 32px; margin: 0px; border: 0px; }
.toggle-button:hover { background-color: #282828; }
.toggle-button::before { position: absolute; content: ''; width: 32px; margin: 6px; right: 0px; border-radius: 5px; border: 2px solid #ccc; background: transparent; }
.toggle-button::before:hover { border: 2px solid white; background: rgba(255, 255, 255, 0.1); }
.toggle-button::after { position: absolute; content: ''; right: 0px; width: 100vh; margin: 10px; border-radius: 2px; background: transparent; }
)";
    else
        s << R"(.toggle-button { background: #282828; color: transparent; width: auto; margin: 0px; border: 0px; text-align: left; padding-left: 10px; }
.toggle-button:hover { background-color: #282828; }
.toggle-button::before { position: initial; content: ''; width: 32px; margin: 6px; left: 0px; border-radius: 5px; border: 2px solid #ccc; background: transparent; }
.toggle-button::before:hover { border: 2px solid white; background: rgba(255, 255, 255, 0.1); }
.toggle-button::after { position: absolute; content: ''; left: 0px; width: 100vh; margin: 10px; border-radius: 2px; background: transparent; }
)";

    // Common to both versions: the fill becomes visible when the toggle is checked.
    s << R"(.toggle-button::after { background: transparent; }
.toggle-button::after:checked { background: #ccc; }
.no-label { color: white; width: 100%; }
)";
    return s;
}

// Looks of popups, tables, messages, progress bars, fold bars and tags, shared by all sheets
// except "None". They follow the sheet's own block, so they win over it at equal specificity.
juce::String getElementRules()
{
    juce::String s;

    // The arrow of "::after:root" is the downward triangle turned by 270 degrees, so it points
    // right. Other items get an "::after" of zero width; the :root rule keeps its width because it
    // is the more specific one.
    s << R"(
.popup { background: linear-gradient(to bottom, #222, #161616); border: 1px solid #444; }
.popup-item { border: 0px solid transparent; font-size: 14px; font-family: Lato; background: transparent; color: #ddd; text-align: left; padding: 3px 15px; margin: 3px; font-weight: 400; }
.popup-item:hover { background: rgba(255,255,255, 0.05); }
.popup-item:active { color: white; font-weight: 500; }
.popup-item:disabled { color: #555; }
.popup-item:focus { font-weight: 500; }
.popup-item::after:root { content: ''; margin: 5px; width: 100vh; background: #888; background-image: var(--triangle-icon); transform: rotate(270deg); }
.popup-item::after { width: 0px; }
hr { border: 1px solid #555; }
)";

    // Cells draw their right and bottom borders and drop the top one, so that neighbouring rows do
    // not show double lines. Just the outer top corners of the heading row are rounded, through
    // first-child and last-child.
    s << R"(
th { border-radius: 0px; background: linear-gradient(to bottom, #282828, #242424); font-size: 1.2em; font-weight: 500; padding: 8px 10px; text-align: left; margin-right: 1px; }
th:first-child { border-radius: 8px 0px 0px 0px; }
th:last-child { margin-right: 0px; border-radius: 0px 8px 0px 0px; }
tr { background: transparent; }
tr:hover { background: #383838; }
tr:focus, tr:checked { background: #414141; }
td { border: 1px solid #282828; border-top: 0px; border-left: 0px; color: #ccc; font-weight: 400; text-align: left; padding: 7px 10px; }
td:first-child { border-left: 1px; }
td:checked { color: #fff; font-weight: 500; }
)";

    // Path data read through variables: css-tree, like browsers, takes custom property values as they are.
    s << "\n* { --error-icon: " << getErrorIcon() << "; --pointer-icon: " << getPointerIcon() << "; }\n";
    // The 40px at the right leave room for the icon: 10px distance + 20px width + 10px gap to the
    // text. This padding-right must follow the padding shorthand, which would reset it. In the
    // help popup, the pointer is 12px high and starts at -10px, so it overlaps the box by 2px and
    // covers the border there; the 15px top margin makes room for the part that sticks out. The
    // help text is 18px narrower than its parent, the width of the close button.
    s << ".error { padding: 5px; border: 1px solid #e44; border-radius: 4px; background: rgba(255, 0, 0, 0.05); padding-right: 40px; }\n"
      << ".error::after { content: ''; background: #e44; width: 20px; height: 20px; top: calc(50% - 10px); right: 10px; background-image: var(--error-icon); }\n"
      << R"(.help-button, .retry-button { order: 1000; height: 20px; width: 24px; background: #999; }
.help-button:hover, .retry-button:hover { background: #aaa; }
.help-button:checked, .retry-button:checked { background: #bbb; }
.stop-button { order: 1000; height: 24px; width: 24px; }
.help-popup { display: flex; height: auto; background: #161616; margin: 10px; padding: 15px; margin-top: 15px; border-radius: 5px; border: 1px solid #353535; box-sizing: border-box; }
)" << ".help-popup::before { background: #161616; background-image: var(--pointer-icon); content: ''; width: 20px; height: 12px; position: absolute; top: -10px; left: calc(50% - 10px); }\n"
      << R"(.help-text { width: calc(100% - 18px); height: auto; max-height: 300px; }
.help-close { position: absolute; width: 18px; height: 18px; right: 0px; top: 0px; }
.modal-bg { position: absolute; background: rgba(25,25,25, 0.8); }
.modal-popup { border: 1px solid #555; border-radius: 3px; }
)";

    // --progress is the width of the filled part. A normal bar fills with "::before"; the total
    // bar uses "::before" as its track and "::after" as the fill. The fill is 2px high inside a
    // 4px track (top 21px against 20px), and its max-width of 100% - 4px keeps 2px free at both
    // ends when complete.
    s << R"(
progress { margin: 4px; height: 36px; background: #444; border-radius: 50%; border: 1px solid #999; color: white; font-size: 14px; font-weight: 500; }
progress::before { content: ''; height: 100%; border-radius: 50%; margin: 4px; position: absolute; background: linear-gradient(to bottom, #999, #888); width: var(--progress); }
#total-progress { border: 0px; margin: 0px; background: transparent; color: #777; height: 24px; width: 100%; font-size: 14px; vertical-align: top; text-align: right; }
#total-progress::after:hover { background: white; }
#total-progress::before { position: absolute; margin: 0px; content: ''; width: 100%; height: 4px; top: 20px; background: #181818; border-radius: 2px; }
#total-progress::after { position: absolute; left: 2px; top: 21px; content: ''; width: var(--progress); background: #ddd; height: 2px; max-width: calc(100% - 4px); border-radius: 1px; }
)";

    // Checked means folded: the triangle turns from down to right, and all four corners are
    // rounded. Unfolded, the lower corners stay square.
    s << R"(
.fold-bar { margin: 0px; margin-bottom: 10px; width: 100%; height: 34px; font-weight: 500; background: #202020; border-radius: 5px 5px 0px 0px; border: 0px; color: #ccc; }
.fold-bar:checked { background: #202020; border-radius: 5px; }
.fold-bar:hover { background: #242424; }
.fold-bar::before { content: ''; position: absolute; width: 100vh; background-color: #555; background-image: var(--triangle-icon); margin: 6px; top: 3px; height: 20px; transform: none; }
.fold-bar::before:hover { background-color: #999; }
.fold-bar::before:checked { transform: rotate(-90deg); }
.fold-bar::after { display:none; }
)";

    // The zero gap replaces the 5px that the base rules give to a div; the spacing comes from the
    // margins of the tags.
    s << R"(
.tag-button { color: #bbb; font-size: 0.95em; padding: 5px 10px; width: auto; border-radius: 50%; margin: 5px; border: 1px solid #666; }
.tag-button:checked { background: #bbb; border: 1px solid #ddd; color: #222; }
.tag-list { gap: 0px; }
)";
    return s;
}

// Laid over the Dark text, mostly to change colours. A selector here must be at least as specific
// as the Dark or element rule it replaces, otherwise the dark value stays. A colour added to those
// blocks may need a counterpart here.
const char* const brightOverrides = R"(
* { color: #333; }
body { background-color: #cccccf; }
#header { background-color: #aaa; }
#content { border-top: 0px; background-color: transparent; padding: 30px 100px; }
#footer { background-color: #aaa; }
button { background: #bbb; border: 1px solid #999; }
button:hover { background: #ccc; }
.nav-button { background-color: #bbb; border: 1px solid #888; cursor: pointer; }
.nav-button:hover { background-color: #eee; }
.text-button:checked { background: #ddd; }
.text-button:hover { background-color: #ccc; border: 1px solid #999; }
.toggle-button { margin-left: 2px; margin-right: 2px; background: rgba(0, 0, 0, 0.1); }
.toggle-button:hover { background: rgba(0, 0, 0, 0.15); }
.toggle-button::before { border-color: #444; }
.toggle-button::before:hover { border-color: #555; }
.toggle-button::after:checked { background: #444; }
input, select { background: rgba(0, 0, 0, 0.1); }
input:focus { border-color: #eee; }
.popup { background: #ddd; border-color: #888; }
.popup-item, .popup-item:active { color: #333; }
::selection { background: var(--headlineColour); color: #ddd; }
.tag-button { background: #666; border-color: #555; }
.tag-button:hover { background: #777; }
.tag-button:checked { background: #fff; border-color: #333; }
.help-button, .stop-button, .retry-button { background-color: #444; }
.error { background: rgba(255, 0, 0, 0.2); }
progress { background: #bbb; color: #333; }
progress::before { background: #ddd; margin: 3px; color: blue; }
progress::after { background: #eee; }
#total-progress { color: #333; }
#total-progress::before { background: #888; }
#total-progress::after { background: #fff; }
.fold-bar, .fold-bar:checked, .fold-bar:hover { background: #aaa; border: 1px solid #999; color: #333; }
.help-popup { background: #888; border-color: #777; }
.help-popup::before { background: #888; }
.modal-bg { background: rgba(200, 200, 200, 0.8); }
.modal-popup { background: #aaa; border: 1px solid #888; }
)";
} // namespace

// The position of a name is the index that the functions below take. Adding or moving one means
// changing the switch, the comparisons with the index and both range checks as well.
const juce::StringArray& getBuiltInStyleSheetNames()
{
    static const juce::StringArray names = juce::StringArray::fromLines ("None\nProperty Editor\nRawHTML\nDark\nBright\nModalPopup");
    return names;
}

// Index 4, for example, gives the base rules, getDarkRules (false), the element rules and then
// brightOverrides; index 0 gives the base rules alone.
juce::String getBuiltInStyleSheetCode (int index)
{
    if (index < 0 || index > 5)
        return {};

    juce::String code = getBaseRules();

    switch (index)
    {
        case 1: code << propertyEditorRules; break;
        case 2: code << rawHtmlRules; break;
        case 3:
        case 4: code << getDarkRules (false); break;
        case 5: code << getDarkRules (true); break;
        default: break;
    }

    if (index != 0)
        code << getElementRules();

    if (index == 4)
        code << brightOverrides;

    return code;
}

simple_css::StyleSheet::Collection createBuiltInStyleSheet (int index, const juce::String& additionalStyle)
{
    // Repeats the range check because an invalid index would otherwise leave the additional style
    // to be parsed by itself, and the collection might not be empty.
    if (index < 0 || index > 5)
        return {};

    simple_css::Parser parser (getBuiltInStyleSheetCode (index) + additionalStyle);
    parser.parse();
    return parser.createCollection();
}

} // namespace quor::multipage
