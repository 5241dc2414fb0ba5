#pragma once

#include "JuceIncludes.h"
#include "foundation/EngineGate.h"
#include "patterns/MessageGate.h"

#include <array>
#include <atomic>

// Slot of an extra-data key: the string hash (h = h * 31 + code point, unsigned 32-bit) modulo the
// slot count. The slot order fixes the order in which the extra-data string is written.
struct ExtraDataKeyHash
{
    int generateHash (const juce::String& key, int upperLimit) const noexcept;
};

// One step of a pattern: a hold ("-"), a stop ("#") or a note with its value, octave shift,
// velocity, strum, marker and extra data. Its text form is the step token.
class StepData : public juce::ActionBroadcaster,
                 public GateSender
{
public:
    using ExtraDataMap = juce::HashMap<juce::String, juce::Array<int>, ExtraDataKeyHash>;

    // A token other than "-" is read with setFromString. owner may be null for free-standing steps.
    StepData (juce::String token, int stepIndex, MessageGate* owner, bool noMessages);
    ~StepData() override;

    // Reads a step token; never fails: unreadable parts fall back to their defaults.
    void setFromString (juce::String token, int unused = 0);
    // The same for the UTF-8 bytes of a token from begin to end.
    void setFromToken (const char* begin, const char* end);
    // What reading the token "0" (asNote) or "-" does, messages included, without reading text:
    // resetting a pattern sets every step back this way.
    void setFromDefaultToken (bool asNote);
    juce::String getString();

    // The kind setters always send their message, also when the kind does not change.
    void setAsStop();
    void setAsEmpty();
    // The stores of setAsEmpty alone, for a caller that holds the engine gate and knows that the
    // message would go nowhere.
    void storeEmpty() noexcept;
    // The same for setAsNote and setAsStop.
    void storeNote() noexcept;
    void storeStop() noexcept;
    // Also resets note value, octave shift, strum and velocity; the marker stays.
    void setAsNote();

    void setNoteValue (int value);
    void setOctaveShift (int shift);
    void setVelocityI (int percent);
    void setVelocityD (double fraction);
    void setStrum (int value);

    // Counts lights up and down; never below 0. The sequencer calls it on the audio thread, so it
    // only marks the change; the views poll sendActivityLightMessageIfChanged on the message thread,
    // which sends "activityLight" once for all changes since the last poll.
    void setActivityLight (int on);
    // Message thread: true when the light changed since the last call (the message was sent).
    bool sendActivityLightMessageIfChanged();

    // For a step that the sequencer copies other steps into while it plays: every extra-data key
    // keeps an entry (empty when the key is not set), so that copies neither allocate nor free.
    // Empty entries count as absent everywhere the values are read.
    void keepExtraDataSlots();
    static constexpr int reservedExtraDataValues = 8;

    // Copies kind, values and extra data; index, owner, light and message switch stay.
    void copyDataFromOtherModel (StepData* other);
    // The same for a caller that knows that the step changes in place (its pattern's
    // changesInPlace): no copy aside, and no asking again.
    void copyDataInPlaceFrom (StepData& other);
    // For a step that keeps its slots: copyDataFromOtherModel (other) would leave it as it is.
    bool copyWouldChangeNothing (const StepData& other) const noexcept;

    // For a copy made aside (see ChangeRecording): copies kind, values and extra data as they stand
    // and sends nothing.
    void copyContentFrom (const StepData& other);
    // Exchanges kind, values and extra data with other: stores and pointer swaps that neither
    // allocate nor free, for a hold of the engine gate. Not for steps that keep their slots.
    void swapContentWith (StepData& other) noexcept;

    // Extra data: per-step random and pitch-bend options under one-letter keys.
    void setExtraDataValue (juce::String key, juce::Array<int> values);
    void clearExtraDataValues();
    juce::String getExtraDataString();
    void setExtraDataValuesFromString (juce::String text);

    // The engine reads steps while it plays: every change of a step holds the gate of the engine
    // that plays its pattern (null for a free-standing step), so it lands between two blocks. A
    // change that parses or allocates is made on a copy aside and lands in one hold.
    EngineGate* engineGate() const noexcept;

    // Sends through the step's gate: never with noMessages, always without a pattern, else as the
    // owning pattern's gate decides; after the engine gate is left when this thread holds it, and
    // into the thread's ChangeRecording when there is one.
    void sendGatedMessage (const juce::String& message);
    void sendGatedMessage (const char* message);
    void sendNow (const juce::String& message) override;

    // The extra-data keys, one letter each; every step starts with the one shared text.
    static const juce::String& defaultExtraDataKeys();
    juce::String extraDataKeys { defaultExtraDataKeys() };
    bool isEmpty = true;
    bool isStop = false;
    bool isNote = false;
    bool stopNonChordNotes = false;
    int stepType = 0;
    // The pattern that owns the step (null for a free-standing step).
    MessageGate* patternModel = nullptr;
    int noteValue = 0;
    int octaveShift = 0;
    double velocity = 1.0;
    int strum = 0;
    int marker = 0;
    // The text is written in the order of these slots, also after the map has grown.
    static constexpr int extraDataSlots = 10;
    ExtraDataMap extraData { extraDataSlots };
    int stepIndex = 0;
    // Written by the sequencer on the audio thread, read by the views.
    std::atomic<int> activityLight { 0 };
    std::atomic<bool> activityLightChanged { false };
    // The step whose light setActivityLight counts: this one, or for the live engine's copy of a
    // step the editor's step that it was copied from, so that the views go on showing what the copy
    // plays. That step outlives the copy (the plug-in model frees the engine's copies first).
    StepData* activityLightOwner = this;
    bool noMessages = false;
    bool extraDataSlotsKept = false;
    // False only while every kept slot is known to be empty, so that copying a step without extra
    // data into the slots can skip them.
    bool slotsMayHoldValues = true;

private:
    // When each key of extraDataKeys was added, by position: keys that share a slot are written
    // newest first, as the chain of a hash map holds them, whatever the map's kept or grown slots.
    static constexpr int mostExtraDataKeys = 16;
    std::array<juce::int64, mostExtraDataKeys> extraDataAddedAt {};
    juce::int64 extraDataAdditions = 0;
    juce::int64 getExtraDataAddedAt (const juce::String& key) const noexcept;
    void setExtraDataAddedAt (const juce::String& key, juce::int64 stamp) noexcept;

    bool messagesMayGoOut() const;
    // An edit may be made in place, no message of it can go out or be recorded, and the extra
    // data is the step's own: its setters would only make their stores.
    bool changesQuietlyInPlace() const;
    void copyKindAndValuesFrom (const StepData& other);
    // Runs edit on a copy of this step and lands the copy's content in one hold of the gate; the
    // copy's messages then go out from this step, in their order. Directly without a gate.
    template <typename Edit>
    void editAside (Edit&& edit);
    void readToken (juce::String token);
    // The values a note token reads as, found once per token and thread; null for a token whose
    // reading leaves anything else (no note, extra data).
    struct NoteTokenValues;
    static const NoteTokenValues* findNoteTokenValues (const juce::String& token);
    void readExtraData (juce::String text);
    void storeExtraDataValue (const juce::String& key, const juce::Array<int>& values);
    void clearUnkeptExtraData();
    void copyFrom (StepData& other);
    // The extra data as its text form would carry it over, copied entry by entry into the kept slots.
    void copyExtraDataIntoSlots (StepData& other);

    JUCE_DECLARE_NON_COPYABLE (StepData)
    JUCE_LEAK_DETECTOR (StepData)
};
