// Checks the colour table, colour parsing, the parser and the easing curves against node.js
// packages (Debian node-color-name, node-color-string, node-css-tree; npm bezier-easing,
// installed by scripts/setup.sh into /opt/quor-node). Skips when node or a module is missing.
#include <gtest/gtest.h>

#include "tools/simple_css/Colours.h"
#include "tools/simple_css/Parser.h"
#include "tools/simple_css/TimingFunctions.h"
#include "quor_test/ExternalProgram.h"

namespace
{
using namespace quor::simple_css;

// JavaScript source, not a C++ list: it is pasted into the script, where the parts are joined with
// colons.
const char* const nodeModuleFolders = "['/usr/share/nodejs', '/usr/lib/nodejs', '/opt/quor-node/node_modules']";

/** Runs a script with the JSON input in the variable "input"; returns its parsed JSON output,
    or a void var with the reason in skipReason. */
juce::var runNode (const juce::String& body, const juce::var& input, juce::String& skipReason)
{
    const auto node = juce::File ("/usr/bin/node").existsAsFile() ? juce::String ("/usr/bin/node") : juce::String ("node");

    // Both files are deleted when they go out of scope. The .cjs ending makes node read the script
    // as CommonJS, which the calls to require need.
    juce::TemporaryFile script (".cjs"), data (".json");
    data.getFile().replaceWithText (juce::JSON::toString (input, true));

    // Debian's modules live in /usr/share/nodejs, which a node.js not from Debian does not search.
    const juce::String prelude = "process.env.NODE_PATH = " + juce::String (nodeModuleFolders) + ".join(':');\n"
                                 "require('module').Module._initPaths();\n"
                                 "const load = (m) => { try { const r = require(m); return r.default || r; }"
                                 " catch (e) { console.log('MISSING ' + m); process.exit(0); } };\n"
                                 "const input = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));\n";
    // Node reads NODE_PATH at start-up, so the prelude calls _initPaths after setting it. The body
    // comes last because it uses load and input.
    script.getFile().replaceWithText (prelude + body);

    juce::String output;

    // A negative result means the program could not run or timed out. Anything else goes on, so a
    // script that threw is judged by its output.
    if (quor::test::runProgram ({ node, script.getFile().getFullPathName(), data.getFile().getFullPathName() }, &output, 120000) < 0)
    {
        skipReason = "node.js is not installed, or it did not end within 120 s";
        return {};
    }

    output = output.trim();

    // load prints MISSING and the module name, then exits with 0, so the exit code cannot tell
    // this case apart.
    if (output.startsWith ("MISSING"))
    {
        skipReason = "node module " + output.fromFirstOccurrenceOf (" ", false, false) + " is missing (run scripts/setup.sh)";
        return {};
    }

    const auto parsed = juce::JSON::parse (output);

    // Callers take a void var as the sign to skip, so it has to come with a reason. The output is
    // cut to 200 characters to keep that message short.
    if (parsed.isVoid())
        skipReason = "node output was not JSON: " + output.substring (0, 200);

    return parsed;
}

// Use this directly in a test body and once per scope: it declares skipReason and the result
// there, and GTEST_SKIP returns from the surrounding function.
#define QUOR_RUN_NODE(result, body, input)                     \
    juce::String skipReason;                                   \
    const auto result = runNode (body, input, skipReason);     \
    if (result.isVoid())                                       \
        GTEST_SKIP() << skipReason;

TEST (CssNodeChecks, NamedColoursMatchColorName)
{
    QUOR_RUN_NODE (names, "console.log(JSON.stringify(load('color-name')));", juce::var());

    auto* table = names.getDynamicObject();
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->getProperties().size(), 148);
    // Our table has a first block of 16 entries, then the 148 names of color-name plus
    // transparent, 165 in all. Entries 16 to 164 are the 149 collected below.
    EXPECT_EQ (getNumNamedColours(), 16 + 148 + 1);

    juce::StringArray ours;

    for (int i = 16; i < getNumNamedColours(); ++i)
    {
        const auto [name, colour] = getNamedColourEntry (i);
        ours.add (name);

        // color-name has no transparent, so it is checked by hand and left out of the comparison.
        if (name == "transparent")
        {
            EXPECT_EQ (colour.getARGB(), 0u);
            continue;
        }

        const auto rgb = table->getProperty (name);
        ASSERT_TRUE (rgb.isArray()) << name;
        EXPECT_EQ (colour, juce::Colour ((juce::uint8) (int) rgb[0], (juce::uint8) (int) rgb[1], (juce::uint8) (int) rgb[2])) << name;
    }

