// Pasted text into a page: as it arrives, or as the content of a page datastring (so that the
// fuzzer reaches the page reader behind the compression and the checksum).
#include "FuzzSupport.h"
#include "patterns/PageModel.h"
#include "persistence/DatastringImport.h"
#include "plugin/PluginModel.h"

namespace
{
    // Declines every save, so that several datastrings in one paste write no files.
    class DecliningDialogs : public DatastringImportDialogs
    {
    public:
        void showMessage (const juce::String&, const juce::String&) override {}
        void askToSaveAll (std::function<void (bool)> answer) override { answer (false); }
        void askHowToOverwrite (std::function<void (int)> answer) override { answer (2); }
        void chooseOverwriteTarget (const juce::File&, std::function<void (juce::File)> answer) override { answer ({}); }
    };

}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::sharedModel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    uint8_t selector = 0;
    juce::String text;
    if (! fuzzsupport::takeSelectorAndText (data, size, selector, text))
        return 0;


    if ((selector & 1) != 0)
    {
        text = "Folder: pasted\nFile: pasted.pge\n" + fuzzsupport::datastringOf (text, (selector & 2) != 0 ? "tvp1" : "wdp1");
    }

    DatastringImport::importText (fuzzsupport::sharedModel().pages[(selector >> 2) % 12], text, true, std::make_shared<DecliningDialogs>());

    fuzzsupport::pumpMessagesNowAndThen();

    return 0;
}
