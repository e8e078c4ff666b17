// Hostile script interfaces as a product could ship them: each one opens, paints and says
// on the console what it refused or bounded; nothing aborts.

#include "ScriptDisplayTestSupport.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContent.h"
#include "components/script_display/FloatingTileWrapper.h"

namespace quor
{
namespace script_display_tests
{
namespace
{

/** A PNG whose header announces the size; its image data is one empty deflate block. */
juce::MemoryBlock pngAnnouncing (juce::uint32 width, juce::uint32 height)
{
    juce::MemoryOutputStream out;
    const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    out.write (signature, sizeof (signature));

    auto chunk = [&out] (const char* type, const juce::MemoryBlock& data)
    {
        out.writeIntBigEndian ((int) data.getSize());
        juce::MemoryBlock typed (type, 4);
        typed.append (data.getData(), data.getSize());
        out.write (typed.getData(), typed.getSize());

        // CRC-32 of the type and the data (the PNG polynomial).
        juce::uint32 crc = 0xffffffffu;

        for (size_t i = 0; i < typed.getSize(); ++i)
        {
            crc ^= (juce::uint8) typed[i];

            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }

        out.writeIntBigEndian ((int) (crc ^ 0xffffffffu));
    };

    juce::MemoryOutputStream header;
    header.writeIntBigEndian ((int) width);
    header.writeIntBigEndian ((int) height);
    const juce::uint8 rest[] = { 8, 6, 0, 0, 0 }; // 8 bits, RGBA, deflate, no filter, no interlace
    header.write (rest, sizeof (rest));
    chunk ("IHDR", header.getMemoryBlock());

    const juce::uint8 idat[] = { 0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 };
    chunk ("IDAT", juce::MemoryBlock (idat, sizeof (idat)));
    chunk ("IEND", {});
    return out.getMemoryBlock();
}

struct BadInterface
{
    const char* name;
    juce::String onInit;
    const char* consolePart;   // a console line that says what was refused or bounded ("a|b": either)
    int minWidgets;            // components the interface holds at least (within the compile's time limit)
};

juce::String deepTileLayout (int depth)
{
    return "var d = { \"Type\": \"Spacer\" };\n"
           "for (i = 0; i < " + juce::String (depth) + "; i++) d = { \"Type\": \"HorizontalTile\", \"Content\": [d] };\n"
           "T.setContentData(d);\n";
}

std::vector<BadInterface> badInterfaces()
{
    const juce::String tile = "const var T = Content.addFloatingTile(\"T\", 0, 0);\nT.set(\"width\", 300); T.set(\"height\", 200);\n";
    const juce::String panel = "const var P = Content.addPanel(\"P\", 0, 0);\nP.set(\"width\", 200); P.set(\"height\", 200);\n";

    return {
        // Many components: an interface holds 10,000 at most and says so when it is full; the
        // compile's time limit may end the script first, which the console says too.
        { "10,000 components", "for (i = 0; i < 10000; i++) Content.addKnob(\"K\" + i, (i % 100) * 6, Math.floor(i / 100) * 4);\n",
          "Content: the interface holds 10000 components, the most it can hold|Execution timed out", 1000 },
        { "more than 10,000 components",
          "for (i = 0; i < 10050; i++) Content.addButton(\"B\" + i, (i % 100) * 6, Math.floor(i / 100) * 4);\n",
          "Content: \"B10000\" is not added: the interface holds 10000 components|Execution timed out", 1000 },
        // Each panel the child of the previous one: refused beyond the content tree's depth.
        { "panels nested 10,000 deep",
          "Content.addPanel(\"N0\", 0, 0);\n"
          "for (i = 1; i < 10000; i++) Content.addPanel(\"N\" + i, 0, 0).set(\"parentComponent\", \"N\" + (i - 1));\n",
          "would nest deeper than", 64 },
        // A layout deeper than the tiles may nest is refused by the display; one deeper than
        // a copy can walk, by setContentData before it copies.
        { "a tile layout nested 100 deep", tile + deepTileLayout (100), "T: the tile layout was refused (", 1 },
        { "a tile layout nested 10,000 deep", tile + deepTileLayout (10000), "Script nesting too deep", 1 },
        { "an unknown panel type", tile + "T.setContentData({ \"Type\": \"NoSuchPanel\" });\n", "\"NoSuchPanel\" is no panel type", 1 },
        { "corrupt SVG", panel + "const var S = Content.createSVG(\"12.!!!!notbase64\");\n"
                                 "P.setPaintRoutine(function(g) { g.drawSVG(S, [0, 0, 100, 100], 1.0); });\n",
          "Content.createSVG: SVG: the text is no Base64", 1 },
        { "corrupt Lottie", panel + "P.setAnimation(\"AAAAnot-a-lottie\");\n", "setAnimation: ", 1 },
        { "an image of 30000 x 30000", "const var I = Content.addImage(\"I\", 0, 0);\nI.set(\"fileName\", \"{PROJECT_FOLDER}huge.png\");\n",
          "Image {PROJECT_FOLDER}huge.png can't be loaded", 1 },
    };
}

TEST (ScriptInterfaceBadInput, EveryHostileInterfaceOpensAndSaysWhatItRefused)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    registerFloatingTileOptions();