    EXPECT_EQ (ours.size(), 149);

    // The loop above looked up our names in their table. This goes the other way, so a name that
    // either table lacks shows up.
    for (const auto& nv : table->getProperties())
        EXPECT_TRUE (ours.contains (nv.name.toString())) << nv.name.toString();

    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE (table->hasProperty (getNamedColourEntry (i).first)) << getNamedColourEntry (i).first;
}

TEST (CssNodeChecks, ColourTextsMatchColorString)
{
    // The fixed seed gives the same 200 texts on each run, 40 for each of the five forms.
    juce::Random random (29);
    juce::Array<juce::var> theirs;
    juce::StringArray ours;

    auto hex = [&] (int digits)
    {
        juce::String s;
        for (int i = 0; i < digits; ++i)
            s << juce::String::toHexString (random.nextInt (16));
        return s;
    };

    for (int i = 0; i < 200; ++i)
    {
        const auto r = random.nextInt (256), g = random.nextInt (256), b = random.nextInt (256);
        // Steps of 0.01 from 0 to 1, both ends included.
        const auto alpha = random.nextInt (101) / 100.0;

        switch (i % 5)
        {
            case 0: { const auto h = hex (3); ours.add ("#" + h); theirs.add ("#" + h); break; }
            case 1: { const auto h = hex (6); ours.add ("#" + h); theirs.add ("#" + h); break; }
            case 2:
            {
                // Eight digits are alpha first here and alpha last for color-string.
                const auto h = hex (8);
                // For example, 80ff0000 is half-opaque red here and is handed over as ff000080.
                ours.add ("#" + h);
                theirs.add ("#" + h.substring (2) + h.substring (0, 2));
                break;
            }
            case 3:
            {
                const auto t = "rgb(" + juce::String (r) + ", " + juce::String (g) + ", " + juce::String (b) + ")";
                ours.add (t);
                theirs.add (t);
                break;
            }
            default:
            {
                const auto t = "rgba(" + juce::String (r) + "," + juce::String (g) + "," + juce::String (b) + "," + juce::String (alpha) + ")";
                ours.add (t);
                theirs.add (t);
                break;
            }
        }
    }

    QUOR_RUN_NODE (parsed, "const cs = load('color-string');\n"
                           "console.log(JSON.stringify(input.map((t) => cs.get.rgb(t))));",
                   juce::var (theirs));

    ASSERT_EQ (parsed.size(), ours.size());

    for (int i = 0; i < ours.size(); ++i)
    {
        const auto& rgba = parsed[i];
        // This is an ASSERT because a text that color-string cannot read comes back as null, and
        // the lines below index four numbers.
        ASSERT_TRUE (rgba.isArray()) << ours[i];

        // color-string gives alpha as 0 to 1 and we store 0 to 255, so 0.5 is 127.5 and is rounded
        // to 128.
        const auto expectedAlpha = (int) std::nearbyint ((double) rgba[3] * 255.0);
        const auto c = parseColour (ours[i]);
        EXPECT_EQ (c.getRed(), (int) rgba[0]) << ours[i];
        EXPECT_EQ (c.getGreen(), (int) rgba[1]) << ours[i];
        EXPECT_EQ (c.getBlue(), (int) rgba[2]) << ours[i];
        EXPECT_EQ (c.getAlpha(), expectedAlpha) << ours[i];
    }
}

