/*
 * Turns rule texts into named lists of records, and runs one such list to write a chord
 * progression as MIDI. A run goes through the records in their stored order, draws one value from
 * each and passes it to a stage; the stages share one ChordProgressionRun, so the order of the
 * lines in a text decides what a stage finds there. Key and scale records change the caller's
 * ScaleModel directly during the run. MIDI is written only after the last record, once the bass
 * notes and chords match the number of chords.
 */
#include "chords/ChordProgressionGenerator.h"
#include "chords/ChordProgressionStages.h"
#include "foundation/JuceTools.h"

namespace
{
    // The scale a locked scale runs in when the algorithm offers "Major" or "Minor". Empty when
    // the record is to be used as it is. mapped tells that the scale stands in for the locked one
    // and must be set back at the end.
    juce::String forcedScale (const juce::StringArray& record, const juce::String& current, bool& mapped)
    {
        mapped = false;
        // Entry 0 of a record is its key, so the values on offer start at 1.
        const auto values = juce::StringArray (record.begin() + 1, record.size() - 1);

        if (values.contains (current, false))
            return current;

        if (! values.contains ("Major", false) && ! values.contains ("Minor", false))
            return {};

        // These are kept as they are even though the record doesn't list them; offering "Major" or
        // "Minor" is enough.
        static const juce::StringArray modes { "Ionian", "Dorian", "Phrygian", "Lydian", "Mixolydian",
                                               "Aeolian", "Harmonic Minor" };
        if (modes.contains (current, false))
            return current;

        // With "Blues" locked and "Major | Minor" on offer, the run works in "Minor" and mapped
        // becomes true.
        static const std::pair<const char*, const char*> substitutes[] = {
            { "Chromatic", "Major" },
            { "Major Pentatonic", "Major" },
            { "Minor Pentatonic", "Minor" },
            { "Blues", "Minor" },
            { "Dorian Pentatonic", "Dorian" },
            { "Mixolydian Pentatonic", "Mixolydian" },
        };
        for (const auto& [from, to] : substitutes)
        {
            if (current == from)
            {
                mapped = true;
                return to;
            }
        }
        return {};
    }
}

ChordProgressionGenerator::ChordProgressionGenerator()
    : randomFactory ([] { return std::make_unique<ChordProgressionJuceRandom>(); })
{
}

ChordProgressionGenerator::~ChordProgressionGenerator() = default;

// The factory must be callable: each run invokes it without a check, and also hands it on to the
// ChordProgressionRun.
void ChordProgressionGenerator::setRandomFactory (ChordProgressionRandomFactory factory)
{
    randomFactory = std::move (factory);
}

void ChordProgressionGenerator::addAlgorithm (juce::String defaultName, juce::StringArray lines, bool visible)
{
    auto name = defaultName;
    juce::Array<juce::StringArray> records;

    for (auto line : lines)
    {
        // Trimmed first, so that an indented "- " line is recognised and skipped too.
        line = line.trim();
        if (line.isEmpty() || line.startsWith ("- ") || ! line.contains (":"))
            continue;

        const auto keyAndValue = StringTools::getKeyValueFromString (line, ":");
        if (keyAndValue.size() != 2)
            continue;

        const auto key = keyAndValue[0];
        const auto value = keyAndValue[1];
        juce::StringArray values;

        if (value.contains ("|"))
        {
            values = StringTools::getStringArrayFromString (value, "|", false);
        }
        else
        {
            if (value.isEmpty())
                continue;

            // Tested after the "|" split, so a name line with several values is an ordinary record.
            if (key == "Name")
            {
                name = value;
                continue;
            }
            values.add (value);
        }

        // Runs backwards so that a removal doesn't shift entries still to be visited: "A | | B"
        // ends as "A", "B".
        for (int i = values.size(); --i >= 0;)
        {
            values.set (i, values[i].trim());
            if (values[i].isEmpty())
                values.remove (i);
        }

        // A value of nothing but separators ends here, so a stored record has at least one value
        // to draw from.
        if (values.isEmpty())
            continue;

        juce::StringArray record (key);
        record.addArray (values);
        records.add (record);
    }

    if (records.isEmpty())
        return;

    if (visible)
        visibleAlgorithmNames.add (name);

    // Replaces the records of an earlier algorithm with the same name.
    algorithms.set (name, records);
}

