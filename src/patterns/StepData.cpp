#include "patterns/StepData.h"
#include "patterns/PatternText.h"
#include "foundation/ChangeRecording.h"
#include "patterns/StepMessages.h"

#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace
{
    // Short velocity forms "V1" .. "V9", as MIDI velocities.
    const int shortVelocities[] = { 14, 28, 42, 56, 71, 85, 100, 113, 127 };

    // Made before any block runs: the audio thread sends them and must not make them.
    const juce::String activityLightMessage (StepMessages::activityLight), extraDataChangeMessage (StepMessages::extradataChange);

    // Finds opening + text + ")" (the first ")" after the opening), removes every occurrence of that
    // exact text from token and returns the enclosed text. False when there is no such part.
    bool takeParenthesisedValue (juce::String& token, const juce::String& opening, juce::String& inner)
    {
        const int start = token.indexOf (opening);
        if (start < 0)
            return false;

        const int end = token.indexOf (start + opening.length(), ")");
        if (end < 0)
            return false;

        inner = token.substring (start + opening.length(), end);
        token = token.replace (opening + inner + ")", {});
        return true;
    }
}

int ExtraDataKeyHash::generateHash (const juce::String& key, int upperLimit) const noexcept
{
    juce::uint32 hash = 0;
    for (auto p = key.getCharPointer(); ! p.isEmpty();)
        hash = hash * 31u + (juce::uint32) p.getAndAdvance();

    return upperLimit > 0 ? (int) (hash % (juce::uint32) upperLimit) : 0;
}

const juce::String& StepData::defaultExtraDataKeys()
{
    static const juce::String keys ("-#rnvosmap");
    return keys;
}

StepData::StepData (juce::String token, int index, MessageGate* owner, bool withoutMessages)
    : patternModel (owner),
      stepIndex (index),
      noMessages (withoutMessages)
{
    clearExtraDataValues();

    if (token != "-")
        setFromString (token);
}

StepData::~StepData() = default;

EngineGate* StepData::engineGate() const noexcept
{
    return patternModel != nullptr ? patternModel->engineGate() : nullptr;
}

bool StepData::messagesMayGoOut() const
{
    return ! noMessages && (patternModel == nullptr || patternModel->messageGateIsOpen());
}

void StepData::sendGatedMessage (const juce::String& message)
{
    // A copy made aside records under its pattern (or itself) and index; its original sends.
    if (ChangeRecording::keep (patternModel != nullptr ? static_cast<const void*> (patternModel) : this, stepIndex, message))
        return;

    if (messagesMayGoOut())
        EngineGate::send (engineGate(), *this, message);
}

void StepData::sendGatedMessage (const char* message)
{
    // The text becomes a string only when it goes out: the audio thread sets up the chord-change
    // step, which sends nothing, through the same setters as the editor.
    if (ChangeRecording::isRecording() || messagesMayGoOut())
        sendGatedMessage (juce::String (message));
}

void StepData::sendNow (const juce::String& message)
{
    sendActionMessage (message);
}

template <typename Edit>
void StepData::editAside (Edit&& edit)
{
    if (patternModel == nullptr || patternModel->changesInPlace())
    {
        edit (*this);
        return;
    }

    // Reading a token or extra data allocates and frees; the engine waits for neither.
    StepData aside ("-", stepIndex, nullptr, noMessages);
    aside.copyContentFrom (*this);

    std::vector<ChangeRecording::Entry> announced;
    {
        ChangeRecording recording;
        edit (aside);
        announced = std::move (recording.entries);
    }

    {
        const EngineGate::Scope betweenBlocks (engineGate());
        swapContentWith (aside);
    }

    for (const auto& entry : announced)
        sendGatedMessage (entry.message);
}

//==================================================================================================
void StepData::setAsStop()
{
    {
        const EngineGate::Scope betweenBlocks (engineGate());
        storeStop();
    }
    sendGatedMessage (StepMessages::setStopChange);
}

void StepData::storeStop() noexcept
{
    isEmpty = false;
    isStop = true;
    isNote = false;
    stopNonChordNotes = false;
    stepType = 1;
}