TEST (CssNodeChecks, RulesSelectorsAndDeclarationsMatchCssTree)
{
    const juce::StringArray sheets {
        ".a { color: red; width: 10px; }",
        "#b, .c { margin-top: 5px; border: 1px solid #ff0000; }\ndiv .label { padding: 1px 2px; }",
        "/* comment */ button.primary#ok { font-size: 12px; opacity: 0.5; }\n\nh1 { color: rgba(1, 2, 3, 0.5); }",
        "* { --accent: red; }\np { transform: rotate(45deg) scale(2); box-shadow: 2px 2px 4px black; }",
        "img { width: calc(100% - 10px); }\n.x { transition: opacity 200ms ease-in; }",
    };

    // The script boils each sheet down to a list of rules, each with its selector text and its
    // declarations as name:value, in the order of the text.
    QUOR_RUN_NODE (expected, "const csstree = load('css-tree');\n"
                             "console.log(JSON.stringify(input.map((text) => {\n"
                             "  const rules = [];\n"
                             "  csstree.walk(csstree.parse(text), { visit: 'Rule', enter(rule) {\n"
                             "    const decls = [];\n"
                             "    rule.block.children.forEach((d) => decls.push(d.property + ':' + csstree.generate(d.value).trim()));\n"
                             "    rules.push({ selector: csstree.generate(rule.prelude), decls });\n"
                             "  } });\n"
                             "  return rules;\n"
                             "})));",
                   juce::var (sheets));

    ASSERT_EQ (expected.size(), sheets.size());

    // css-tree writes values compactly ("rgba(1,2,3,.5)", "100% - 10px"): compare without white space.
    const auto squeeze = [] (const juce::String& s) { return s.removeCharacters (" \t\n"); };

    for (int i = 0; i < sheets.size(); ++i)
    {
        Parser parser (sheets[i]);
        ASSERT_TRUE (parser.parse().wasOk()) << sheets[i];
        const auto& rules = parser.getRawRules();
        // The counts are asserted first because the loops below index both sides in step.
        ASSERT_EQ ((int) rules.size(), expected[i].size()) << sheets[i];

        for (int r = 0; r < (int) rules.size(); ++r)
        {
            const auto& theirs = expected[i][r];

            juce::StringArray selectors;
            // Each group is one member of the comma list, so "#b, .c" is joined back to "#b,.c",
            // the form css-tree writes.
            for (const auto& group : rules[(size_t) r].selectors)
                selectors.add (ComplexSelector (group).toString());

            EXPECT_EQ (selectors.joinIntoString (","), theirs["selector"].toString()) << sheets[i];

            const auto& decls = rules[(size_t) r].properties;
            ASSERT_EQ ((int) decls.size(), theirs["decls"].size()) << sheets[i];

            for (int d = 0; d < (int) decls.size(); ++d)
            {
                const auto mine = decls[(size_t) d].name + ":" + decls[(size_t) d].values.joinIntoString (" ");
                // Both .5 and 0.5 have to end as 0.5. The first replace turns .5 into 0.5 but 0.5
                // into 00.5, which the second one mends. This holds while .5 is the one fraction
                // in the sheets; 1.5 would turn into 10.5.
                EXPECT_EQ (squeeze (mine), squeeze (theirs["decls"][d].toString()
                                                         .replace (".5", "0.5").replace ("00.5", "0.5"))) << sheets[i];
            }
        }
    }
}

TEST (CssNodeChecks, BezierCurvesMatchBezierEasing)
{
    juce::Array<juce::var> curves;

    // The ease curve must stay first, since the last loop compares getTimingFunction with
    // expected[0].
    for (auto points : { std::array<double, 4> { 0.25, 0.1, 0.25, 1.0 }, { 0.42, 0.0, 1.0, 1.0 },
                         { 0.0, 0.0, 0.58, 1.0 }, { 0.42, 0.0, 0.58, 1.0 } })
        curves.add (juce::Array<juce::var> { points[0], points[1], points[2], points[3] });

    juce::Random random (2929);

    // x stays within 0 to 1, so the curve has one y for each x. y runs from -0.5 to 1.5 to cover
    // curves that overshoot.
    for (int i = 0; i < 20; ++i)
        curves.add (juce::Array<juce::var> { random.nextDouble(), random.nextDouble() * 2.0 - 0.5,
                                             random.nextDouble(), random.nextDouble() * 2.0 - 0.5 });

    // Sampling at 0, 0.01 and so on up to 1 gives 101 values for each curve.
    QUOR_RUN_NODE (expected, "const bezier = load('bezier-easing');\n"
                             "console.log(JSON.stringify(input.map((c) => {\n"
                             "  const f = bezier(c[0], c[1], c[2], c[3]);\n"
                             "  const ys = []; for (let i = 0; i <= 100; ++i) ys.push(f(i / 100)); return ys;\n"
                             "})));",
                   juce::var (curves));

    ASSERT_EQ (expected.size(), curves.size());

    for (int c = 0; c < curves.size(); ++c)
    {
        const auto& p = curves.getReference (c);
        const BezierCurve curve (p[0], p[1], p[2], p[3]);
        ASSERT_EQ (expected[c].size(), 101);

        // These are floating-point results of two separate implementations, so they are compared
        // within 1e-4 rather than exactly.
        for (int i = 0; i <= 100; ++i)
            EXPECT_NEAR (curve (i / 100.0), (double) expected[c][i], 1e-4) << "curve " << c << " at " << i;
    }

    const auto ease = getTimingFunction ("ease");
    for (int i = 0; i <= 100; ++i)
        EXPECT_NEAR (ease (i / 100.0), (double) expected[0][i], 1e-4);
}

} // namespace
