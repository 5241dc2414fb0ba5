#include "foundation/MidiDataModel.h"
#include "foundation/JuceTools.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <vector>

namespace
{
    int readInteger (const juce::String& text)
    {
        return StringTools::readSaturatedInt (text);
    }

    // A tempo that is not a number, infinite or negative reads as the reset record's 0 instead of
    // being kept and written back.
    double readTempo (const juce::String& text)
    {
        const auto value = StringTools::readDouble (text, 0.0);
        return std::isfinite (value) && value >= 0.0 ? value : 0.0;
    }

    // Six significant digits, no trailing zeros, exponent for very large or small values; always
    // with a decimal point, whatever locale the host process runs in.
    juce::String formatTempo (double value)
    {
        std::ostringstream stream;
        stream.imbue (std::locale::classic());
        stream << std::setprecision (6) << value;
        return juce::String (stream.str());
    }

    juce::String truncatedTick (double timeStamp)
    {
        const double limit = (double) std::numeric_limits<juce::int64>::max();
        if (! std::isfinite (timeStamp))
            return "0";

        return juce::String ((juce::int64) juce::jlimit (-limit, limit, std::trunc (timeStamp)));
    }
}

MidiDataModel::MidiDataModel() = default;

void MidiDataModel::reset()
{
    bpm = 0.0;
    numerator = 4;
    denominator = 4;
    ticksPerQuarter = 96;
    events.clear();
    scale.init();
}

juce::String MidiDataModel::getString() const
{
    // A stream grows its buffer geometrically; a juce::String grows by exactly what is appended and
    // copies itself each time, which made writing a long record quadratic.
    juce::MemoryOutputStream data;

    for (const auto* holder : events)
    {
        const auto& message = holder->message;

        if (message.isNoteOn())
            data << "N" << message.getNoteNumber() << "," << (int) message.getVelocity()
                 << ":" << truncatedTick (message.getTimeStamp()) << "|";
        else if (message.isNoteOff())
            data << "n" << message.getNoteNumber() << ":" << truncatedTick (message.getTimeStamp()) << "|";
    }

    juce::String text;
    text << "bpm:" << formatTempo (bpm) << ";"
         << "mt:" << numerator << ";"
         << "mb:" << denominator << ";"
         << "tpq:" << ticksPerQuarter << ";"
         << "sRoot:" << scale.rootNote << ";"
         << "sScale:" << scale.scaleNumber << ";"
         << "data:" << data.toUTF8() << ";";
    return text;
}

void MidiDataModel::setFromString (juce::String text)
{
    reset();
    std::vector<juce::MidiMessage> messages;

    juce::StringArray entries;
    entries.addTokens (text, ";", "");

    for (auto entry : entries)
    {
        entry = entry.removeCharacters ("\n");

        const int colon = entry.indexOfChar (':');
        if (colon < 0)
            continue;

        const auto key = entry.substring (0, colon).trim();
        const auto value = entry.substring (colon + 1).trim();

        if (key == "bpm")
            bpm = readTempo (value);
        else if (key == "mt")
            numerator = readInteger (value);
        else if (key == "mb")
            denominator = readInteger (value);
        else if (key == "tpq")
            ticksPerQuarter = readInteger (value);
        else if (key == "sRoot")
            scale.setRootNote (readInteger (value));
        else if (key == "sScale")
            scale.setScaleNumber (readInteger (value));
        else if (key == "data")
            addEventsFromString (value, messages);
    }

    // Inserting each event into the sequence searches backwards for its place, which is quadratic
    // for events in any order but rising. A stable sort gives the order those insertions gave
    // (events of equal time keep the order of the text, across every "data" entry), and each event
    // then goes to the end of the sequence at once.
    std::stable_sort (messages.begin(), messages.end(), [] (const juce::MidiMessage& a, const juce::MidiMessage& b)
    {
        return a.getTimeStamp() < b.getTimeStamp();
    });

    for (auto& message : messages)
        events.addEvent (std::move (message));
}

void MidiDataModel::addEventsFromString (const juce::String& value, std::vector<juce::MidiMessage>& messages)
{
    juce::StringArray pieces;
    pieces.addTokens (value, "|", "");

    for (auto piece : pieces)
    {
        piece = piece.trim();

        const auto kind = piece[0];
        if (kind != 'N' && kind != 'n')
            continue;

        const int colon = piece.indexOfChar (':');
        if (colon < 0)
            continue;

        const auto head = piece.substring (0, colon).trim();
        const int time = readInteger (piece.substring (colon + 1).trim());
        const auto rest = head.substring (1);

        juce::MidiMessage message;

        if (kind == 'N')
        {
            const auto noteAndVelocity = KeyValueStringPair::fromString (rest, ",");
            const int note = readInteger (noteAndVelocity.key) & 0x7f;
            const int velocity = juce::jmin (127, readInteger (noteAndVelocity.value) & 0xff);
            message = juce::MidiMessage (0x90, note, velocity);
        }
        else
        {
            message = juce::MidiMessage (0x80, readInteger (rest) & 0x7f, 0);
        }

        messages.push_back (message.withTimeStamp ((double) time));
    }
}
