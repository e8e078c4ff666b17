// quor-markdown: parses one markdown page and prints what the engine makes of it.
//
//   quor-markdown <file.md> [--dump] [--html] [--root <folder>]
//
// Without options it prints all three parts: the element dump, the line "Result: OK" or
// "Result: <error>", and the page's HTML. An argument that is not UTF-8 text, a file that
// cannot be read, or one that holds a zero byte, gives exit code 2; a failed parse (bytes that are not UTF-8 among them, refused with the
// offset of the first) gives exit code 1 (after printing what was parsed).

#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/markdown/MarkdownDatabaseHolder.h"
#include "tools/markdown/MarkdownElementDump.h"
#include "tools/platform/DistinctFiles.h"
#include "tools/platform/OutsideData.h"
#include "tools/text/HelpRequest.h"
#include "tools/text/Utf8.h"

#include <cstring>
#include <iostream>

int main (int argc, char* argv[])
{
    using namespace quor;

    juce::StringArray args;

    if (const auto r = utf8::readArguments (argc, argv, args); r.failed())
    {
        std::cerr << r.getErrorMessage() << "\n";
        return 2;
    }

    const char* const usageText = "usage: quor-markdown <file.md> [--dump] [--html] [--root <folder>]\n";

    if (asksForHelp (args))
    {
        std::cout << usageText;
        return 0;
    }

    juce::String path;
    juce::File root;
    bool dump = false, html = false;

    // A mistake on the line is named before any file is opened.
    const auto refuse = [usageText] (const juce::String& mistake) {
        std::cerr << "quor-markdown: " << mistake << "\n" << usageText;
        return 2;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--dump")
            dump = true;
        else if (arg == "--html")
            html = true;
        else if (arg == "--root" && i + 1 < args.size())
            root = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--root")
            return refuse ("--root needs a value");
        else if (arg.startsWith ("--"))
            return refuse ("unknown option " + arg);
        else if (path.isNotEmpty())
            return refuse ("one page file only, not " + path + " and " + arg);
        else
            path = arg;
    }

    if (path.isEmpty())
    {
        std::cerr << usageText;
        return 2;
    }

    if (root != juce::File())
        if (const auto r = distinct_files::checkFolder ({ "--root", root }); r.failed())
            return refuse (r.getErrorMessage());

    if (! dump && ! html)
        dump = html = true;

    juce::MemoryBlock bytes;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    // Through the door: a FIFO would block the open, /dev/zero never ends.
    if (const auto r = quor::outside_data::readBytes (file, quor::outside_data::defaultMaxTextBytes, bytes); r.failed())
    {
        std::cerr << "Can't read " << file.getFullPathName() << ": " << r.getErrorMessage() << "\n";
        return 2;
    }

    // A zero byte would end the text early without a word, so the file is refused. Other bytes
    // that are not UTF-8 reach the parser, which refuses the page with the offset of the first.
    if (const auto* zero = std::memchr (bytes.getData(), 0, bytes.getSize()))
    {
        std::cerr << "Zero byte at byte " << (static_cast<const char*> (zero) - static_cast<const char*> (bytes.getData()))
                  << " of " << file.getFullPathName() << "\n";
        return 2;
    }

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());

    FolderDatabaseHolder holder (root);
    Markdown2HtmlConverter converter (nullptr, {});
    converter.setDatabaseHolder (&holder);
    converter.setNewText (text);

    const auto result = converter.getParseResult();

    if (dump)
    {
        std::cout << dumpMarkdownElements (converter) << "Result: "
                  << (result.wasOk() ? juce::String ("OK") : result.getErrorMessage()) << "\n";
    }

    if (html)
        std::cout << converter.generateHtml();

    std::cout.flush();
    return result.wasOk() ? 0 : 1;
}