void StepData::setAsEmpty()
{
    {
        const EngineGate::Scope betweenBlocks (engineGate());
        storeEmpty();
    }
    sendGatedMessage (StepMessages::setEmptyChange);
}

void StepData::storeEmpty() noexcept
{
    isEmpty = true;
    isStop = false;
    isNote = false;
    stopNonChordNotes = false;
    stepType = 0;
}

void StepData::setAsNote()
{
    {
        const EngineGate::Scope betweenBlocks (engineGate());
        storeNote();
    }
    sendGatedMessage (StepMessages::setNoteChange);
}

void StepData::storeNote() noexcept
{
    isEmpty = false;
    isStop = false;
    isNote = true;
    stopNonChordNotes = false;
    stepType = 2;
    noteValue = 0;
    octaveShift = 0;
    strum = 0;
    velocity = 1.0;
}

void StepData::setNoteValue (int value)
{
    if (value == noteValue)
        return;

    {
        const EngineGate::Scope betweenBlocks (engineGate());
        noteValue = value;
    }
    sendGatedMessage (StepMessages::noteValueChange);
}

void StepData::setOctaveShift (int shift)
{
    if (shift == octaveShift)
        return;

    {
        const EngineGate::Scope betweenBlocks (engineGate());
        octaveShift = shift;
    }
    sendGatedMessage (StepMessages::octaveShiftChange);
}

void StepData::setVelocityI (int percent)
{
    setVelocityD (percent / 100.0);
}

void StepData::setVelocityD (double fraction)
{
    if (fraction == velocity)
        return;

    {
        const EngineGate::Scope betweenBlocks (engineGate());
        velocity = fraction;
    }
    sendGatedMessage (StepMessages::velocityChange);
}

void StepData::setStrum (int value)
{
    if (value == strum)
        return;

    {
        const EngineGate::Scope betweenBlocks (engineGate());
        strum = value;
    }
    sendGatedMessage (StepMessages::strumChange);
}

void StepData::setActivityLight (int on)
{
    auto& owner = *activityLightOwner;
    if (on != 0)
        ++owner.activityLight;
    else if (owner.activityLight > 0)
        --owner.activityLight;

    owner.activityLightChanged = true;
}

bool StepData::sendActivityLightMessageIfChanged()
{
    if (! activityLightChanged.exchange (false))
        return false;

    sendGatedMessage (activityLightMessage);
    return true;
}

void StepData::copyKindAndValuesFrom (const StepData& other)
{
    isEmpty = other.isEmpty;
    isStop = other.isStop;
    isNote = other.isNote;
    stopNonChordNotes = other.stopNonChordNotes;
    stepType = other.stepType;
    noteValue = other.noteValue;
    octaveShift = other.octaveShift;
    strum = other.strum;
    velocity = other.velocity;
    marker = other.marker;
}

void StepData::copyDataFromOtherModel (StepData* other)
{
    if (other == nullptr || other == this)
        return;

    // The chord-change step: the sequencer copies every step it starts into its kept slots.
    if (extraDataSlotsKept)
    {
        const EngineGate::Scope betweenBlocks (engineGate());
        copyKindAndValuesFrom (*other);
        copyExtraDataIntoSlots (*other);
        return;
    }

    editAside ([other] (StepData& step) { step.copyFrom (*other); });
}

void StepData::copyDataInPlaceFrom (StepData& other)
{
    if (extraDataSlotsKept)
        return copyDataFromOtherModel (&other);

    if (&other != this)
        copyFrom (other);
}

bool StepData::copyWouldChangeNothing (const StepData& other) const noexcept
{
    // As copyExtraDataIntoSlots sees it: neither side holds a value, so it returns at once.
    const bool otherMayCarry = other.extraDataSlotsKept ? other.slotsMayHoldValues : other.extraData.size() != 0;
    return extraDataSlotsKept && ! slotsMayHoldValues && ! otherMayCarry
        && isEmpty == other.isEmpty && isStop == other.isStop && isNote == other.isNote
        && stopNonChordNotes == other.stopNonChordNotes && stepType == other.stepType
        && noteValue == other.noteValue && octaveShift == other.octaveShift && strum == other.strum
        && velocity == other.velocity && marker == other.marker;
}

