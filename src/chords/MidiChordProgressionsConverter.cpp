/*
 * Turns MIDI chord progressions into sets of files in twelve keys, in four and eight bars, with
 * and without groove. The key comes from the file name, and the chords are read as two halves with
 * positions given as fractions of the whole. convertFile builds each version once in a home key
 * and transposes it for every key, writing a MIDI file and a progression file each time, 48 of
 * each for one input. convertFiles runs it over a list and gathers a report, which runCommandLine
 * turns into text and an exit code.
 */
#include "chords/MidiChordProgressionsConverter.h"
#include "chords/ChordProgressionImport.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/JuceTools.h"
#include "foundation/MidiDataModel.h"
#include "foundation/MidiTools.h"

namespace
{
    const char* const sharpNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const char* const sharpKeys[] = { "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b" };
    const char* const flatKeys[] = { "c", "db", "d", "eb", "e", "f", "gb", "g", "ab", "a", "bb", "b" };

    constexpr int ticksPerQuarter = 96;

    // One version of the progression in the home key (C major or A minor), at 96 ticks per quarter.
    juce::MidiMessageSequence buildVersion (const juce::Array<juce::Array<int>> (&chords)[2],
                                            const juce::Array<double> (&positions)[2],
                                            int bars, bool groove, juce::Random& random)
    {
        // Positions are fractions of this length: four bars are 1536 ticks with the middle at 768,
        // eight bars twice that. The early step of 0.0625 or 0.03125 is therefore 96 ticks in both
        // cases.
        const int total = bars * 4 * ticksPerQuarter;
        const int half = total / 2;
        // An early chord comes a quarter note (or an eighth) before its place at either length.
        const double early = bars == 4 ? 0.0625 : 0.03125;

        juce::MidiMessageSequence sequence;
        for (int h = 0; h < 2; ++h)
        {
            const auto& halfChords = chords[h];
            const auto& halfPositions = positions[h];
            if (halfChords.isEmpty())
                continue;

            juce::Array<int> starts;
            bool previousMoved = false;
            for (int i = 0; i < halfChords.size(); ++i)
            {
                const double p = halfPositions[i];
                double moved = p;
                bool thisMoved = false;
                // The first chord of a half stays in place, and so does a chord right after a
                // moved one, so two neighbours are not both shifted.
                if (groove && i > 0 && ! previousMoved)
                {
                    const double q = halfPositions[i - 1];
                    const int value = random.nextInt();
                    // An odd draw asks for a quarter note, granted if the previous chord keeps
                    // more than half its length; otherwise an eighth is tried. In four bars, a
                    // chord at 0.25 after one at 0 may move to 0.1875, tick 288 instead of 384. At
                    // 0.125 the quarter fails, since 0.0625 is not above 0.0625, and the chord
                    // moves to 0.09375, tick 144 instead of 192.
                    if ((value & 1) != 0 && p - early > q + (p - q) * 0.5)
                        moved = p - early;
                    else if (p - early / 2 > q)
                        moved = p - early / 2;
                    thisMoved = moved != p;
                }
                previousMoved = thisMoved;
                starts.add ((int) (moved * total));
            }

            for (int i = 0; i < halfChords.size(); ++i)
            {
                const int start = starts[i];
                // A chord lasts until the next start, moved or not, and the last one fills up its
                // half. The second half's first chord isn't moved, so the two halves don't
                // overlap.
                const int end = i + 1 < starts.size() ? starts[i + 1] : h * half + half;
                for (const int note : halfChords[i])
                {
                    const auto draw = (juce::uint32) random.nextInt();
                    // Scales the 32-bit draw to 0..9, so velocities run from 95 to 104; a draw of
                    // 2147483648 gives 100. The unsigned cast keeps negative draws out, and the
                    // 64-bit product keeps the multiplication from overflowing.
                    const int velocity = 95 + (int) (((juce::uint64) draw * 10) >> 32);
                    sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity).withTimeStamp (start));
                    // Ending one tick early puts the note-off before a note-on of the same pitch
                    // in the next chord, which it could otherwise cut off.
                    sequence.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0).withTimeStamp (end - 1));
                }
            }
        }
        sequence.updateMatchedPairs();
        return sequence;
    }

    bool fail (juce::String* reason, const juce::String& text)
    {
        // The reason is optional; returning false lets callers report and leave in one statement.
        if (reason != nullptr)
            *reason = text;
        return false;
    }

    bool makeFolder (const juce::File& folder)
    {
        // A folder that is already there counts as success, so repeated calls for the same key are
        // harmless.
        return folder.isDirectory() || (folder.createDirectory().wasOk() && folder.isDirectory());
    }
}

