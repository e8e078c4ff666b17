#pragma once
// What the WebKitGTK browser tests share: a folder of page files, the pixel reading of the test
// page on screen, a timer that records how long the message thread went without running it, and
// a display showing a hostile page with its reports, and a script interface showing the test page.

#include "components/tests/ScriptDisplayTestSupport.h"
#include "components/script_display/WebViewDisplay.h"
#include "components/script_display/WebViewWrapper.h"

#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <utility>

namespace quor::web_kit_test
{

/** A temporary folder: "root" holds the given files, the folder itself a file "outside.txt"
    with a secret that no page may read. Deleted with the object. */
struct PageFolder
{
    explicit PageFolder (std::initializer_list<std::pair<const char*, juce::String>> files)
    {
        folder = juce::File::createTempFile ("quor-web-pages");
        root = folder.getChildFile ("root");
        root.createDirectory();
        folder.getChildFile ("outside.txt").replaceWithText ("SECRET");

        for (const auto& [name, text] : files)
            root.getChildFile (name).replaceWithText (text);
    }

    ~PageFolder() { folder.deleteRecursively(); }

    juce::File folder, root;
};

/** The test page on screen at a zoom: the box (#00c060, 120 x 80 at 20, 20), the text's dark
    pixels in its band (y 120 ... 175) and the button (250, 20, 120 x 60), all scaled by the
    zoom; the dark pixels anywhere else. */
struct PagePixels
{
    int boxPixels = 0, boxPixelsOutsideItsPlace = 0, textPixels = 0, darkPixelsElsewhere = 0;
    float zoom = 1.0f;
    bool valid = false;

    bool looksLikeThePage() const
    {
        const int boxArea = juce::roundToInt (120 * zoom) * juce::roundToInt (80 * zoom);
        return valid && boxPixels >= boxArea * 9 / 10 && boxPixels <= boxArea * 11 / 10 && boxPixelsOutsideItsPlace == 0
               && textPixels > 300 && darkPixelsElsewhere < 20;
    }

    juce::String describe() const
    {
        return "box " + juce::String (boxPixels) + " (outside its place " + juce::String (boxPixelsOutsideItsPlace) + "), text "
               + juce::String (textPixels) + ", dark elsewhere " + juce::String (darkPixelsElsewhere) + " at zoom " + juce::String (zoom);
    }
};

inline PagePixels readPage (const juce::Image& screen, float zoom = 1.0f)
{
    PagePixels p;
    p.zoom = zoom;

    if (! screen.isValid() || screen.getWidth() < 400 || screen.getHeight() < 200)
        return p;

    p.valid = true;
    const auto scaled = [zoom] (int x, int y, int w, int h)
    {
        return juce::Rectangle<float> ((float) x, (float) y, (float) w, (float) h).transformedBy (juce::AffineTransform::scale (zoom)).toNearestInt();
    };
    const auto box = scaled (20, 20, 120, 80).expanded (1), button = scaled (250, 20, 120, 60).expanded (2);
    const auto band = scaled (0, 120, 0, 55);
    const juce::Rectangle<int> textBand (0, band.getY(), screen.getWidth(), band.getHeight());

    for (int y = 0; y < screen.getHeight(); ++y)
    {
        for (int x = 0; x < screen.getWidth(); ++x)
        {
            const auto c = screen.getPixelAt (x, y);
            const bool isBox = c.getRed() < 40 && std::abs (c.getGreen() - 0xc0) < 30 && std::abs (c.getBlue() - 0x60) < 30;
            const bool dark = c.getBrightness() < 0.35f;

            if (isBox)
                (box.contains (x, y) ? p.boxPixels : p.boxPixelsOutsideItsPlace)++;
            else if (dark && textBand.contains (x, y))
                ++p.textPixels;
            else if (dark && ! button.contains (x, y))
                ++p.darkPixelsElsewhere;
        }
    }

    return p;
}

/** Records the longest time between two calls of a 20 ms timer on the message thread. */
struct Responsiveness : private juce::Timer
{
    Responsiveness() { last = now(); startTimer (20); }
    ~Responsiveness() override { stopTimer(); }