void StepData::copyFrom (StepData& other)
{
    copyKindAndValuesFrom (other);

    // Most steps carry no extra data; going through the text would build and parse one for every
    // step copied.
    if (other.extraData.size() == 0)
        clearExtraDataValues();
    else
        setExtraDataValuesFromString (other.getExtraDataString());
}

void StepData::copyContentFrom (const StepData& other)
{
    copyKindAndValuesFrom (other);
    // Nearly always the same keys already, mostly the very text every step starts with: comparing
    // is cheaper than sharing it again (equal UTF-8 bytes, equal text).
    if (extraDataKeys.getCharPointer().getAddress() != other.extraDataKeys.getCharPointer().getAddress()
        && std::strcmp (extraDataKeys.toRawUTF8(), other.extraDataKeys.toRawUTF8()) != 0)
        extraDataKeys = other.extraDataKeys;
    // Most steps hold no extra data, and a scratch page sets hundreds of them back at a time.
    if (extraData.size() != 0)
        extraData.clear();
    if (other.extraData.size() != 0)
        for (ExtraDataMap::Iterator it (other.extraData); it.next();)
            extraData.set (it.getKey(), it.getValue());
    extraDataAddedAt = other.extraDataAddedAt;
    extraDataAdditions = other.extraDataAdditions;
    slotsMayHoldValues = other.slotsMayHoldValues;
}

void StepData::swapContentWith (StepData& other) noexcept
{
    jassert (! extraDataSlotsKept && ! other.extraDataSlotsKept);
    std::swap (isEmpty, other.isEmpty);
    std::swap (isStop, other.isStop);
    std::swap (isNote, other.isNote);
    std::swap (stopNonChordNotes, other.stopNonChordNotes);
    std::swap (stepType, other.stepType);
    std::swap (noteValue, other.noteValue);
    std::swap (octaveShift, other.octaveShift);
    std::swap (velocity, other.velocity);
    std::swap (strum, other.strum);
    std::swap (marker, other.marker);
    extraDataKeys.swapWith (other.extraDataKeys);
    extraData.swapWith (other.extraData);
    std::swap (extraDataAddedAt, other.extraDataAddedAt);
    std::swap (extraDataAdditions, other.extraDataAdditions);
    std::swap (slotsMayHoldValues, other.slotsMayHoldValues);
}

//==================================================================================================
bool StepData::changesQuietlyInPlace() const
{
    return patternModel != nullptr && ! extraDataSlotsKept && patternModel->changesInPlace()
           && ! ChangeRecording::isRecording() && ! messagesMayGoOut();
}

namespace
{
    enum class PlainToken { none, hold, stop, note };

    // A token of a hold, a stop or a bare note value ("-", "#", "0", "12", "-3"): nothing to trim,
    // no extra data, octave, velocity, strum or marker.
    PlainToken plainTokenKind (const juce::String& token)
    {
        const auto* bytes = token.toRawUTF8();
        if (bytes[0] == 0)
            return PlainToken::none;

        if (bytes[1] == 0 && (bytes[0] == '-' || bytes[0] == '#'))
            return bytes[0] == '-' ? PlainToken::hold : PlainToken::stop;

        for (const auto* b = bytes; *b != 0; ++b)
            if (*b != '-' && (*b < '0' || *b > '9'))
                return PlainToken::none;

        return PlainToken::note;
    }
}

// What reading a note token leaves in a step: reading one starts from setAsNote, which sets every
// value back, so the token alone decides them.
struct StepData::NoteTokenValues
{
    int noteValue = 0;
    int octaveShift = 0;
    double velocity = 1.0;
    int strum = 0;
    int marker = 0;
};

