/*
 * Gives the chord edit tests a way to write progressions as blocks of notes, load them into a real
 * model and read them back as short texts. blocks() builds the sequence, EditFixture::load() sends
 * it through the text record and XML that a restore uses, and describeChords() turns the result
 * into a string that can be compared. Relative positions depend on the loaded length, so at() is
 * to be called after load().
 */
#pragma once

#include "TestSupport.h"
#include "chords/ChordProgressionModel.h"
#include "foundation/MidiDataModel.h"
#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"

#include <map>
#include <vector>

namespace edittest
{
    // Start and end are ticks. At 96 ticks per quarter note, 384 is one bar of 4/4.
    struct Block
    {
        int start, end;
        std::vector<int> notes;
    };

    // Block chords in the given order: each block's note-ons at its start and note-offs at its end,
    // so at a chord change the earlier block's note-offs come first.
    inline juce::MidiMessageSequence blocks (std::initializer_list<Block> list, int channel = 1, int velocity = 100)
    {
        juce::MidiMessageSequence sequence;
        for (const auto& b : list)
        {
            // addEvent() places an event behind those with the same time. Blocks therefore have to
            // be listed in time order: a later block listed first would have its note-ons ahead of
            // the earlier block's note-offs at the shared tick.
            for (auto note : b.notes)
                sequence.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity).withTimeStamp (b.start));
            for (auto note : b.notes)
                sequence.addEvent (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0).withTimeStamp (b.end));
        }
        sequence.updateMatchedPairs();
        return sequence;
    }

    // Note-ons of each start tick with their ends: "start-end:notes" when all end together,
    // "start:note@end,..." otherwise; notes ascending.
    inline juce::String describeChords (const juce::MidiMessageSequence& input)
    {
        // Works on a copy because pairing needs a mutable sequence and can insert note-offs for
        // notes struck again before they end.
        auto sequence = input;
        sequence.updateMatchedPairs();

        // The map orders the chords by start tick, whatever the order of the events.
        std::map<int, std::vector<std::pair<int, int>>> starts;
        for (int i = 0; i < sequence.getNumEvents(); ++i)
        {
            const auto& m = sequence.getEventPointer (i)->message;
            if (! m.isNoteOn())
                continue;
            const int off = sequence.getIndexOfMatchingKeyUp (i);
            // A note without a note-off gets the end -1, which shows up in the text instead of
            // being dropped.
            starts[(int) m.getTimeStamp()].push_back ({ m.getNoteNumber(), off >= 0 ? (int) sequence.getEventTime (off) : -1 });
        }

        juce::StringArray chords;
        for (auto& [start, notes] : starts)
        {
            std::sort (notes.begin(), notes.end());
            bool together = true;
            for (const auto& n : notes)
                together = together && n.second == notes.front().second;

            juce::StringArray parts;
            // Notes 36 until 384 and 52 until 480, both from tick 0, give "0:36@384,52@480".
            for (const auto& n : notes)
                parts.add (together ? juce::String (n.first) : juce::String (n.first) + "@" + juce::String (n.second));

            chords.add (together ? juce::String (start) + "-" + juce::String (notes.front().second) + ":" + parts.joinIntoString (",")
                                 : juce::String (start) + ":" + parts.joinIntoString (","));
        }
        return chords.joinIntoString (" ");
    }

    // The references are initialised from plugin, so plugin has to stay declared before them.
    class EditFixture : public ::testing::Test
    {
    protected:
        PluginModel plugin;
        GeneratorModel& generator = *plugin.generatorModel;
        ChordProgressionModel& model = *plugin.generatorModel->chordProgressionModel;

        // Makes the sequence both the original and the current progression.
        void load (const juce::MidiMessageSequence& sequence)
        {
            MidiDataModel record;
            record.events = sequence;
            juce::XmlElement xml ("chordProgression");
            xml.setAttribute ("midiFile", record.getString());
            xml.setAttribute ("originalMidiFile", record.getString());
            model.setModelFromXml (&xml);
            // Delivers what the restore has posted, so that a recorder created afterwards does not
            // count it.
            testsupport::pumpMessages();
        }

        juce::String current() const { return describeChords (model.getProgressions()->currentSequence); }
        juce::String original() const { return describeChords (model.getProgressions()->originalSequence); }

        // The position of a tick in the current progression.
        double at (double tick) const
        {
            const auto& file = model.getProgressions()->currentFile;
            double length = 0.0;
            for (int t = 0; t < file.getNumTracks(); ++t)
                length = std::max (length, file.getTrack (t)->getEndTime());
            // Position 1.0 is the last tick before the end: with a length of 1536, tick 1535 gives
            // 1.0. The lower bound of 1 keeps an empty progression from dividing by zero or a
            // negative number.
            return tick / std::max (length - 1.0, 1.0);
        }
    };
}
