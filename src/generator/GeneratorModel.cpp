#include "generator/GeneratorModel.h"
#include "chords/ChordProgressionModel.h"

GeneratorModel::GeneratorModel (PluginModel* owner)
    : pluginModel (owner),
      chordProgressionModel (std::make_unique<ChordProgressionModel> (owner))
{
    chordProgressionModel->generatorModel = this;
}

GeneratorModel::~GeneratorModel() = default;

void GeneratorModel::newTickHasHappened (long long, long long, bool, juce::MidiBuffer*, double, int,
                                         juce::Array<juce::MidiMessage>&)
{
}

void GeneratorModel::loopRestartHasHappened()
{
}

void GeneratorModel::setMidiFileForDawPlay (juce::MidiFile file, int lengthHint, juce::String, float)
{
    dawSyncedMidiFilePlayer.setMidiFileForDawPlay (file, lengthHint);
}

void GeneratorModel::cleanUpPlayback()
{
    setMidiFileForDawPlay (juce::MidiFile(), -1, {}, 1.0f);
}

std::unique_ptr<juce::XmlElement> GeneratorModel::getXmlFromModel()
{
    auto xml = std::make_unique<juce::XmlElement> ("Generator");

    auto* general = restoredGeneral != nullptr ? new juce::XmlElement (*restoredGeneral)
                                               : new juce::XmlElement ("general");
    general->setAttribute ("bpm", bpm);
    xml->addChildElement (general);

    xml->addChildElement (restoredChordProgression != nullptr ? new juce::XmlElement (*restoredChordProgression)
                                                              : new juce::XmlElement ("chordProgression"));
    return xml;
}

void GeneratorModel::setModelFromXml (juce::XmlElement* xml)
{
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Generator"))
        return;

    bpm = 120.0;
    restoredGeneral.reset();
    restoredChordProgression.reset();

    for (auto* child : xml->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("general"))
        {
            if (child->hasAttribute ("bpm"))
                bpm = child->getDoubleAttribute ("bpm", 120.0);

            restoredGeneral = std::make_unique<juce::XmlElement> (*child);
        }
        else if (child->getTagName().equalsIgnoreCase ("chordProgression"))
        {
            restoredChordProgression = std::make_unique<juce::XmlElement> (*child);
        }
    }

    sendActionMessage ("gmSetModelFromXml");
}

void GeneratorModel::signalThatUiOpens()
{
    if (scrollToCurrentPatchPending)
        sendActionMessage ("gmScrollToCurrentPatchIfPossible");
}

void GeneratorModel::setCurrentPageIndex (int page)
{
    if (page == currentPageIndex)
        return;

    currentPageIndex = page;
    sendActionMessage ("gmPageIndex");
}
