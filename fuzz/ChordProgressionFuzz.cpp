// Chord progressions from outside: a ".tvs" file as the choose page opens it (raw bytes, the
// reader checks them), a MIDI file imported or dropped, or pasted text with its "tvs1" datastring.
// Whatever loads writes a data string that loads back to the same data string.
#include "FuzzSupport.h"
#include "chords/ChordProgressionModel.h"
#include "generator/GeneratorModel.h"

namespace
{
    ChordProgressionModel& progressions()
    {
        auto* generator = fuzzsupport::sharedModel().generatorModel.get();
        fuzzsupport::check (generator != nullptr && generator->chordProgressionModel != nullptr,
                            "the fuzz build is the generator variant");
        return *generator->chordProgressionModel;
    }

    juce::File inputFile (const char* name)
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("ChordProgressionFuzz").getChildFile (name);
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::quietPlatform();
    progressions();
    inputFile ("input.tvs").getParentDirectory().createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto selector = fuzzsupport::takeSelector (data, size);
    auto& model = progressions();
    // Loading for editing hands the progression to the player and sends the model's messages;
    // the other way only stores it and confirms it.
    const bool skipEditing = (selector & 4) == 0;
    bool loaded = false;

    if ((selector & 8) != 0)
    {
        const auto file = inputFile ("input.mid");
        file.replaceWithData (data, size);
        loaded = model.loadChordProgressionFromMidiFile (file.getFullPathName());
    }
    else if ((selector & 1) != 0)
    {
        const auto file = inputFile ("input.tvs");
        file.replaceWithData (data, size);
        loaded = model.loadChordProgressionFromFile (file, skipEditing);
    }
    else
    {
        juce::String text;
        if (! fuzzsupport::textOf (data, size, text))
            return 0;

        // Wrapped, the input reaches the record parser behind the datastring's check and
        // compression, among other text as a paste would hold it.
        if ((selector & 2) != 0)
            text = "Copied progression:\n" + fuzzsupport::datastringOf (text, "tvs1") + "\n";

        fuzzsupport::quietPlatform().clipboard = text;
        const auto dataString = ChordProgressionModel::getDataStringFromClipboardText (text);
        loaded = dataString.isNotEmpty() && model.loadChordProgressionFromDataString (dataString, skipEditing);
    }

    if (loaded)
    {
        fuzzsupport::checkStableWriting (model.getChordProgressionDataString(), [&model] (const juce::String& written)
        {
            fuzzsupport::check (model.loadChordProgressionFromDataString (written, true), "a written progression loads", written);
            return model.getChordProgressionDataString();
        }, "a loaded progression writes the same data string after each load");
    }

    fuzzsupport::pumpMessagesNowAndThen();
    return 0;
}
