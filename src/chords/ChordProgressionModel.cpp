/*
 * Keeps the original and the current progression as writer's copies and hands them to readers as
 * immutable snapshots. A change takes progressionLock, alters the copies, rebuilds the MIDI files
 * if the notes changed, and ends in publish(). The text and XML writers work from a snapshot and
 * so never wait for an edit. Messages and calls into the generator model come after
 * progressionLock is released, so that code they reach doesn't run under it.
 */
#include "chords/ChordProgressionModel.h"
#include "foundation/MidiDataModel.h"
#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"
#include "chords/ChordProgressionMessages.h"

namespace
{
    juce::String variableText (PluginModel* pluginModel, const juce::String& name)
    {
        // A missing model and a missing variable both give an empty string, so callers need only
        // one test for "nothing configured".
        if (pluginModel == nullptr || ! pluginModel->stringVariables.contains (name))
            return {};
        return pluginModel->stringVariables[name];
    }
}

ChordProgressionModel::ChordProgressionModel (PluginModel* owner)
    : pluginModel (owner)
{
    currentFile.setTicksPerQuarterNote (ticksPerQuarter);
    originalFile.setTicksPerQuarterNote (ticksPerQuarter);

    readChordTransformActions();
    registerAlgorithms();

    // The first snapshot must exist before the constructor returns, because the readers below
    // dereference the result of getProgressions() without a null test.
    const juce::ScopedLock lock (progressionLock);
    publish();
}

ChordProgressionModel::~ChordProgressionModel()
{
    // Members are destroyed in reverse order of declaration, so without this the sequences, lock
    // and snapshot would go before the dialog.
    fileChooser.reset();
}

void ChordProgressionModel::readChordTransformActions()
{
    const auto text = variableText (pluginModel, "chordTransformActions");
    if (text.isEmpty())
        return;

    juce::StringArray tokens;
    tokens.addTokens (text, ";", "");

    for (auto token : tokens)
    {
        // Lines appended to the variable are joined by line feeds.
        token = token.removeCharacters ("\n");

        // Only the first "=" splits, so "A=x=y;" gives the name "A" and the value "x=y". The empty
        // piece after a trailing ";" has no "=" and is skipped; a repeated name replaces the
        // earlier value.
        const int equals = token.indexOfChar ('=');
        if (equals < 0)
            continue;

        chordTransformActionMap.set (token.substring (0, equals).trim(), token.substring (equals + 1).trim());
    }
}

void ChordProgressionModel::registerAlgorithms()
{
    generator.addAlgorithmsFromVariables ([this] (const juce::String& name) { return variableText (pluginModel, name); });
}

//==================================================================================================
void ChordProgressionModel::rebuildFile (juce::MidiFile& file, juce::MidiMessageSequence& sequence)
{
    // Pairing comes before the copy into the file because it can insert a note-off where a note is
    // struck again while still sounding; the sequence and its track then hold the same events.
    sequence.updateMatchedPairs();
    file.clear();
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (sequence);
}

void ChordProgressionModel::publish()
{
    // The large copies are made before the spin lock is taken, so a reader spins only for a
    // pointer exchange. The caller must hold progressionLock, or the copies could mix two changes.
    auto next = std::make_shared<ChordProgressionSnapshot>();
    next->currentFile = currentFile;
    next->currentSequence = currentSequence;
    next->originalFile = originalFile;
    next->originalSequence = originalSequence;
    next->timeSigNumerator = timeSigNumerator;
    next->timeSigDenominator = timeSigDenominator;

    std::shared_ptr<const ChordProgressionSnapshot> previous;
    {
        const juce::SpinLock::ScopedLockType lock (snapshotLock);
        previous = std::exchange (snapshot, std::move (next));
    }
    // previous is released here, outside the spin lock.
}

std::shared_ptr<const ChordProgressionSnapshot> ChordProgressionModel::getProgressions() const
{
    // The returned pointer keeps its snapshot alive after later publishes. Two calls may return
    // different states, so take one snapshot per operation.
    const juce::SpinLock::ScopedLockType lock (snapshotLock);
    return snapshot;
}

void ChordProgressionModel::sendGatedMessage (const juce::String& message)
{
    // Without a generator model the gate counts as open. Delivery is asynchronous, so a listener
    // may find a newer state than the one that caused the message.
    if (generatorModel == nullptr || generatorModel->areMessagesEnabled())
        sendActionMessage (message);
}

double ChordProgressionModel::generatorTempo() const
{
    return generatorModel != nullptr ? generatorModel->bpm.load() : 120.0;
}

void ChordProgressionModel::copyGeneratorScale (ScaleModel& target) const
{
    if (generatorModel != nullptr)
        generatorModel->copyScaleInto (target);
    else
        target.init();
}