void ChordProgressionGenerator::addAlgorithmsFromVariables (const std::function<juce::String (const juce::String&)>& lookUpVariable)
{
    // The invisible list goes first, so where both lists define a name, the visible algorithm's
    // records are the ones kept.
    const std::pair<const char*, bool> lists[] = { { "chordProgressionGeneratorsInvisible", false },
                                                    { "chordProgressionGenerators", true } };

    for (const auto& [listName, visible] : lists)
    {
        for (auto item : StringTools::getStringArrayFromString (lookUpVariable (listName), ";", false))
        {
            item = item.trim();
            if (item.isEmpty())
                continue;

            // Each list item is itself the name of a variable, whose text is the algorithm.
            const auto text = lookUpVariable (item);
            if (text.isNotEmpty())
                addAlgorithm ("tmp", StringTools::getStringArrayFromString (text, "\n", false), visible);
        }
    }
}

void ChordProgressionGenerator::generateChordProgression (juce::String name, juce::MidiFile* file,
                                                          juce::MidiMessageSequence* sequence, ScaleModel* scale,
                                                          bool keepKeyAndScale)
{
    if (! algorithms.contains (name) || file == nullptr || sequence == nullptr || scale == nullptr)
        return;

    auto random = randomFactory();
    // Drawn before any record, even if a "Key" record replaces it later; moving it would shift all
    // later draws of a repeatable random source.
    const int defaultKeyNote = 36 + random->nextInt (12);

    ChordProgressionRun run (*scale, *random, randomFactory);
    run.keyNote = defaultKeyNote;

    auto records = algorithms[name];
    if (records.isEmpty())
        return;

    // A locked scale that the run fails to use must survive a run without output.
    const int lockedScaleNumber = scale->scaleNumber;
    const auto lockedJumps = scale->scaleNoteJumpArray;

    for (auto record : records)
    {
        // addAlgorithm stores no such record, but algorithms is public, and the draw below needs
        // at least one value.
        if (record.size() < 2)
            continue;

        const auto key = record[0].toLowerCase();

        if (key == "scale" && keepKeyAndScale)
        {
            bool mapped = false;
            const auto current = (*scale->scaleNames)[scale->scaleNumber];
            const auto forced = forcedScale (record, current, mapped);
            if (forced.isNotEmpty())
            {
                // Leaves the draw below a single choice: size 2 gives nextInt (1), so index 1.
                record = juce::StringArray ("Scale", forced);
                if (mapped)
                    run.savedScaleName = current;
            }
        }

        // Skips the key: three values make a size of 4, and a draw of 0 to 2 picks index 1 to 3.
        const auto value = record[1 + random->nextInt (record.size() - 1)];

        if (key == "key")
        {
            // A locked root note stays, but the run still takes its key note from it: root 7 gives
            // 43.
            if (! keepKeyAndScale)
                scale->setRootNoteFromString (value);
            run.updateScaleNotes();
            run.keyNote = scale->rootNote + 36;
        }
        else if (key == "scale")
        {
            scale->setScaleNameFromString (value);
            run.updateScaleNotes();
        }
        else if (key == "modify")
        {
            ChordProgressionStages::applyModify (run, value);
        }
        else if (key == "flow")
        {
            ChordProgressionStages::applyFlow (run, value);
        }
        else if (key == "harmonic rhythm style")
        {
            ChordProgressionStages::applyHarmonicRhythm (run, value);
        }
        else if (key == "bars and chords amount")
        {
            ChordProgressionStages::applyBarsAndChordsAmount (run, value);
        }
        else if (key == "bass notes")
        {
            ChordProgressionStages::applyBassNotes (run, value);
        }
        else if (key == "chords from bass notes")
        {
            ChordProgressionStages::applyChordsFromBassNotes (run, value);
        }
    }

    // Fails, for example, when chords were planned but no record filled in their notes.
    if (run.bassNotes.size() != run.chordsAmount || run.chordNotes.size() != run.chordsAmount)
    {
        if (keepKeyAndScale && (scale->scaleNumber != lockedScaleNumber || scale->scaleNoteJumpArray != lockedJumps))
        {
            scale->setScaleNumber (lockedScaleNumber);
            scale->setScaleNoteJumpArray (lockedJumps);
        }
        return;
    }

    if (run.savedScaleName.isNotEmpty())
    {
        scale->setScaleNameFromString (run.savedScaleName);
        run.updateScaleNotes();
    }

    ChordProgressionStages::writeMidi (run, *file, *sequence);
    lastAlgorithmName = name;
}
