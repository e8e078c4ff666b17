/*
 * Holds the fixed vocabulary of the style-sheet language and answers what kind of word a text is
 * and which values a property offers. The constructor fills all tables, and the query methods only
 * read them. Words are grouped by category in one set of lists, while the values of a property sit
 * in two maps keyed by its name. Matching is exact and case-sensitive throughout.
 */
#include "tools/simple_css/KeywordDataBase.h"

namespace quor::simple_css
{

KeywordDataBase::KeywordDataBase()
{
    // The enum value is the index into keywords, and getKeywordType returns that same index. No
    // word stands in two of the lists filled here, so each has one category.
    keywords[Type] = { "button", "body", "div", "select", "img", "input", "hr", "label", "table", "th",
                       "tr", "td", "p", "progress", "scrollbar", "h1", "h2", "h3", "h4" };

    // "font-style" is listed so that italic values are read at all.
    keywords[Property] = { "::selection", "align-items", "align-content", "align-self", "background",
                           "background-color", "background-size", "background-position", "background-image",
                           "border", "border-width", "border-style", "border-color", "border-radius",
                           "border-top-left-radius", "border-top-right-radius", "border-bottom-left-radius",
                           "border-bottom-right-radius", "bottom", "box-shadow", "box-sizing", "color", "content",
                           "caret-color", "cursor", "display", "flex-wrap", "flex-direction", "flex-grow",
                           "flex-shrink", "flex-basis", "font-family", "font-size", "font-style", "font-weight",
                           "font-stretch", "gap", "height", "justify-content", "left", "letter-spacing", "margin",
                           "margin-top", "margin-left", "margin-right", "margin-bottom", "min-width", "max-width",
                           "min-height", "max-height", "opacity", "object-fit", "order", "overflow", "padding",
                           "padding-top", "padding-left", "padding-right", "padding-bottom", "position", "right",
                           "text-align", "text-transform", "text-shadow", "transition", "transform", "top",
                           "vertical-align", "width" };

    keywords[PseudoClass] = { "hover", "active", "focus", "disabled", "hidden", "before", "after", "root",
                              "checked", "first-child", "last-child" };

    keywords[AtRule] = { "@font-face", "@import" };
    keywords[Expression] = { "calc", "clamp", "min", "max" };

    // A separate list beside the categories: getKeywordType does not search it, so a name found
    // only here has no category.
    inheritedProperties = { "color", "cursor", "font-family", "font-size", "font-style", "font-variant",
                            "font-weight", "font", "letter-spacing", "opacity", "text-align", "text-transform" };

    // Each key must also stand in the Property list, or getKeywords returns nothing for it. The
    // order within a list matters too, because getKeywordIndex hands out positions.
    valueKeywords["position"] = { "initial", "relative", "absolute", "fixed" };
    valueKeywords["flex-direction"] = { "row", "row-reverse", "column", "column-reverse" };
    valueKeywords["flex-wrap"] = { "nowrap", "wrap", "wrap-reverse" };
    valueKeywords["justify-content"] = { "flex-start", "flex-end", "center", "space-between", "space-around" };
    valueKeywords["align-items"] = { "stretch", "flex-start", "flex-end", "center" };
    valueKeywords["align-content"] = { "stretch", "flex-start", "flex-end", "center" };
    valueKeywords["align-self"] = { "auto", "flex-start", "flex-end", "center", "stretch" };
    valueKeywords["font-weight"] = { "default", "normal", "unset", "400", "bold", "bolder",
                                     "500", "600", "700", "800", "900" };
    valueKeywords["font-style"] = { "normal", "italic" };
    valueKeywords["cursor"] = { "default", "pointer", "wait", "crosshair", "text", "copy", "grabbing" };
    valueKeywords["box-sizing"] = { "initial", "content-box", "border-box" };
    valueKeywords["transition"] = { "linear", "ease", "ease-in", "ease-in-out" };
    valueKeywords["text-transform"] = { "none", "capitalize", "uppercase", "lowercase" };
    valueKeywords["object-fit"] = { "fill", "contain", "cover", "none", "scale-down" };
    valueKeywords["background-size"] = { "fill", "contain", "cover", "none", "scale-down" };

    // Function names are stored bare, without brackets or arguments: "rotate" is found,
    // "rotate(45deg)" is not.
    expressionKeywords["transform"] = { "none", "matrix", "translate", "translateX", "translateY", "translateZ",
                                        "scale", "scaleX", "scaleY", "scaleZ", "rotate", "rotateX", "rotateY",
                                        "rotateZ", "skew", "skewX", "skewY" };
    expressionKeywords["color"] = { "rgba", "rgb", "hsl", "linear-gradient", "color-mix" };
}

juce::StringArray KeywordDataBase::getKeywords (const juce::String& propertyName) const
{
    // Unknown property names end here with an empty list. A known property without listed values,
    // such as "margin", gets the same result at the end of the method, so an empty list does not
    // tell the two apart.
    if (! keywords[Property].contains (propertyName))
        return {};

    // Plain values take precedence: a property entered in both maps would show only these.
    // "transform" and "color" have no entry here and fall through to the expression names.
    if (auto it = valueKeywords.find (propertyName); it != valueKeywords.end())
        return it->second;

    if (auto it = expressionKeywords.find (propertyName); it != expressionKeywords.end())
        return it->second;

    return {};
}

juce::String KeywordDataBase::getCategoryName (int category)
{
    // Indexed by the enum value, so the names must follow the enum's order, with one entry for
    // each value up to and including Undefined.
    static const char* names[] = { "type", "property", "pseudo-class", "at-rule",
                                   "keywords", "expression", "numKeywords", "undefined" };

    // Undefined itself is accepted, so a result of getKeywordType can be passed straight in, even
    // for an unknown word.
    if (category < 0 || category > (int) Undefined)
        return {};

    return names[category];
}

int KeywordDataBase::getKeywordType (const juce::String& word) const
{
    // The lowest category wins if a word is ever added to two lists. Property values are not
    // searched: "hover" gives PseudoClass, but "bold", known only as a font-weight value, gives
    // Undefined.
    for (int i = 0; i < (int) keywords.size(); ++i)
        if (keywords[(size_t) i].contains (word))
            return i;

    return Undefined;
}

int KeywordDataBase::getKeywordIndex (const juce::String& propertyName, const juce::String& keyword) const
{
    // For "font-weight" and "bold" the list starts default, normal, unset, 400, bold, so the
    // result is 4. An unknown property or keyword gives -1, as indexOf finds nothing.
    return getKeywords (propertyName).indexOf (keyword);
}

} // namespace quor::simple_css
