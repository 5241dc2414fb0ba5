// Build-time tool: turns a readable page XML file into the page datastring that the program
// embeds, so that nobody edits compressed text by hand.
//
//     page_datastring_tool <page.xml> <content tag> <output file>
//
// The page is parsed (and so checked) by the same reader that reads page files at run time and
// written back as the document the page-script interpreter writes (XML header, CR LF, wrap at 60),
// so comments and indentation of the source do not reach the product. The output holds the
// datastring alone, without a line break. It is written only when it changed, which keeps
// the resources from being rebuilt for nothing.

#include "foundation/OutsideXml.h"
#include "persistence/LoadSave.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::cerr << "usage: page_datastring_tool <page.xml> <content tag> <output file>\n";
        return 2;
    }

    const juce::File source (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::String tag (argv[2]);
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

    auto parsed = OutsideXml::parseFile (source);
    if (! parsed)
    {
        std::cerr << source.getFullPathName() << ": " << parsed.error << "\n";
        return 1;
    }

    if (! parsed.element->hasTagName ("page"))
    {
        std::cerr << source.getFullPathName() << ": the root element is not \"page\"\n";
        return 1;
    }

    if (tag.length() != 4)
    {
        std::cerr << "the content tag must have four characters: " << tag << "\n";
        return 2;
    }

    const auto datastring = LoadSave::convertStringToDatastring (parsed.element->toString (juce::XmlElement::TextFormat()), tag);

    if (output.existsAsFile() && output.loadFileAsString() == datastring)
        return 0;

    if (! output.getParentDirectory().createDirectory() || ! output.replaceWithText (datastring, false, false, nullptr))
    {
        std::cerr << output.getFullPathName() << ": cannot write\n";
        return 1;
    }

    return 0;
}
