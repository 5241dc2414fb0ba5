#include "foundation/JuceTools.h"

juce::File Tools::getBaseDirectory (juce::String subFolder, bool common)
{
   #if JUCE_LINUX
    // The common documents folder is /opt here, which users cannot write: the maker's "Shared"
    // folder in the user's own documents folder, beside the product folders, takes its place.
    if (common)
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
            .getChildFile (HALVORSINE_MAKER_NAME).getChildFile ("Shared").getChildFile (subFolder);
   #endif

    const auto documents = juce::File::getSpecialLocation (common ? juce::File::commonDocumentsDirectory
                                                                  : juce::File::userDocumentsDirectory);
    return documents.getChildFile (HALVORSINE_MAKER_NAME).getChildFile (subFolder);
}

namespace
{
    // Applied in this order when escaping and in the same order when unescaping, so the backslash
    // replacement never sees the backslashes of the others.
    const char* const xmlSaveReplacements[][2] = {
        { "\\", "__BACKSLASH__" },
        { "/", "__SLASH__" },
        { "<", "__LT__" },
        { ">", "__GT__" },
        { "&", "__AND__" },
    };
}

juce::String Tools::makeStringXmlSave (juce::String text)
{
    for (const auto& pair : xmlSaveReplacements)
        text = text.replace (pair[0], pair[1]);

    return text;
}

juce::String Tools::getStringFromSaveXml (juce::String text)
{
    for (const auto& pair : xmlSaveReplacements)
        text = text.replace (pair[1], pair[0]);

    return text;
}
