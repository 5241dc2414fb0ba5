// Datastrings and bundles: decoding never over-reads or returns text that is not UTF-8; the writer
// keeps every byte; a bundle never names a file outside the folder it is unpacked into.
#include "FuzzSupport.h"
#include "persistence/LoadSave.h"

namespace
{
    juce::File baseFolder;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    LoadSave::initialiseDirectories();
    baseFolder = LoadSave::presetsDirectory;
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
        fuzzsupport::datastringOf (text, "wdp1");
        return 0;
    }

    const auto decoded = LoadSave::convertDatastringToString (text);
    fuzzsupport::check (OutsideXml::isValidUtf8 (decoded.toRawUTF8(), decoded.getNumBytesAsUTF8()), "decoded text is UTF-8");
    LoadSave::getTypeIdFromDatastring (text);

    for (auto& record : LoadSave::getAllDatastringsAndFilenamesFromString (text, baseFolder))
    {
        const juce::File target (record.filename);
        fuzzsupport::check (target.isAChildOf (baseFolder), "a bundle file stays in its folder", record.filename);
        record.isValid();
        record.getTypeId();
    }

    return 0;
}