//==================================================================================================
int MidiChordProgressionsConverter::getKeyIndex (juce::String keyName)
{
    // The result counts semitones above C, and case doesn't matter: "C#" and "Db" both give 1.
    // Spellings in neither list, such as "Cb" or "E#", give -1.
    keyName = keyName.toLowerCase();
    for (int i = 0; i < 12; ++i)
        if (keyName == sharpKeys[i])
            return i;
    for (int i = 0; i < 12; ++i)
        if (keyName == flatKeys[i])
            return i;
    return -1;
}

MidiChordProgressionsConverter::NameParts MidiChordProgressionsConverter::parseFileName (const juce::String& fileName)
{
    // "Am downwards 01.mid" gives the token "Am", the name "downwards 01", minor and key index 9.
    // "C.mid" gives the token "C" and an empty name, which convertFile refuses. A name with
    // neither blank nor dot comes back without a token.
    NameParts parts;
    if (fileName.containsChar (' '))
        parts.keyToken = StringTools::getStringArrayFromString (fileName, " ", false)[0];
    else if (fileName.containsChar ('.'))
        parts.keyToken = StringTools::getStringArrayFromString (fileName, ".", false)[0];
    else
        return parts;

    // Only the token as a whole word goes ("a amazing" keeps "amazing"); the blanks around it stay,
    // as do repeated blanks inside the name.
    const auto withoutExtension = fileName.containsChar ('.') ? fileName.upToLastOccurrenceOf (".", false, false) : fileName;
    auto words = juce::StringArray::fromTokens (withoutExtension, " ", "");
    for (auto& word : words)
        if (word == parts.keyToken)
            word.clear();
    parts.baseName = words.joinIntoString (" ").trim();

    auto token = parts.keyToken;
    // The test is case-sensitive: a lower-case "m" anywhere in the token makes it minor. It has to
    // go before the lookup, as the key lists hold bare note names.
    parts.minor = token.containsChar ('m');
    if (parts.minor)
        token = token.removeCharacters ("m").trim();

    // Hyphens and digits around the note are dropped, so "01Am" and "A-1m" both end as "a".
    token = token.removeCharacters ("-");
    for (auto digit = '0'; digit <= '9'; ++digit)
        token = token.replaceCharacter ((juce::juce_wchar) digit, ' ');
    parts.keyIndex = getKeyIndex (token.toLowerCase().trim());
    return parts;
}

juce::String MidiChordProgressionsConverter::getKeyLabel (int key)
{
    // The relative minor lies nine semitones above the major root: key 0 gives "C Major or A
    // Minor". The key must be 0..11, as it indexes the names directly.
    return juce::String (sharpNames[key]) + " Major or " + sharpNames[(key + 9) % 12] + " Minor";
}

juce::String MidiChordProgressionsConverter::getShortKeyLabel (int key)
{
    // Goes into the output names, while the longer label names the folders.
    return juce::String (sharpNames[key]) + " or " + sharpNames[(key + 9) % 12] + "m";
}

