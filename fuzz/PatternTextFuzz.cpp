// The texts of patterns and names: step tokens, pattern strings, extra data, input-transformer
// strings, scale and note names, MIDI data strings. Each reading keeps its values within their
// ranges, and what is written reads back to the same text.
#include "FuzzSupport.h"
#include "foundation/InputTransformerModel.h"
#include "foundation/JuceTools.h"
#include "foundation/MidiDataModel.h"
#include "foundation/ScaleModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

namespace
{

    // Pages 0 and 1 of the shared model serve as a pair: page 0 takes the fuzzer's text, page 1
    // reads back what page 0 wrote. Cases 0 to 2 use the position of their own number, so they
    // don't touch each other's patterns, but what one input leaves in a pattern is still there for
    // the next. The id must belong to an existing pattern, as the pointer is dereferenced
    // unchecked.
    PatternModel& patternAt (int page, int position)
    {
        auto& model = fuzzsupport::sharedModel();
        return *model.getPatternModelForId (model.pages[page]->patternIds[position]);
    }

    // A velocity that is not a number fails both comparisons, so it is reported like one out of
    // range. The input goes into the message beside the value it led to.
    void checkStep (StepData& step, const juce::String& input)
    {
        fuzzsupport::check (step.velocity >= 0.0 && step.velocity <= 1.0, "a step's velocity lies in 0..1",
                            input + " -> " + juce::String (step.velocity));
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::sharedModel();
    return 0;
}

// The selector's remainder by 6 picks the reader, so 8 leads to case 2 and 5 or 11 to the default
// case. An input that yields no selector and text is passed over.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    uint8_t selector = 0;
    juce::String text;
    if (! fuzzsupport::takeSelectorAndText (data, size, selector, text))
        return 0;


    switch (selector % 6)
    {
        case 0:
        {
            auto& pattern = patternAt (0, 0);
            auto& step = *pattern.steps.getUnchecked (0);
            step.setFromString (text, 0);
            checkStep (step, text);

            // The raw input may be malformed, so it is not compared with anything. The text
            // written from it is read into a second step, which must then write the same text
            // again.
            auto& copy = *patternAt (1, 0).steps.getUnchecked (0);
            fuzzsupport::checkStableWriting (step.getString(), [&] (const juce::String& written)
            {
                copy.setFromString (written, 0);
                return copy.getString();
            }, "step token write-read-write");
            break;
        }

        case 1:
        {
            auto& pattern = patternAt (0, 1);
            pattern.setFromPatternString (text);
            // One string fills many steps, so the range has to hold for each of them, not just the
            // first.
            for (auto* step : pattern.steps)
                checkStep (*step, text);

            auto& copy = patternAt (1, 1);
            // The copy writes up to its own length, not the first pattern's, so a reading that
            // gives a different number of steps shows up as a different text.
            fuzzsupport::checkStableWriting (pattern.getPatternStringForArea (0, pattern.length), [&] (const juce::String& written)
            {
                copy.setFromPatternString (written);
                return copy.getPatternStringForArea (0, copy.length);
            }, "pattern string write-read-write");
            break;
        }

        case 2:
        {
            auto& step = *patternAt (0, 2).steps.getUnchecked (0);
            step.setExtraDataValuesFromString (text);
            auto& copy = *patternAt (1, 2).steps.getUnchecked (0);
            fuzzsupport::checkStableWriting (step.getExtraDataString(), [&] (const juce::String& written)
            {
                copy.setExtraDataValuesFromString (written);
                return copy.getExtraDataString();
            }, "extra data write-read-write");
            break;
        }

        case 3:
        {
            // A fresh scale for each input. The four readers run on it one after the other, and
            // the range checks look at what stands after the last.
            ScaleModel scale;
            scale.setScaleNameFromString (text);
            scale.setFromScaleString (text);
            scale.setRootNoteFromString (text);
            scale.setScaleNoteJumpArrayFromString (text);
            fuzzsupport::check (scale.rootNote >= 0 && scale.rootNote <= 11, "a root note lies in 0..11", text);
            fuzzsupport::check (scale.scaleNumber >= 0 && scale.scaleNumber <= 17, "a scale number lies in 0..17", text);

            const auto pitchClass = ScaleModel::getPitchClassForNoteName (text);
            fuzzsupport::check (pitchClass >= -1 && pitchClass <= 11, "a note name gives a pitch class or -1", text);
            // The results of these two lookups are dropped; the calls are made only to see that
            // they survive the text.
            Tools::getBaseNoteFromScaleName (text);
            Tools::getScaleFromScaleName (text);
            break;
        }

        case 4:
        {
            InputTransformer transformer;
            transformer.setValuesFromString (text);
            InputTransformer copy;
            copy.setValuesFromString (transformer.dataString);
            fuzzsupport::check (copy.dataString == transformer.dataString, "transformer string write-read-write", text);

            // Runs the settings just read over a plain triad, as reading alone would not reach the
            // code that applies them. The resulting notes are not checked.
            juce::Array<int> chord { 60, 64, 67 };
            ScaleModel scale;
            transformer.transformChord (chord, &scale);
            break;
        }

        default:
        {
            MidiDataModel midiData;
            midiData.setFromString (text);
            // The first writing is the reference: the input itself may be spelt differently, but a
            // second reading and writing must not change the text any further.
            const auto written = midiData.getString();
            MidiDataModel copy;
            copy.setFromString (written);
            fuzzsupport::check (copy.getString() == written, "MIDI data string write-read-write", text + " -> " + written);
            break;
        }
    }

    fuzzsupport::pumpMessagesNowAndThen();

    return 0;
}