    double worstGapMs() const { return worst; }

private:
    static double now() { return juce::Time::getMillisecondCounterHiRes(); }

    void timerCallback() override
    {
        const auto t = now();
        worst = std::max (worst, t - last);
        last = t;
    }

    double last = 0.0, worst = 0.0;
};

/** The number of requests for things outside the data that hostilePageHtml makes. */
constexpr int numOutsideRequests = 7;

/** The number of resources hostilePageHtml asks for at once. Under the thread sanitizer it is
    a twentieth: WebKit's allocator hands blocks between its own threads for every request, and
    the detector reports each such race against its entry for WebKit's script engine, which it
    checks after searching the addresses it already reported one by one, so its work grows
    with the square of the requests (10,000 did not end in four minutes there, 1,000 took one to
    two minutes at a load of 7, against under 3 s for 10,000 in the normal build). */
#if defined(__SANITIZE_THREAD__)
constexpr int numFloodResources = 500;
#else
constexpr int numFloodResources = 10000;
#endif

/** A page that reports (through the bound "report") what each hostile request gave it. */
inline juce::String hostilePageHtml (const juce::File& outsideFile)
{
    const auto fileUrl = juce::URL (outsideFile).toString (false);

    return "<!DOCTYPE html><html><body><script>\n"
           "function done (key, value) { return report (key + ' ' + value); }\n"
           "async function tryFetch (url) {\n"
           "  try { var r = await fetch (url); var t = await r.text(); return t.indexOf ('SECRET') >= 0 ? 'SECRET' : 'status ' + r.status; }\n"
           "  catch (e) { return 'failed'; }\n"
           "}\n"
           "function tryImage (url) {\n"
           "  return new Promise (function (resolve) { var i = new Image(); i.onload = function() { resolve ('SECRET'); };\n"
           "    i.onerror = function() { resolve ('failed'); }; i.src = url; });\n"
           "}\n"
           "(async function() {\n"
           "  var outside = [ 'quor://app/../outside.txt', 'quor://app/%2e%2e/outside.txt', 'quor://app/..%2foutside.txt',\n"
           "                  'quor://app/a/%2E%2E/%2e%2e/outside.txt', 'quor://app/%00', '" + fileUrl + "' ];\n"
           "  for (var i = 0; i < outside.length; ++i) await done ('outside ' + i, await tryFetch (outside[i]));\n"
           "  await done ('outside image', await tryImage ('" + fileUrl + "'));\n"
           "  var ok = 0, all = [];\n"
           "  for (var i = 0; i < " + juce::String (numFloodResources) + "; ++i)\n"
           "    all.push (fetch ('r.txt?' + i).then (function (r) { return r.text(); }).then (function (t) { if (t === 'R') ++ok; }, function() {}));\n"
           "  await Promise.all (all);\n"
           "  await done ('resources', ok);\n"
           "  await done ('unbound', await window.__quor.call ('nope', [1]).then (function() { return 'resolved'; }, function() { return 'rejected'; }));\n"
           "  await done ('undefined global', typeof nope);\n"
           "  var s = 'x'.repeat (1 << 20), lengths = [];\n"
           "  for (var i = 0; i < 8; ++i) lengths.push (await big (s));\n"
           "  await done ('big', lengths.join (','));\n"
           "  await done ('too big', await big ('x'.repeat (3 << 20)).then (function() { return 'resolved'; }, function() { return 'rejected'; }));\n"
           "  location.href = '" + fileUrl + "';\n"
           "  setTimeout (function() { done ('still here', location.protocol); }, 300);\n"
           "})();\n"
           "</script></body></html>";
}

/** A display on screen showing one page from a folder of its own, with the bound "report"
    (collects its argument) and "big" (answers its argument's length, counts its calls). */
struct HostilePage
{
    HostilePage (const juce::String& html, int x)
        : folder ({ { "r.txt", "R" } })
    {
        folder.root.getChildFile ("index.html").replaceWithText (html.isEmpty() ? hostilePageHtml (folder.folder.getChildFile ("outside.txt")) : html);
        data->setRootDirectory (folder.root);
        data->setIndexFile ("/index.html");
        data->setErrorFunction ([this] (const juce::String& e) { ++notFound; juce::ignoreUnused (e); });
        data->addCallback ("report", [this] (const juce::var& a) { reports.add (a[0].toString()); return juce::var(); });
        data->addCallback ("big", [this] (const juce::var& a) { ++bigCalls; return juce::var (a[0].toString().length()); });

        display = std::make_unique<WebViewDisplay> (data, nullptr);
        display->setOpaque (true);
        display->setBounds (x, 60, 300, 200);
        display->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        display->setVisible (true);
    }