//==================================================================================================
bool MidiChordProgressionsConverter::convertFile (juce::File input, juce::File outputFolder, juce::String* reason)
{
    if (input.getFullPathName().isEmpty() || ! input.existsAsFile())
        return fail (reason, "the file doesn't exist");

    const auto midiFolder = outputFolder.getChildFile ("MIDI");
    const auto progressionFolder = outputFolder.getChildFile ("Ormelds");
    if (! makeFolder (outputFolder) || ! makeFolder (midiFolder) || ! makeFolder (progressionFolder))
        return fail (reason, "the output folder couldn't be created");

    const auto name = parseFileName (input.getFileName());
    if (name.keyToken.isEmpty() || name.baseName.isEmpty())
        return fail (reason, "the file name needs a key and a name, as in \"Am downwards 01.mid\"");
    // Converting with a key it does not name would label every output with the wrong key.
    if (name.keyIndex < 0)
        return fail (reason, "\"" + name.keyToken + "\" names no key");

    const auto imported = ChordProgressionImport::readChordTrack (input, [] (int, int)
    {
        return (juce::int64) ChordProgressionModel::getBarLengthInTicks (255, 1) * ChordProgressionModel::maximumBars;
    });
    // A read failure carries its own text and takes precedence over the general text for the
    // error.
    if (imported.error != ChordProgressionImport::Error::none)
        return fail (reason, imported.readFailure.isNotEmpty() ? imported.readFailure : ChordProgressionImport::getErrorText (imported.error));

    juce::Array<juce::Array<int>> chords[2];
    juce::Array<double> positions[2];
    // Each half is read on its own, so buildVersion can end the first at the middle and start the
    // second afresh.
    chords[0] = MidiTools::getChords (imported.events, 0.0, 0.5, &positions[0]);
    chords[1] = MidiTools::getChords (imported.events, 0.5, 1.0, &positions[1]);

    // Moves major down to C and minor down to A, by 0 to 11 semitones. G major (7) moves by -7; F#
    // minor (6) by -9, which lands on A.
    const int homeShift = name.minor ? -((name.keyIndex + 3) % 12) : -name.keyIndex;
    // One generator runs through all four versions, so the order of the two loops below decides
    // which draws each version gets.
    juce::Random random (randomSeed);

    // The same fractions serve both lengths, so the eight-bar version has the same harmony with
    // chords twice as long.
    for (const int bars : { 4, 8 })
    {
        for (const bool groove : { false, true })
        {
            // Built once for each version, outside the key loop, so the twelve keys share the same
            // timing and velocities.
            const auto home = MidiTools::moveEverythingBySemitones (buildVersion (chords, positions, bars, groove, random), homeShift);

            for (int key = 0; key < 12; ++key)
            {
                const auto outputName = name.baseName + " " + getShortKeyLabel (key) + " " + juce::String (bars) + "bars"
                                      + (groove ? " groove" : "") + (name.minor ? " (Minor preferred)" : "");

                const auto midiKeyFolder = midiFolder.getChildFile (getKeyLabel (key));
                if (! makeFolder (midiKeyFolder))
                    return fail (reason, "the folder " + midiKeyFolder.getFullPathName() + " couldn't be created");

                // Moves up from the home key. For G major, shifted by -7, key 7 brings the notes
                // back to their original pitch.
                auto events = MidiTools::moveEverythingBySemitones (home, key);
                // Meta event type 3 is the track name in a MIDI file.
                events.addEvent (juce::MidiMessage::textMetaEvent (3, outputName.replaceCharacters ("\\/", "  ")).withTimeStamp (0.0));
                events.updateMatchedPairs();

                juce::MidiFile midi;
                midi.setTicksPerQuarterNote (ticksPerQuarter);
                midi.addTrack (events);

                const auto midiTarget = midiKeyFolder.getChildFile (outputName + ".mid");
                {
                    juce::FileOutputStream stream (midiTarget);
                    // A FileOutputStream opens an existing file at its end. Without going back to
                    // 0 and truncating, new data would follow the old content.
                    if (! stream.openedOk() || ! stream.setPosition (0) || stream.truncate().failed()
                        || ! midi.writeTo (stream))
                        return fail (reason, midiTarget.getFullPathName() + " couldn't be written");
                }

                const auto progressionKeyFolder = progressionFolder.getChildFile (getKeyLabel (key));
                if (! makeFolder (progressionKeyFolder))
                    return fail (reason, "the folder " + progressionKeyFolder.getFullPathName() + " couldn't be created");

                MidiDataModel record;
                record.bpm = 120.0;
                record.numerator = 4;
                record.denominator = 4;
                record.ticksPerQuarter = ticksPerQuarter;
                record.events = events;
                // A minor progression has its root nine semitones above the key index: key 0 is
                // labelled C or Am and gets the root A.
                record.scale.setRootNote (name.minor ? (key + 9) % 12 : key);
                record.scale.setScaleNameFromString (name.minor ? "Minor" : "Major");
                // Despite its name this is the complete record; the file holds it twice, joined by
                // "^".
                const auto half = record.getString().trim();
                ChordProgressionModel::writeChordProgressionFile (progressionKeyFolder.getChildFile (outputName + ".tvs"),
                                                                  half + "^" + half);
            }
        }
    }
    return true;
}