const StepData::NoteTokenValues* StepData::findNoteTokenValues (const juce::String& token)
{
    // Scripts write the same few dozen tokens into thousands of steps. One table per thread: the
    // pages of several plug-in instances render at once.
    thread_local std::unordered_map<std::string, std::optional<NoteTokenValues>> known;
    constexpr size_t capacity = 4096;

    std::string key (token.toRawUTF8());
    if (const auto found = known.find (key); found != known.end())
        return found->second.has_value() ? &*found->second : nullptr;

    // Extra data is left to the reading itself, and so is whatever reads as no note (the values
    // of a hold or stop stay as they were).
    std::optional<NoteTokenValues> values;
    if (! token.containsChar ('{') && ! token.containsChar ('}'))
    {
        StepData reading ("-", 0, nullptr, true);
        reading.readToken (token);
        if (reading.isNote && ! reading.isEmpty && ! reading.isStop && ! reading.stopNonChordNotes && reading.stepType == 2
            && reading.extraData.size() == 0)
            values = NoteTokenValues { reading.noteValue, reading.octaveShift, reading.velocity, reading.strum, reading.marker };
    }

    if (known.size() >= capacity)
        known.clear();

    const auto& kept = known.emplace (std::move (key), values).first->second;
    return kept.has_value() ? &*kept : nullptr;
}

void StepData::setFromString (juce::String token, int)
{
    // Pattern strings are mostly plain tokens, and a render reads thousands of them. Quietly in
    // place, such a token needs no text work: the stores that reading it makes, in one hold of the
    // gate, the extra data cleared after it.
    if (const auto kind = plainTokenKind (token); kind != PlainToken::none && changesQuietlyInPlace())
    {
        {
            const EngineGate::Scope betweenBlocks (engineGate());
            if (kind == PlainToken::hold)
            {
                storeEmpty();
            }
            else if (kind == PlainToken::stop)
            {
                storeStop();
            }
            else
            {
                // After the stores of setAsNote, the octave shift, velocity (100 %) and strum that
                // reading sets are in place.
                storeNote();
                marker = 0;
                noteValue = PatternText::readLeadingInt (token);
            }
        }

        if (extraData.size() != 0)
            extraData.clear();
        return;
    }

    // Other note tokens, quietly in place: the stores of their reading, as read once before.
    if (changesQuietlyInPlace())
    {
        if (const auto* values = findNoteTokenValues (token))
        {
            {
                const EngineGate::Scope betweenBlocks (engineGate());
                storeNote();
                noteValue = values->noteValue;
                octaveShift = values->octaveShift;
                velocity = values->velocity;
                strum = values->strum;
                marker = values->marker;
            }

            setExtraDataValuesFromString ({});
            return;
        }
    }

    editAside ([&token] (StepData& step) { step.readToken (token); });
}

void StepData::setFromToken (const char* begin, const char* end)
{
    // A hold or a stop quietly in place, as setFromString stores it, without making its text.
    if (end - begin == 1 && (*begin == '-' || *begin == '#') && changesQuietlyInPlace())
    {
        {
            const EngineGate::Scope betweenBlocks (engineGate());
            if (*begin == '-')
                storeEmpty();
            else
                storeStop();
        }

        if (extraData.size() != 0)
            extraData.clear();
        return;
    }

    setFromString (juce::String (juce::CharPointer_UTF8 (begin), juce::CharPointer_UTF8 (end)));
}

void StepData::setFromDefaultToken (bool asNote)
{
    // Every reset of a pattern sets its first steps this way. In a render, which changes the steps
    // in place and lets no message out, the stores suffice: the same ones the setters make, in one
    // hold of the gate, and the extra data cleared in place after it as its own setter would.
    if (changesQuietlyInPlace())
    {
        {
            const EngineGate::Scope betweenBlocks (engineGate());
            if (asNote)
            {
                storeNote();
                marker = 0;
            }
            else
            {
                storeEmpty();
            }
        }

        if (extraData.size() != 0)
            extraData.clear();
        return;
    }

    editAside ([asNote] (StepData& step)
    {
        // After setAsNote, the octave shift, velocity, strum and note value that "0" reads are
        // already in place, so their setters would change nothing.
        if (asNote)
        {
            step.setAsNote();
            step.marker = 0;
        }
        else
        {
            step.setAsEmpty();
        }

        step.setExtraDataValuesFromString ({});
        step.sendGatedMessage (StepMessages::completeChange);
    });
}