    for (const auto& c : badInterfaces())
    {
        SCOPED_TRACE (c.name);

        // The interface of the script as the editor shows it, whatever its compile gave.
        MainController mc;
        test::ImagePoolProject images (mc);
        const auto png = pngAnnouncing (30000, 30000);
        auto file = images.getFolder().getChildFile ("Images/huge.png");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (png.getData(), png.getSize()));

        // Ten thousand components may take longer to build than a product's compile limit:
        // a longer one lets the interface reach its own bound on an idle machine.
        mc.getScriptCompileBroadcaster().setSettingsSource ([] (const juce::Identifier& id)
        {
            return id == juce::Identifier ("CompileTimeout") ? juce::var (20.0) : juce::var();
        });

        auto p = std::make_unique<InterfaceProcessor> (&mc);
        ASSERT_TRUE (p->parseSnippetsFromString (makeScript (c.onInit)));
        // The compile's time limit bounds what a script may build; besides it, the only failure
        // allowed is the located refusal of a value nested too deep to copy.
        const auto compiled = compileAndWait (*p, 60000);
        EXPECT_TRUE (compiled.r.wasOk() || compiled.r.getErrorMessage().contains ("Execution timed out")
                     || compiled.r.getErrorMessage().contains ("Script nesting too deep")) << compiled.r.getErrorMessage();

        struct Shown
        {
            MainController& mc;
            std::unique_ptr<InterfaceProcessor> p;
            std::unique_ptr<ScriptContentComponent> cc;
            Wrapper* wrapper (const char* name) const { return cc->getWrapper (p->getScriptingContent()->getComponentIndex (name)); }
            ~Shown() { cc.reset(); p.reset(); }
        } d { mc, std::move (p), nullptr };

        d.cc = std::make_unique<ScriptContentComponent> (d.p.get());
        ASSERT_NE (d.cc, nullptr);
        EXPECT_GE (d.p->getScriptingContent()->getNumComponents(), c.minWidgets);

        // The editor paints the whole interface.
        d.cc->setSize (800, 600);
        juce::Image shot (juce::Image::ARGB, 800, 600, true);

        {
            juce::Graphics g (shot);
            d.cc->paintEntireComponent (g, false);
        }

        juce::StringArray console;
        const auto heard = [&]
        {
            d.p->getSoftErrorQueue().drain();
            d.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
            // A compile ended by its time limit reports that in its result (the editor shows it).
            const auto text = console.joinIntoString ("\n") + "\n" + compiled.r.getErrorMessage();

            for (const auto& part : juce::StringArray::fromTokens (c.consolePart, "|", ""))
                if (text.contains (part))
                    return true;

            return false;
        };

        EXPECT_TRUE (test::pumpUntil (heard, 10000)) << console.joinIntoString ("\n").substring (0, 2000);

        if (juce::String (c.name) == "a tile layout nested 100 deep")
        {
            auto* w = dynamic_cast<W::FloatingTileWrapper*> (d.wrapper ("T"));
            ASSERT_NE (w, nullptr);
            auto* panelShown = w->getTile()->getCurrentFloatingPanel();
            ASSERT_NE (panelShown, nullptr);
            EXPECT_EQ (panelShown->getPanelTypeId().toString(), "Empty") << "the layout check refuses it";
        }
    }
}

} // namespace
} // namespace script_display_tests
} // namespace quor