//==================================================================================================
juce::File MidiChordProgressionsConverter::createFreshOutputFolder (const juce::File& besideFolder)
{
    auto folder = besideFolder.getChildFile ("_output");
    // Tries "_output", then "_output 2", "_output 3" and so on until a name is free, so earlier
    // results aren't mixed with new ones.
    for (int n = 2; folder.exists(); ++n)
        folder = besideFolder.getChildFile ("_output " + juce::String (n));
    folder.createDirectory();
    return folder;
}

juce::String MidiChordProgressionsConverter::Report::getText() const
{
    juce::String text;
    text << converted.size() << " file" << (converted.size() == 1 ? "" : "s") << " converted into "
         << outputFolder.getFullPathName() << ".";
    if (! skipped.isEmpty())
        text << "\nSkipped:\n" << skipped.joinIntoString ("\n");
    return text;
}

MidiChordProgressionsConverter::Report MidiChordProgressionsConverter::convertFiles (const juce::Array<juce::File>& inputs,
                                                                                     juce::File outputFolder)
{
    Report report;
    // Leaves before a folder is created, so an empty list makes nothing on disk.
    if (inputs.isEmpty())
        return report;

    // Without a given folder, the outputs of all inputs go beside the first one, even if the
    // others come from elsewhere.
    report.outputFolder = outputFolder.getFullPathName().isNotEmpty() ? outputFolder
                                                                      : createFreshOutputFolder (inputs.getFirst().getParentDirectory());
    for (const auto& input : inputs)
    {
        // A failed file is listed with its reason and the loop goes on with the next.
        juce::String reason;
        if (convertFile (input, report.outputFolder, &reason))
            report.converted.add (input.getFileName());
        else
            report.skipped.add (input.getFileName() + ": " + reason);
    }
    return report;
}

int MidiChordProgressionsConverter::runCommandLine (const juce::StringArray& arguments, juce::String& output)
{
    const int start = arguments.indexOf ("--convert-progressions");
    juce::Array<juce::File> inputs;
    juce::File outputFolder;

    // Arguments before the switch are ignored. The test of start keeps the loop from running when
    // the switch is absent, as -1 + 1 would begin at the first argument.
    for (int i = start + 1; start >= 0 && i < arguments.size(); ++i)
    {
        if (arguments[i] == "--out")
        {
            if (++i >= arguments.size() || ! juce::File::isAbsolutePath (juce::File::getCurrentWorkingDirectory().getChildFile (arguments[i]).getFullPathName()))
                break;
            // Relative paths count from the working directory; getChildFile takes an absolute path
            // as it is.
            outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[i]);
            continue;
        }
        inputs.add (juce::File::getCurrentWorkingDirectory().getChildFile (arguments[i]));
    }

    if (start < 0 || inputs.isEmpty())
    {
        output = "usage: --convert-progressions <MIDI files...> [--out <folder>]\n";
        // Exit codes: 2 for a call without the switch or without inputs, 1 when at least one file
        // was skipped, 0 when all were converted.
        return 2;
    }

    // A given output folder that holds an earlier run is left alone as well: the outputs go into a
    // fresh folder inside it.
    if (outputFolder.getFullPathName().isNotEmpty() && outputFolder.exists())
        outputFolder = createFreshOutputFolder (outputFolder);

    const auto report = convertFiles (inputs, outputFolder);
    output = report.getText() + "\n";
    return report.skipped.isEmpty() ? 0 : 1;
}