void StepData::readToken (juce::String token)
{
    token = token.trim();

    // The extra-data part runs from the first "{" to the first "}" after it.
    juce::String extraDataPart;
    const int open = token.indexOfChar ('{');
    if (open >= 0)
    {
        const int close = token.indexOfChar (open, '}');
        if (close >= 0)
        {
            extraDataPart = token.substring (open, close + 1);
            token = token.replace (extraDataPart, {});
        }
    }

    if (token == "#")
    {
        setAsStop();
    }
    else if (token == "-")
    {
        setAsEmpty();
    }
    else
    {
        setAsNote();
        setOctaveShift (0);

        if (token.contains ("B"))
        {
            if (token.contains ("B(2)"))
            {
                setOctaveShift (2);
                token = token.replace ("B(2)", {});
            }
            else if (token.contains ("B(-1)"))
            {
                setOctaveShift (-1);
                token = token.replace ("B(-1)", {});
            }
            else if (token.contains ("B(-2)"))
            {
                setOctaveShift (-2);
                token = token.replace ("B(-2)", {});
            }
            else
            {
                setOctaveShift (1);
                token = token.replace ("B", {});
            }
        }

        setVelocityI (100);
        juce::String inner;
        // A velocity above 100 % is as unreadable as a negative one: the step keeps 100 %.
        if (takeParenthesisedValue (token, "V(", inner) && inner.containsOnly ("0123456789")
            && PatternText::readLeadingInt (inner) <= 100)
            setVelocityI (PatternText::readLeadingInt (inner));

        if (token.contains ("V"))
        {
            for (int i = 0; i < 9; ++i)
            {
                const juce::String shortForm ("V" + juce::String (i + 1));
                if (token.contains (shortForm))
                {
                    setVelocityD (shortVelocities[i] / 127.0);
                    token = token.replace (shortForm, {});
                }
            }
        }

        setStrum (0);
        if (takeParenthesisedValue (token, "S(", inner) && inner.containsOnly ("-0123456789"))
            setStrum (PatternText::readLeadingInt (inner));

        marker = 0;
        if (takeParenthesisedValue (token, "M(", inner) && inner.containsOnly ("-0123456789"))
            marker = PatternText::readLeadingInt (inner);

        setNoteValue (token.containsOnly ("-0123456789") ? PatternText::readLeadingInt (token) : 0);
    }

    setExtraDataValuesFromString (extraDataPart);
    sendGatedMessage (StepMessages::completeChange);
}

juce::String StepData::getString()
{
    // Holds and stops without extra data are most of every pattern string that scripts copy.
    if (extraData.size() == 0 && ! isNote)
    {
        static const juce::String holdToken ("-"), stopToken ("#");
        return isStop && ! isEmpty ? stopToken : holdToken;
    }

    const auto extra = getExtraDataString();

    if (isEmpty)
        return "-" + extra;

    if (isStop)
        return "#" + extra;

    if (! isNote)
        return "-" + extra;

    juce::String token (noteValue);

    if (octaveShift == 1)
        token << "B";
    else if (octaveShift != 0)
        token << "B(" << octaveShift << ")";

    // Cut towards zero, not rounded, so a fraction such as 71/127 never reads back louder. The tiny
    // allowance keeps a percentage that was read as p / 100 (1.16 * 100 = 115.999...) from losing a
    // point on every save.
    const auto percent = PatternText::truncateToInt (velocity * 100.0 + 1.0e-6);
    if (percent != 100)
        token << "V(" << percent << ")";

    if (strum != 0)
        token << "S(" << strum << ")";

    if (marker != 0)
        token << "M(" << marker << ")";

    return token + extra;
}

//==================================================================================================
void StepData::setExtraDataValue (juce::String key, juce::Array<int> values)
{
    if (extraData.contains (key) && extraData[key] == values)
        return;

    // Adding a key allocates: the kept slots of the chord-change step do not, and it only changes
    // inside a block.
    if (extraDataSlotsKept)
    {
        {
            const EngineGate::Scope betweenBlocks (engineGate());
            storeExtraDataValue (key, values);
        }
        sendGatedMessage (StepMessages::extradataChange);
        return;
    }

    editAside ([&] (StepData& step)
    {
        step.storeExtraDataValue (key, values);
        step.sendGatedMessage (StepMessages::extradataChange);
    });
}

