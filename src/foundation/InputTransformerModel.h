#pragma once

#include "JuceIncludes.h"
#include "foundation/PublishedRecord.h"

#include <array>
#include <atomic>
#include <memory>

class ScaleModel;

// A chain of seven chord rewrites plus the code that tells the step sequencer what to do with
// playing notes when the chord changes. The plug-in model, every page and every pattern own one.
//
// The codes are set on the message thread while the step sequencer and the rendering threads
// transform chords, so the codes and the flags derived from them are atomics: transformChord takes
// one snapshot of the seven codes per call and never reads the text forms. The text forms
// (dataString and friends) are plain strings written by the setters.
class InputTransformer : public juce::ActionBroadcaster
{
public:
    static constexpr int numSlots = 7;

    InputTransformer();
    ~InputTransformer() override;

    // All codes 0, chord-change code 0, text forms empty; sends "setInputTransformerValues"
    // unless told not to (an owner whose gate is closed: a patch render would only post messages
    // that nobody needs). The remembered chords stay.
    void reset (bool announceChange = true);
    // reset (false) would change no value and publish nothing.
    bool resetChangesNothing() const noexcept;

    // Forgets the previous and first chords that the voice-leading codes follow.
    void clearPreviousChord();

    // Whether any transformer of the process remembers a chord: when none does, clearing every
    // transformer of a model would change nothing. Another instance's transformers count too.
    static bool anyRemembersChords() noexcept;

    // Reads an input-transformer data string: codes joined by ",", then "_" and the chord-change
    // code. Blanks are ignored; a text without "_" leaves the transformer reset. Announces as
    // reset does.
    void setValuesFromString (juce::String text, bool announceChange = true);

    // A copy made aside (see ChangeRecording): takes other's codes and text forms and sends nothing.
    void copyCodesFrom (const InputTransformer& other);

    // Hands the codes of a copy made aside over to this transformer inside a hold of the engine
    // gate: prepareHandover allocates (before the hold), takeOver only stores and swaps (in it),
    // collectReplaced frees what it replaced (after it). The remembered chords stay.
    struct Chain;
    using Handover = PublishedRecord<Chain>::Prepared;
    Handover prepareHandover (const InputTransformer& from);
    void takeOver (InputTransformer& from, Handover& handover) noexcept;
    void collectReplaced();

    void recalculateDataStrings();
    void calculateNeedsAScale();

    // Slots outside 0..6 and unchanged values are ignored without a message.
    void setFxValue (int slot, int code);
    void setChordChangeValue (int code);

    // Rewrites one chord through the seven slots. scale may be null; codes that need it then do
    // nothing. The result keeps the order the last code left it in.
    juce::Array<int> transformChord (juce::Array<int> chord, ScaleModel* scale);

    // The storage one caller lends to its transforms. Once its arrays have grown (reserve sizes
    // them for any chord of the keyboard), a held chord, and a chord change whose result the
    // transform cache holds, are transformed without allocating: the live engine's way.
    struct Workspace
    {
        juce::Array<int> result, sortedInput, sortedOutput, jumps, previousOutput, firstOutput, scratch;

        void reserve (int notes);
    };

    // transformChord into out, with the caller's storage; out must not be chord.
    void transformChordInto (const juce::Array<int>& chord, ScaleModel* scale, juce::Array<int>& out, Workspace& workspace);

    // The chord recognised from its pitch classes, in closed root position with its root in the
    // octave starting at base (raised an octave when below minimum); empty when not recognised or
    // when the chord has fewer than 3 notes. Safe to call from any thread.
    static juce::Array<int> getCalculatedClosedRootChord (juce::Array<int> chord, int base, int minimum);

    // The code of each slot 0..6.
    std::array<std::atomic<int>, numSlots> fxValues {};
    std::atomic<int> chordChangeValue { 0 };

    // Sorted. Guarded by rememberedChordsLock, because clearPreviousChord may come from another
    // thread than the one that transforms.
    juce::Array<int> previousInputChord;
    juce::Array<int> firstInputChord;
    juce::Array<int> previousOutputChord;
    juce::Array<int> firstOutputChord;

    juce::String dataString;
    juce::String fxValuesString;
    juce::String chordChangeString;

    // dataString is not empty, readable from any thread (the text itself is not).
    std::atomic<bool> isSet { false };
    // Some slot holds a code that reads the scale.
    std::atomic<bool> needsAScale { false };
    // No slot holds a code whose result depends on earlier chords, so results may be memoised.
    std::atomic<bool> cacheable { true };

    using Codes = std::array<int, numSlots>;

    // The seven codes as a transform reads them: published whole by each setter before its
    // message, so that no transform runs with half a chain (nor with the reset with which
    // setValuesFromString starts).
    struct Chain
    {
        Codes codes {};
    };

private:

    Codes getCodes() const;
    Codes getPublishedCodes() const noexcept;
    void clearValues();
    // Every value as clearValues leaves it.
    bool isClear() const noexcept;
    void publishChain();
    // Sends the message, or keeps it in the thread's ChangeRecording.
    void announce (const juce::String& message);
    static bool codesNeedAScale (const Codes& codes);
    static bool codesAreCacheable (const Codes& codes);

    // The transformers whose remembersChords is set; changed under each one's lock as its flag
    // turns, and when one is destroyed with it set.
    static std::atomic<int>& rememberingTransformers() noexcept;

    juce::SpinLock rememberedChordsLock;
    // Set under the lock when a chord is remembered, cleared with them; read without it.
    std::atomic<bool> remembersChords { false };
    PublishedRecord<Chain> publishedChain;

    JUCE_DECLARE_NON_COPYABLE (InputTransformer)
    JUCE_LEAK_DETECTOR (InputTransformer)
};
