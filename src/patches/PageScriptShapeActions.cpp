// Actions that change the shape of the target pattern: its length, step timing, octave and the
// input-transformer chains of the pattern and of the page.

#include "patches/PageScriptActions.h"
#include "patches/PageScriptRun.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/Transformers.h"

// The actions that read one number from their whole text do nothing with an empty text: the
// argument is missing (a text that is no number still reads 0).
namespace
{
    using namespace PageScriptArguments;

    // A step count read from a whole text, lowered to 512.
    int readStepCount (const juce::String& arguments)
    {
        return juce::jmin (PageScriptRun::maximumSteps, readInt (arguments));
    }

    // Repeats the pattern until it has at least n steps; refused (no change) beyond 512 steps.
    void repeatUntilAtLeast (PageScriptRun& run, int n)
    {
        const int length = run.getTargetLength();
        if (length > 0 && length < n)
            run.targetTransformer->multiplyLength ((n - 1) / length + 1);
    }
}

void PageScriptActions::addShapeActions (Table& table)
{
    table["multiplyLength"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        if (arguments.isEmpty())
            return;

        const int n = readInt (arguments);
        // 0 copies leave the first step; a negative count is no length at all and is ignored.
        if (n == 0 && run.targetPattern->active != 0)
            run.targetPattern->setLength (1);
        else if (n > 0)
            run.targetTransformer->multiplyLength (n);
    };

    table["multiplyLengthUntilMinimumLength"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        if (arguments.isEmpty())
            return;

        if (run.targetPattern->active != 0)
            repeatUntilAtLeast (run, readStepCount (arguments));
    };

    table["multiplyLengthUntilLength"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        if (arguments.isEmpty())
            return;

        const int n = readStepCount (arguments);
        if (run.targetPattern->active == 0 || n < 0)
            return;

        repeatUntilAtLeast (run, n);
        run.targetPattern->setLength (n);
    };

    table["setPatternLength"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        if (arguments.isEmpty())
            return;

        const int n = readInt (arguments);
        if (run.targetPattern->active != 0 && n >= 0 && n <= PageScriptRun::maximumSteps)
            run.targetPattern->setLength (n);
    };

    table["stretchPatternByFactor"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        run.targetTransformer->stretchPatternByFactor (readInt (arguments));
    };

    table["shrinkPatternByFactor"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        run.targetTransformer->shrinkPatternByFactor (readInt (arguments));
    };

    table["tripletize"] = [] (PageScriptRun& run, const juce::String&)
    {
        run.targetTransformer->tripletize();
    };

    table["shiftSteps"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (! list.isEmpty())
            run.targetTransformer->shiftSteps (readInt (list[0]), list.size() > 1 && readInt (list[1]) != 0);
    };

    table["setPatternNoteLength"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto word = arguments.trim();
        if (word == "LENGTH_SIXTEENTH")
            run.targetPattern->setNoteLength (24);
        else if (word == "LENGTH_THIRTYSECOND")
            run.targetPattern->setNoteLength (12);
    };

    table["setOctave"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        if (arguments.isEmpty())
            return;

        run.targetPattern->setOctShift (readInt (arguments));
    };

    table["shiftOctave"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const int n = readInt (arguments);
        if (n != 0)
            run.targetPattern->setOctShift ((int) juce::jlimit<juce::int64> (-4, 4, (juce::int64) run.targetPattern->octShift + n));
    };

    table["setPageCFX"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        if (run.page != nullptr && arguments.isNotEmpty())
            run.page->inputTransformer.setValuesFromString (arguments);
    };

    table["setPatternCFX"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        if (arguments.isNotEmpty())
            run.targetPattern->inputTransformer.setValuesFromString (arguments);
    };
}
