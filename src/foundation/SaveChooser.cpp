/*
 * Runs the save dialogue as a loop that ends when the user cancels, picks a target that is not an
 * existing file, or agrees to replace one. freeFileName supplies a proposal for such a dialogue by
 * probing the folder; it creates nothing, so the name is free only at the moment of the check.
 */
#include "foundation/SaveChooser.h"

juce::String SaveChooser::replaceFileMessage (const juce::File& file)
{
    return juce::String (replaceFileText) + "\n" + file.getFullPathName() + "\n\n" + replaceFileQuestion;
}

juce::File SaveChooser::chooseFileToSave (PlatformServices::FileRequest request,
                                          const std::function<juce::File (const juce::File&)>& toTarget)
{
    request.save = true;
    request.multiple = false;
    request.folders = false;
    // the question below is the one asked
    request.warnAboutOverwriting = false;

    auto& platform = PlatformServices::get();
    for (;;)
    {
        const auto chosen = platform.chooseFiles (request);
        // A cancelled chooser may show up as an empty list or as an entry with an empty path; both
        // end here.
        if (chosen.isEmpty() || chosen.getLast().getFullPathName().isEmpty())
            return {};

        const auto target = toTarget ? toTarget (chosen.getLast()) : chosen.getLast();
        if (target.getFullPathName().isEmpty() || ! target.existsAsFile())
            return target;

        if (platform.showOkCancelBox (juce::MessageBoxIconType::WarningIcon, replaceFileTitle, replaceFileMessage (target),
                                      "Yes", "No", request.parent, nullptr))
            return target;

        // Reopens at the converted target, so the user sees the name that clashed.
        request.startingPoint = target;
    }
}

juce::File SaveChooser::freeFileName (const juce::File& folder, const juce::String& stem, const juce::String& extension,
                                      bool numbered)
{
    if (! numbered && ! folder.getChildFile (stem + extension).exists())
        return folder.getChildFile (stem + extension);

    // A folder of this many proposals is no folder a person fills; the question still guards it.
    constexpr int mostTried = 100000;
    for (int number = numbered ? 1 : 2; number < mostTried; ++number)
        if (const auto file = folder.getChildFile (stem + " " + juce::String (number) + extension); ! file.exists())
            return file;
    // With every number taken the bare name comes back although it may exist.
    return folder.getChildFile (stem + extension);
}