    PageFolder folder;
    WebViewData::Ptr data { new WebViewData() };
    std::unique_ptr<WebViewDisplay> display;
    juce::StringArray reports;
    int bigCalls = 0, notFound = 0;
};

constexpr const char* pageStyle = "body { margin: 0; background: #ffffff; }\n"
                                  "#box { position: absolute; left: 20px; top: 20px; width: 120px; height: 80px; background: #00c060; }\n"
                                  "#text { position: absolute; left: 20px; top: 120px; margin: 0; font: bold 40px sans-serif; color: #000000; }\n"
                                  "#press { position: absolute; left: 250px; top: 20px; width: 120px; height: 60px; }\n";

constexpr const char* pageHtml = "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"style.css\">"
                                 "<script src=\"page.js\"></script></head><body><div id=\"box\"></div>"
                                 "<p id=\"text\">QUOR PAGE</p><button id=\"press\" onclick=\"press()\">Press</button></body></html>";

constexpr const char* pageScript = "function press() { pressed (21).then (function (r) { report ('result ' + r); }); }\n"
                                   "window.addEventListener ('load', function() {\n"
                                   "  requestAnimationFrame (function() { requestAnimationFrame (function() { report ('painted'); }); });\n"
                                   "});\n";

struct PageInterface
{
    PageInterface()
        : folder ({ { "index.html", pageHtml }, { "style.css", pageStyle }, { "page.js", pageScript } }),
          d ("const var W = Content.addWebView(\"W\", 0, 0);\n"
             "W.set(\"width\", 420); W.set(\"height\", 260);\n"
             "W.setIndexFile(FileSystem.fromAbsolutePath(\"" + folder.root.getChildFile ("index.html").getFullPathName() + "\"));\n"
             "const var Log = Content.addLabel(\"Log\", 0, 300);\n"
             "inline function note(text) { Log.setValue(Log.getValue() + \"|\" + text); }\n"
             "W.bindCallback(\"pressed\", function(args) { note(\"pressed \" + args[0]); return args[0] * 2; });\n"
             "W.bindCallback(\"report\", function(args) { note(\"report \" + args[0]); });\n")
    {
    }

    /** Shows the interface at (50, 50) and answers the web view's display. */
    WebViewDisplay* show()
    {
        d.cc->setOpaque (true);
        d.cc->setBounds (50, 50, 600, 400);
        d.cc->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        d.cc->setVisible (true);
        auto* w = dynamic_cast<script_display_tests::W::WebViewWrapper*> (d.wrapper ("W"));
        return w != nullptr ? w->getDisplay() : nullptr;
    }

    /** True when a bound call noted the line (the script's label "Log" keeps them). */
    bool noted (const juce::String& line)
    {
        notes = juce::StringArray::fromTokens (d.component ("Log")->getValue().toString(), "|", "");
        notes.removeEmptyStrings();
        return notes.contains (line);
    }

    PageFolder folder;
    script_display_tests::Display d;
    juce::StringArray notes;
};

} // namespace quor::web_kit_test
