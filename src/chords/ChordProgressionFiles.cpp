#include "chords/ChordProgressionModel.h"
#include "foundation/BuildIdentity.h"
#include "foundation/JuceTools.h"
#include "foundation/LoadFailure.h"
#include "foundation/MidiTools.h"
#include "foundation/OutsideFile.h"
#include "foundation/OutsideXml.h"
#include "foundation/PlatformServices.h"
#include "foundation/WholeFileWriter.h"
#include "generator/GeneratorModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

namespace
{
    // Far above any progression of maximumBars bars; a larger file is not one of ours. A file of
    // this size, all notes, takes some 90 MB to load; one of twice the size went past 200 MB.
    constexpr juce::int64 maximumChordProgressionFileBytes = 2 * 1024 * 1024;

    const char* const recentNotStoredText = "The chord progression couldn't be added to the recent chord progressions.";

    bool isUsableFolder (const juce::File& folder)
    {
        return folder.getFullPathName().isNotEmpty() && folder.isDirectory();
    }
}

juce::Result ChordProgressionModel::writeChordProgressionFile (const juce::File& file, const juce::String& dataString)
{
    // UTF-8 without a byte-order mark; the data string holds no line break, so none is written.
    return WholeFileWriter::replaceWithText (file, dataString, "\r\n");
}

juce::String ChordProgressionModel::readChordProgressionFile (const juce::File& file)
{
    return OutsideXml::readTextFile (file, (size_t) maximumChordProgressionFileBytes).trim();
}

juce::String ChordProgressionModel::readChordProgressionFileOrSayWhyNot (const juce::File& file)
{
    // The reasons a file yields no text, each worth a word to the user who chose the file.
    juce::MemoryBlock bytes;
    const auto read = OutsideFile::readBytes (file, (size_t) maximumChordProgressionFileBytes, bytes);
    auto reason = LoadFailure::readReason (read, maximumChordProgressionFileBytes, "far more than any chord progression");
    if (reason.isEmpty() && bytes.isEmpty())
        reason = "The file is empty.";
    else if (reason.isEmpty() && ! OutsideFile::isValidUtf8 (bytes.getData(), bytes.getSize()))
        reason = "The file is not a chord progression: it is not text.";

    const auto text = reason.isEmpty() ? readChordProgressionFile (file) : juce::String();
    if (reason.isEmpty() && text.isEmpty())
        reason = "The file holds only white space.";
    if (reason.isNotEmpty())
        showError ("Error", LoadFailure::describe (LoadFailure::chordProgression, file.getFileName(), reason));
    return text;
}

bool ChordProgressionModel::loadChordProgressionFromFile (const juce::File& file, bool skipEditing)
{
    const auto text = readChordProgressionFileOrSayWhyNot (file);
    return text.isNotEmpty() && loadChordProgressionFromDataString (text, skipEditing, file.getFileName());
}

juce::File ChordProgressionModel::getRecentChordProgressionsDirectory()
{
    return LoadSave::lastChordProgressionsDirectoryShared;
}

juce::File ChordProgressionModel::getOwnChordProgressionsDirectory()
{
    return LoadSave::ownChordProgressionsDirectoryShared;
}

juce::File ChordProgressionModel::getFactoryChordProgressionsDirectory()
{
    return Tools::getBaseDirectory (BuildIdentity::projectName(), false).getChildFile ("data").getChildFile ("chord progressions");
}

juce::Array<juce::File> ChordProgressionModel::getFactoryChordProgressionFiles()
{
    auto files = OutsideFile::findChildFiles (getFactoryChordProgressionsDirectory(), juce::File::findFiles, false, "*.tvs").found;
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });
    return files;
}

//==================================================================================================
juce::StringArray ChordProgressionModel::getListOfLastChordProgressions()
{
    juce::StringArray names;
    const auto folder = getRecentChordProgressionsDirectory();
    if (! isUsableFolder (folder))
        return names;

    // Only the files directly in the folder: those are the ones that are loaded and pruned, so a
    // file in a subfolder can neither push out a stored progression nor be deleted.
    for (const auto& file : OutsideFile::findChildFiles (folder, juce::File::findFiles, false, "*.tvs").found)
        names.add (file.getFileName());

    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });

    const int surplus = names.size() - maximumRecentChordProgressions;
    if (surplus > 0)
    {
        for (int i = 0; i < surplus; ++i)
            folder.getChildFile (names[i]).deleteFile();
        names.removeRange (0, surplus);
    }
    return names;
}

void ChordProgressionModel::storeCurrentChordProgressionInLastChordProgressionsDirectory()
{
    const auto folder = getRecentChordProgressionsDirectory();
    if (! isUsableFolder (folder))
        return;

    const auto dataString = getChordProgressionDataString();
    const auto names = getListOfLastChordProgressions();
    if (! names.isEmpty() && readChordProgressionFile (folder.getChildFile (names[names.size() - 1])) == dataString)
        return;

    int chords = 0;
    {
        const juce::ScopedLock lock (progressionLock);
        chords = MidiTools::getNumberOfChords (currentSequence);
    }
    ScaleModel scale;
    copyGeneratorScale (scale);

    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H##%M");
    const auto rest = " " + scale.getScaleNameIncludingRoot()
                    + (chords == 1 ? juce::String (" (1 chord)") : " (" + juce::String (chords) + " chords)") + ".tvs";

    // A second progression in the same minute, scale and chord count must not replace the first:
    // it gets a counter after the minute ("##02", ...), which sorts after the first name and shows
    // like seconds where "##" is shown as ":". A name is taken only together with its whole
    // content, so another instance storing at the same moment gets the next name, and a store that
    // cannot be written leaves no (empty) entry behind.
    for (int counter = 1; counter < 100; ++counter)
    {
        const auto name = counter == 1 ? stamp + rest : stamp + "##" + juce::String (counter).paddedLeft ('0', 2) + rest;
        WholeFileWriter writer (folder.getChildFile (name));
        writer.writeText (dataString, false, false, "\r\n");

        juce::Result failure = juce::Result::ok();
        const auto outcome = writer.commitAsNew (failure);
        if (outcome == WholeFileWriter::NewFile::written)
            return;
        if (outcome == WholeFileWriter::NewFile::failed)
        {
            showError ("Error", juce::String (recentNotStoredText) + "\n\n" + failure.getErrorMessage());
            return;
        }
    }
}

//==================================================================================================
void ChordProgressionModel::loadChordProgressionFromDirectoryWithFileDialog (juce::String folderPath)
{
    juce::File start;
    if (folderPath.isNotEmpty() && juce::File::isAbsolutePath (folderPath) && juce::File (folderPath).exists())
        start = juce::File (folderPath);

    PlatformServices::FileRequest request;
    request.title = "Choose a chord progression...";
    request.startingPoint = start;
    request.patterns = "*.tvs";
    request.parent = pluginModel != nullptr ? pluginModel->editor : nullptr;

    const auto chosen = PlatformServices::get().chooseFiles (request);
    if (chosen.isEmpty())
        return;

    if (loadChordProgressionFromFile (chosen.getLast(), false))
        generator.lastAlgorithmName.clear();
}
