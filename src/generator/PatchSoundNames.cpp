#include "generator/PatchSoundNames.h"
#include "foundation/JuceTools.h"
#include "foundation/OutsideFile.h"
#include "foundation/OutsideXml.h"
#include "persistence/LoadSave.h"

#include <cstring>

PatchSoundNames::PatchSoundNames()
{
    soundNames.add (automaticSoundName);
}

juce::Array<juce::File> PatchSoundNames::namesFileCandidates()
{
    LoadSave::initialiseDirectories();
    return { Tools::getBaseDirectory (HALVORSINE_PROJECT_NAME, true).getChildFile ("data").getChildFile ("sounds").getChildFile ("names.txt"),
             LoadSave::dataDirectory.getChildFile ("sounds").getChildFile ("names.txt") };
}

void PatchSoundNames::readSoundChoices (const juce::Array<juce::File>& candidates,
                                        const std::function<juce::StringArray()>& availableSoundFontNames)
{
    soundFontForSoundName.clear();
    soundNames.clear();

    juce::File namesFile;
    for (const auto& candidate : candidates)
        // Only a regular file is read: a named pipe would block the constructing thread until a
        // writer came, and a folder or a device is no list of names.
        if (OutsideFile::isRegularFile (candidate))
        {
            namesFile = candidate;
            break;
        }

    if (namesFile != juce::File())
    {
        const auto available = availableSoundFontNames();

        // Too large, unreadable or not UTF-8 reads as empty: the menu then offers "Automatic" alone.
        const auto text = OutsideXml::readTextFile (namesFile, maximumNamesFileBytes);
        for (const auto& line : StringTools::getStringArrayFromString (text, "\n", false))
        {
            if (line.trim().isEmpty() || ! line.contains ("="))
                continue;

            const auto entry = KeyValueStringPair::fromString (line, "=");
            if (entry.key.contains ("//") || ! available.contains (entry.value))
                continue;

            soundFontForSoundName.set (entry.key, entry.value);
            soundNames.add (entry.key);
        }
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
