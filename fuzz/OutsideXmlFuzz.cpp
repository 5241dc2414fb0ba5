// The outside XML reader on raw bytes: it either refuses with a reason or gives a tree that JUCE's
// writer turns into text that reads back as the same tree.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto first = OutsideXml::parse (data, size);

    if (first.element == nullptr)
    {
        fuzzsupport::check (first.error.isNotEmpty(), "a refused document has a reason");
        return 0;
    }

    // JUCE writes a carriage return in text as it is, which any XML reader turns into a line feed;
    // from the second reading on the tree must not change any more.
    const auto second = OutsideXml::parse (first.element->toString());
    fuzzsupport::check (second.element != nullptr, "what the writer made reads back", second.error);

    const auto written = second.element->toString();
    const auto third = OutsideXml::parse (written);
    fuzzsupport::check (third.element != nullptr && third.element->isEquivalentTo (second.element.get(), false),
                        "a written tree reads back unchanged", written);
    return 0;
}
