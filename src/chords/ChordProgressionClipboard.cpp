#include "chords/ChordProgressionClipboard.h"

#include "persistence/LoadSave.h"

namespace
{
    const juce::String tag ("tvs1");
}

bool ChordProgressionClipboard::mayHoldChordProgression (const juce::String& text)
{
    // The bundle reader ignores blanks and line breaks inside a datastring, so the mark may be
    // split by them; anything else in the way means there is no datastring of this kind.
    return text.removeCharacters (" \t\r\n").contains ("qors" + tag + "_");
}

juce::String ChordProgressionClipboard::findFirstDatastring (const juce::String& text)
{
    if (! mayHoldChordProgression (text))
        return {};

    // Pasted text may carry CR LF line ends and tabs, which the bundle reader would keep inside a
    // datastring and so fail its check.
    const auto records = LoadSave::getOnlyACertainTypeOfDatastring (
        LoadSave::getAllDatastringsAndFilenamesFromString (text.removeCharacters ("\r\t"),
                                                           LoadSave::ownChordProgressionsDirectoryShared),
        { tag });

    return records.isEmpty() ? juce::String() : records.getReference (0).datastring;
}

juce::String ChordProgressionClipboard::readDataString (const juce::String& text)
{
    const auto datastring = findFirstDatastring (text);
    if (datastring.isEmpty())
        return {};
    return LoadSave::convertDatastringToString (datastring).trim();
}
