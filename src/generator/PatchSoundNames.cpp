#include "generator/PatchSoundNames.h"
#include "foundation/BuildIdentity.h"
#include "foundation/JuceTools.h"
#include "foundation/OutsideFile.h"
#include "foundation/OutsideXml.h"
#include "persistence/LoadSave.h"

#include "generator/GeneratorMessages.h"

#include <cstring>
#include <mutex>
#include <set>

PatchSoundNames::PatchSoundNames()
{
    soundNames.add (automaticSoundName);
}

juce::Array<juce::File> PatchSoundNames::namesFileCandidates()
{
    LoadSave::initialiseDirectories();
    return { Tools::getBaseDirectory (BuildIdentity::projectName(), true).getChildFile ("data").getChildFile ("sounds").getChildFile ("names.txt"),
             LoadSave::dataDirectory.getChildFile ("sounds").getChildFile ("names.txt") };
}

namespace
{
    // Each refusal once per process: every instance reads the same file.
    void logRefusalOnce (const juce::String& text)
    {
        static std::mutex lock;
        static std::set<juce::String> reported;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (! reported.insert (text).second)
                return;
        }
        juce::Logger::writeToLog (text);
    }

    // The file's lines as they are split at line feeds, an empty last piece dropped; each is
    // checked on its own, so one bad line costs only itself.
    std::vector<std::pair<const char*, size_t>> splitLines (const juce::MemoryBlock& content)
    {
        auto* bytes = static_cast<const char*> (content.getData());
        auto size = content.getSize();
        if (size >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
        {
            bytes += 3;
            size -= 3;
        }

        std::vector<std::pair<const char*, size_t>> lines;
        size_t start = 0;
        for (size_t i = 0; i <= size; ++i)
            if (i == size || bytes[i] == '\n')
            {
                if (i < size || i > start)
                    lines.emplace_back (bytes + start, i - start);
                start = i + 1;
            }
        return lines;
    }
}

void PatchSoundNames::readSoundChoices (const juce::Array<juce::File>& candidates, const InstalledTest& isInstalled)
{
    juce::File namesFile;
    for (const auto& candidate : candidates)
        // Only a regular file is read: a named pipe would block the constructing thread until a
        // writer came, and a folder or a device is no list of names.
        if (OutsideFile::isRegularFile (candidate))
        {
            namesFile = candidate;
            break;
        }

    juce::MemoryBlock content;
    const auto read = namesFile != juce::File() ? OutsideFile::readBytes (namesFile, maximumNamesFileBytes, content)
                                                : OutsideFile::Read::missing;
    readSoundChoicesFrom (namesFile, read, content, isInstalled);
}

void PatchSoundNames::readSoundChoicesFrom (const juce::File& namesFile, OutsideFile::Read read, const juce::MemoryBlock& content,
                                            const InstalledTest& isInstalled)
{
    lines.clear();
    refusedLines.clear();
    fileNotice.clear();

    // Too large or unreadable reads as empty: the menu then offers "Automatic" alone, and says why
    // when the file was too large.
    if (read == OutsideFile::Read::tooLarge)
    {
        fileNotice = juce::String (NamesFileRefusals::tooLarge).replace ("<file>", namesFile.getFullPathName())
                                                               .replace ("<kilobytes>", juce::String ((int) (maximumNamesFileBytes / 1024)));
        logRefusalOnce (fileNotice);
    }

    if (read == OutsideFile::Read::read)
    {
        const auto fileLines = splitLines (content);

        for (size_t index = 0; index < fileLines.size(); ++index)
        {
            const auto refuse = [&] (const char* reason)
            {
                const auto text = juce::String (NamesFileRefusals::refusedLine)
                                      .replace ("<file>", namesFile.getFullPathName())
                                      .replace ("<line>", juce::String ((int) index + 1))
                                      .replace ("<reason>", reason);
                refusedLines.add (text);
                logRefusalOnce (text);
            };

            const auto [bytes, numBytes] = fileLines[index];
            // A carriage return before the line feed is trimmed below with the other white space.
            if (! OutsideFile::isValidName (bytes, numBytes))
            {
                refuse (NamesFileRefusals::notText);
                continue;
            }

            const auto line = juce::String::fromUTF8 (bytes, (int) numBytes);
            if (line.trim().isEmpty() || ! line.contains ("="))
                continue;

            const auto entry = KeyValueStringPair::fromString (line, "=");
            if (entry.key.contains ("//"))
                continue;

            // The menu's own entries: a second one could not be told from them.
            if (entry.key.isEmpty() || entry.key == automaticSoundName || entry.key == separator)
            {
                refuse (NamesFileRefusals::reservedName);
                continue;
            }

            lines.push_back ({ entry.key, entry.value });
        }
    }

    chooseInstalled (isInstalled);
}

void PatchSoundNames::chooseInstalled (const InstalledTest& isInstalled)
{
    soundFontForSoundName.clear();
    soundNames.clear();

    for (const auto& line : lines)
    {
        if (! isInstalled (line.soundFontName))
            continue;

        // A later line overrides an earlier one's SoundFont (a user's file over a factory line),
        // and the menu keeps one entry for the name, where the name came first.
        if (! soundFontForSoundName.contains (line.displayName))
            soundNames.add (line.displayName);
        soundFontForSoundName.set (line.displayName, line.soundFontName);
    }

    soundNames.insert (0, automaticSoundName);
    if (soundNames.size() > 1)
        soundNames.insert (1, separator);
}

std::vector<PatchSoundNames::AutomaticSoundRule> PatchSoundNames::parseAutomaticSoundRules (const juce::String& variableText)
{
    std::vector<AutomaticSoundRule> rules;
    if (variableText.isEmpty())
        return rules;

    juce::StringArray pieces;
    pieces.addTokens (variableText, ";", "");

    for (auto piece : pieces)
    {
        piece = piece.removeCharacters ("\n");
        if (! piece.contains ("="))
            continue;

        AutomaticSoundRule rule;
        rule.key = piece.upToFirstOccurrenceOf ("=", false, false).trim();
        rule.sound = piece.fromFirstOccurrenceOf ("=", false, false).trim();

        for (const auto& word : juce::StringArray::fromTokens (rule.key, "+", ""))
            if (word.trim().isNotEmpty())
                rule.words.add (word.trim());
        for (const auto& word : rule.words)
            rule.upperCaseWords.add (word.toUpperCase());

        for (auto& earlier : rules)
            if (earlier.key == rule.key)
                earlier.sound = rule.sound;

        rules.push_back (rule);
    }

    return rules;
}

std::optional<juce::String> PatchSoundNames::automaticSoundFor (const juce::String& patchName,
                                                                const std::vector<AutomaticSoundRule>& rules)
{
    // Ignoring case compares the characters' upper cases one by one, so the name and the words are
    // turned to upper case once and searched plainly: every patch of the library meets every rule.
    // A byte search of UTF-8 text finds a word only where its characters are.
    const auto upperCaseName = patchName.toUpperCase();
    const char* const name = upperCaseName.toRawUTF8();

    for (const auto& rule : rules)
    {
        const bool folded = rule.upperCaseWords.size() == rule.words.size();
        bool matches = true;
        for (int i = 0; i < rule.words.size() && matches; ++i)
            matches = std::strstr (name, (folded ? rule.upperCaseWords[i] : rule.words[i].toUpperCase()).toRawUTF8()) != nullptr;

        if (matches)
            return rule.sound;
    }

    return std::nullopt;
}