//==================================================================================================
void ChordProgressionModel::init()
{
    {
        const juce::ScopedLock lock (progressionLock);
        currentFile.clear();
        currentFile.setTicksPerQuarterNote (ticksPerQuarter);
        currentSequence.clear();
        originalFile.clear();
        originalFile.setTicksPerQuarterNote (ticksPerQuarter);
        originalSequence.clear();
        timeSigNumerator = 4;
        timeSigDenominator = 4;
        publish();
    }

    sendGatedMessage (ChordProgressionMessages::init);
}

void ChordProgressionModel::setModelFromXml (const juce::XmlElement* xml)
{
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("chordProgression"))
        return;

    // Only the events are taken from the records; their tempo, metre and scale are not used.
    const auto eventsOf = [xml] (const char* attribute)
    {
        juce::MidiMessageSequence events;
        if (xml->hasAttribute (attribute))
        {
            MidiDataModel record;
            record.setFromString (xml->getStringAttribute (attribute));
            events = record.events;
        }
        return events;
    };

    // Both records are parsed before the lock is taken, which keeps it short; the swaps leave the
    // old events in these locals, to be freed after the lock is released.
    auto current = eventsOf ("midiFile");
    auto original = eventsOf ("originalMidiFile");

    {
        const juce::ScopedLock lock (progressionLock);
        currentSequence.swapWith (current);
        originalSequence.swapWith (original);
        timeSigNumerator = 4;
        timeSigDenominator = 4;
        rebuildFile (currentFile, currentSequence);
        rebuildFile (originalFile, originalSequence);
        publish();
    }

    sendGatedMessage (ChordProgressionMessages::setModelFromXml);
}

juce::String ChordProgressionModel::recordText (const juce::MidiMessageSequence& events, int numerator, int denominator,
                                               bool withGeneratorScale) const
{
    MidiDataModel record;
    record.bpm = generatorTempo();
    record.numerator = numerator;
    record.denominator = denominator;
    record.ticksPerQuarter = ticksPerQuarter;
    record.events = events;
    if (withGeneratorScale)
        copyGeneratorScale (record.scale);
    return record.getString();
}

std::unique_ptr<juce::XmlElement> ChordProgressionModel::getXmlFromModel() const
{
    // One snapshot serves both attributes, so an edit in between can't pair a new current
    // progression with an old original.
    const auto p = getProgressions();

    auto xml = std::make_unique<juce::XmlElement> ("chordProgression");
    xml->setAttribute ("midiFile", recordText (p->currentSequence, p->timeSigNumerator, p->timeSigDenominator, false));
    xml->setAttribute ("originalMidiFile", recordText (p->originalSequence, p->timeSigNumerator, p->timeSigDenominator, false));
    return xml;
}

juce::String ChordProgressionModel::getChordProgressionDataString() const
{
    const auto p = getProgressions();
    // The original comes first here, and each half is trimmed so that no outer whitespace lands
    // beside the "^".
    return recordText (p->originalSequence, p->timeSigNumerator, p->timeSigDenominator, true).trim() + "^"
         + recordText (p->currentSequence, p->timeSigNumerator, p->timeSigDenominator, true).trim();
}

void ChordProgressionModel::setTimeSignature (int numerator, int denominator)
{
    const juce::ScopedLock lock (progressionLock);
    timeSigNumerator = numerator;
    timeSigDenominator = denominator;
    // The MIDI files are built from the notes alone, so a new metre needs no rebuild, only a new
    // snapshot.
    publish();
}

void ChordProgressionModel::transformedChordProgressionIsOK()
{
    sendGatedMessage (ChordProgressionMessages::transformedChordProgressionIsOK);
}

juce::StringArray ChordProgressionModel::getPossibleTransformOriginalActions() const
{
    juce::StringArray names;
    for (juce::HashMap<juce::String, juce::String>::Iterator it (chordTransformActionMap); it.next();)
        names.add (it.getKey());

    // Hash map iteration has no useful order, so sorting is what makes the list stable.
    names.sort (true);

    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i].equalsIgnoreCase ("Original"))
        {
            // Moving keeps the order of the rest: "Alpha", "Beta", "Original" becomes "Original",
            // "Alpha", "Beta".
            names.move (i, 0);
            break;
        }
    }
    return names;
}

void ChordProgressionModel::setOriginalFromSanitized (const juce::MidiMessageSequence& events)
{
    auto sanitized = sanitizeChordProgression (events);
    const juce::ScopedLock lock (progressionLock);
    originalSequence.swapWith (sanitized);
    rebuildFile (originalFile, originalSequence);
    publish();
}

void ChordProgressionModel::handCurrentToPlayer()
{
    juce::MidiFile handedOver;
    {
        const juce::ScopedLock lock (progressionLock);
        // The file is copied under the lock and passed on after its release, so the player never
        // sees a half-rebuilt file.
        handedOver = currentFile;
    }

    if (generatorModel != nullptr)
        generatorModel->setMidiFileForDawPlay (handedOver, -1, {}, 1.0f);
}
