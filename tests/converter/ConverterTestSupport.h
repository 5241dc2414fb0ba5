#pragma once

#include "TestSupport.h"
#include "converter/MidiConverterModel.h"

namespace convertertest
{
    // The MIDI fixture files, written once per test program by write_converter_fixtures.py with
    // Debian's mido; an empty folder when no Python with mido is found (the tests then skip).
    inline const juce::File& fixtureFolder()
    {
        static testsupport::TemporaryFolder folder;
        static const bool written = []
        {
            const auto python = testsupport::findPythonWithMido();
            if (python.isEmpty())
                return false;
            const auto script = juce::String (HALVORSINE_SOURCE_DIR) + "/tests/converter/write_converter_fixtures.py";
            const auto result = testsupport::runProcess ({ python, script, folder.get().getFullPathName() });
            return result.started && result.exitCode == 0;
        }();
        juce::ignoreUnused (written);
        return folder.get();
    }

    inline juce::File fixture (const juce::String& name) { return fixtureFolder().getChildFile (name); }

#define CONVERTER_NEEDS_FIXTURES()                                               \
    if (! convertertest::fixture ("tpq480.mid").existsAsFile())                  \
        GTEST_SKIP() << "python3 with mido is not installed"

    // A note as the import would make it, owned by the model and heard by it.
    inline MidiConverterNoteModel& addNote (MidiConverterModel& model, int noteNumber, int start, int end,
                                            int velocity = 127, int group = 0)
    {
        auto* note = model.notes.add (new MidiConverterNoteModel());
        note->noteNumber = noteNumber;
        note->velocity = velocity;
        note->startInTicks = start;
        note->endInTicks = end;
        note->lengthInTicks = end - start;
        note->groupId = group;
        note->addActionListener (&model);
        model.maxVelocity = juce::jmax (model.maxVelocity, velocity);
        return *note;
    }

    inline void addPoint (MidiConverterModel& model, int controller, int value, int position)
    {
        auto* point = model.ccAndPitchPoints.add (new MidiConverterCcAndPitchModel (controller, value, position));
        point->addActionListener (&model);
        model.usedControllerNumbers.addIfNotAlreadyThere (controller);
    }

    // A range of the given number of steps from start, over an imported length of lengthInTicks.
    inline void setRange (MidiConverterModel& model, int lengthInTicks, int start, int end)
    {
        model.lengthInTicks = lengthInTicks;
        model.startPositionInTicks = start;
        model.endPositionInTicks = end;
    }
}
