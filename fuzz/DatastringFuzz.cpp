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
    const auto selector = fuzzsupport::takeSelector (data, size);

    juce::String text;
    if (! fuzzsupport::textOf (data, size, text))
        return 0;

    if ((selector & 1) != 0)
    {
        // Group blanks are taken out before reading, as every reader does.
        const auto datastring = LoadSave::convertStringToDatastring (text, "wdp1").removeCharacters (" ");
        fuzzsupport::check (text.isEmpty() || LoadSave::isValidDatastring (datastring), "a written datastring is valid", datastring);
        fuzzsupport::check (LoadSave::convertDatastringToString (datastring) == text, "a datastring gives back its text exactly", text);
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