void StepData::storeExtraDataValue (const juce::String& key, const juce::Array<int>& values)
{
    if (values.isEmpty() || values.getFirst() != 0)
    {
        // A kept slot without values stands for an absent key: setting it adds the key anew.
        const bool added = ! extraData.contains (key) || (extraDataSlotsKept && extraData.getReference (key).isEmpty());
        extraData.set (key, values);
        if (added)
            setExtraDataAddedAt (key, ++extraDataAdditions);
        slotsMayHoldValues = true;
    }
    else if (extraDataSlotsKept && extraData.contains (key))
        extraData.getReference (key).clearQuick();
    else
        extraData.remove (key);
}

void StepData::clearExtraDataValues()
{
    if (extraDataSlotsKept)
    {
        bool anySet = false;
        {
            const EngineGate::Scope betweenBlocks (engineGate());
            // The iterator hands out copies of the values; the audio thread clears this step on
            // every chord change, so the values are reached by reference.
            for (ExtraDataMap::Iterator it (extraData); it.next();)
            {
                auto& values = extraData.getReference (it.getKey());
                anySet = anySet || ! values.isEmpty();
                values.clearQuick();
            }

            slotsMayHoldValues = false;
        }
        if (anySet)
            sendGatedMessage (extraDataChangeMessage);
        return;
    }

    // Also called while the owning pattern is still being built (its special step), before the
    // pattern knows its plug-in model; there is nothing to clear then.
    if (extraData.size() == 0)
        return;

    // The entries are freed with the copy aside, after the gate is left.
    editAside ([] (StepData& step) { step.clearUnkeptExtraData(); });
}

void StepData::clearUnkeptExtraData()
{
    extraData.clear();
    sendGatedMessage (StepMessages::extradataChange);
}

void StepData::keepExtraDataSlots()
{
    if (extraDataSlotsKept)
        return;

    extraDataSlotsKept = true;

    // The text form drops values whose chance is 0; a kept slot stays as an empty entry.
    bool anyHeld = false;
    for (ExtraDataMap::Iterator it (extraData); it.next();)
    {
        auto& values = extraData.getReference (it.getKey());
        if (! values.isEmpty() && values.getFirst() == 0)
            values.clearQuick();
        anyHeld = anyHeld || ! values.isEmpty();
    }
    slotsMayHoldValues = anyHeld;

    for (auto p = extraDataKeys.getCharPointer(); ! p.isEmpty();)
    {
        const juce::String key = juce::String::charToString (p.getAndAdvance());
        if (! extraData.contains (key))
            extraData.set (key, {});
        extraData.getReference (key).ensureStorageAllocated (reservedExtraDataValues);
    }
}

juce::int64 StepData::getExtraDataAddedAt (const juce::String& key) const noexcept
{
    const int index = key.length() == 1 ? extraDataKeys.indexOf (key) : -1;
    return index >= 0 && index < mostExtraDataKeys ? extraDataAddedAt[(size_t) index] : 0;
}

void StepData::setExtraDataAddedAt (const juce::String& key, juce::int64 stamp) noexcept
{
    const int index = key.length() == 1 ? extraDataKeys.indexOf (key) : -1;
    if (index >= 0 && index < mostExtraDataKeys)
        extraDataAddedAt[(size_t) index] = stamp;
}

juce::String StepData::getExtraDataString()
{
    // Entries go in the order of the map's first slots, also after unknown keys read from a text
    // made it grow, and within a slot newest first. Reading a text therefore reverses the keys that
    // share a slot; what the text means stays the same.
    struct Entry
    {
        int slot;
        juce::int64 addedAt;
        juce::String key;
        juce::Array<int> values;
    };
    juce::Array<Entry> ordered;

    for (ExtraDataMap::Iterator it (extraData); it.next();)
    {
        const auto key = it.getKey();
        const auto values = it.getValue();

        if (values.isEmpty() || values.getFirst() == 0 || ! extraDataKeys.contains (key))
            continue;

        ordered.add ({ ExtraDataKeyHash().generateHash (key, extraDataSlots), getExtraDataAddedAt (key), key, values });
    }

    std::sort (ordered.begin(), ordered.end(), [] (const Entry& a, const Entry& b)
    {
        return a.slot != b.slot ? a.slot < b.slot : a.addedAt > b.addedAt;
    });

    juce::String entries;

    for (const auto& entry : ordered)
    {
        const auto& key = entry.key;
        const auto& values = entry.values;

        juce::StringArray numbers;
        for (auto v : values)
            numbers.add (juce::String (v));

        entries << key << "(" << numbers.joinIntoString (",") << ")";
    }

    return entries.isEmpty() ? juce::String() : "{" + entries + "}";
}

namespace
{
    // Read values stay within what the editor writes: a chance (and the pitch-bend depth) is a
    // percentage, an option number a menu item id minus 1000. The sequencer adds and multiplies
    // option numbers, so an unbounded one from a file or a paste would overflow.
    int limitExtraDataValue (const juce::String& key, int position, int value)
    {
        if (position == 0 || (position == 1 && key == "p"))
            return juce::jlimit (0, 100, value);

        return juce::jlimit (-1000, 1000, value);
    }
}

void StepData::setExtraDataValuesFromString (juce::String text)
{
    if (extraDataSlotsKept)
    {
        const EngineGate::Scope betweenBlocks (engineGate());
        readExtraData (text);
        return;
    }

    editAside ([&text] (StepData& step) { step.readExtraData (text); });
}

void StepData::readExtraData (juce::String text)
{
    clearExtraDataValues();

    text = text.removeCharacters ("{} ");
    if (text.isEmpty())
        return;

    juce::StringArray pieces;
    pieces.addTokens (text, ")", "");

    for (auto piece : pieces)
    {
        piece = piece.trim();
        if (piece.isEmpty())
            continue;

        const auto key = piece.substring (0, 1);
        const auto valuesText = piece.substring (2).trim();

        juce::StringArray valueTexts;
        valueTexts.addTokens (valuesText, ",", "");

        juce::Array<int> values;
        for (auto v : valueTexts)
        {
            v = v.trim();
            values.add (limitExtraDataValue (key, values.size(), v.containsOnly ("-0123456789") ? PatternText::readLeadingInt (v) : 0));
        }

        setExtraDataValue (key, values);
    }
}

void StepData::copyExtraDataIntoSlots (StepData& other)
{
    // The sequencer copies every step it starts, and the engine carries each pattern's chord-change
    // step into a new copy of the page; most carry no extra data, and going through the slots costs
    // string copies and compares for each key.
    const bool otherMayCarry = other.extraDataSlotsKept ? other.slotsMayHoldValues : other.extraData.size() != 0;
    if (! slotsMayHoldValues && ! otherMayCarry)
        return;

    bool changed = false;
    bool anyHeld = false;

    // Each look-up in a map copies its key twice: the key is taken once, and a source without
    // extra data is not searched.
    const bool otherHoldsAny = other.extraData.size() > 0;

    for (ExtraDataMap::Iterator it (extraData); it.next();)
    {
        const auto key = it.getKey();
        auto& target = extraData.getReference (key);

        // What the text form carries over: a known one-letter key whose chance is not 0, its
        // values held to the ranges that reading the text applies.
        const juce::Array<int>* source = nullptr;
        if (otherHoldsAny && key.length() == 1 && other.extraDataKeys.contains (key) && other.extraData.contains (key))
        {
            const auto& values = other.extraData.getReference (key);
            if (! values.isEmpty() && values.getFirst() != 0 && limitExtraDataValue (key, 0, values.getFirst()) != 0)
                source = &values;
        }

        if (source == nullptr)
        {
            changed = changed || ! target.isEmpty();
            target.clearQuick();
            continue;
        }

        // The text form is read in its written order, so a copy through it holds the keys of a
        // shared slot in the reverse order of the source; so does this one.
        setExtraDataAddedAt (key, -other.getExtraDataAddedAt (key));

        const int count = source->size();
        bool same = target.size() == count;
        for (int i = 0; same && i < count; ++i)
            same = target.getUnchecked (i) == limitExtraDataValue (key, i, source->getUnchecked (i));

        anyHeld = anyHeld || count > 0;
        if (same)
            continue;

        changed = true;
        target.clearQuick();
        for (int i = 0; i < count; ++i)
            target.add (limitExtraDataValue (key, i, source->getUnchecked (i)));
    }

    slotsMayHoldValues = anyHeld;

    if (changed)
        sendGatedMessage (extraDataChangeMessage);
}
