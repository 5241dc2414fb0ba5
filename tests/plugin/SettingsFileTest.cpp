/*
 * Checks how plug-in settings travel between a PluginModel and an XML file: escaping, attribute
 * order, defaults, limits, rejected roots, failed writes and the spread of a save to other
 * instances. Constructing a PluginModel reads the file, so most loading tests write it first and
 * build the model afterwards. Reloads caused by a save arrive through the message queue, so the
 * tests with several instances have to pump messages before they look at the result.
 */
#include "PluginInstanceTestSupport.h"
#include "foundation/JuceTools.h"
#include "plugin/PluginModel.h"
#include "plugin/SettingsHelper.h"

#include <cerrno>
#include <cstring>

using instancetest::FreshDataFolder;

namespace
{
    class SettingsFile : public FreshDataFolder
    {
    protected:
        // The assertion returns from this helper only: after a failed write the test is marked as
        // failed but its body carries on.
        void writeSettings (const juce::String& xmlText)
        {
            ASSERT_TRUE (settingsFile().replaceWithText (xmlText));
        }

        // Keeps a key that was never set apart from one stored with an empty value.
        juce::String text (PluginModel& model, const char* key)
        {
            return model.stringVariables.contains (key) ? model.stringVariables[key] : "<absent>";
        }
    };
}

TEST (SettingsEscaping, ReplacementsAndTheirReverse)
{
    struct Case
    {
        const char* plain;
        const char* escaped;
    };

    // Each pair is checked in both directions. In the first, the slash directly before the angle
    // bracket gives two replacement words in a row, hence the four underscores between them. The
    // colon in the second stays as it is.
    const Case cases[] = {
        { "/Users/a&b/<x>", "__SLASH__Users__SLASH__a__AND__b__SLASH____LT__x__GT__" },
        { "C:\\Music\\out", "C:__BACKSLASH__Music__BACKSLASH__out" },
        { "1", "1" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Tools::makeStringXmlSave (c.plain), juce::String (c.escaped));
        EXPECT_EQ (Tools::getStringFromSaveXml (c.escaped), juce::String (c.plain));
    }

    // A replacement word in the text itself does not survive the round trip.
    EXPECT_EQ (Tools::getStringFromSaveXml (Tools::makeStringXmlSave ("a__SLASH__b")), "a/b");
}

// The values are checked twice: as raw attributes in the file, which shows the stored form, and
// through a second model, which shows that reading undoes the escaping.
TEST_F (SettingsFile, RoundTripsEveryFieldInOrder)
{
    {
        // The inner scope destroys this model before the file is examined, so the reloaded one
        // below cannot get its values from a living instance.
        PluginModel model;
        model.inputTransformer.setValuesFromString ("9,20,0,0,0,0,0_1");
        model.stringVariables.set ("lastMidiImportFolder", "/Users/a&b/<x>");
        model.stringVariables.set ("lastMidiExportFolder", "C:\\Music\\out");
        model.stringVariables.set ("lockGeneratorScale", "1");
        model.stringVariables.set ("lastMidiPatternImportFolder", "/tmp/p>q");
        model.doubleVariables.set ("uiScaleFactor", 1.5);
        ASSERT_TRUE (model.loadSave->saveSettings());
    }

    const auto fileText = settingsFile().loadFileAsString();
    EXPECT_TRUE (fileText.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto xml = juce::parseXML (fileText);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "settings");

    // Joining the names into one string checks order and completeness together: a moved, missing
    // or additional attribute changes the text.
    juce::StringArray names;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));
    EXPECT_EQ (names.joinIntoString (","),
               "inputTransform,lastMidiImportFolder,lastMidiExportFolder,lockGeneratorScale,"
               "lastMidiPatternImportFolder,uiScaleFactor");
    EXPECT_EQ (xml->getStringAttribute ("inputTransform"), "9,20,0,0,0,0,0_1");
    // The XML parser has already resolved its own entities here, so the words that remain are the
    // ones the plug-in's escaping put there.
    EXPECT_EQ (xml->getStringAttribute ("lastMidiImportFolder"), "__SLASH__Users__SLASH__a__AND__b__SLASH____LT__x__GT__");
    EXPECT_EQ (xml->getStringAttribute ("uiScaleFactor"), "1.5");

    PluginModel reloaded;
    EXPECT_EQ (reloaded.inputTransformer.dataString, "9,20,0,0,0,0,0_1");
    EXPECT_EQ (text (reloaded, "lastMidiImportFolder"), "/Users/a&b/<x>");
    EXPECT_EQ (text (reloaded, "lastMidiExportFolder"), "C:\\Music\\out");
    EXPECT_EQ (text (reloaded, "lockGeneratorScale"), "1");
    EXPECT_EQ (text (reloaded, "lastMidiPatternImportFolder"), "/tmp/p>q");
    // The fallback 0.0 differs from the saved 1.5, so a value that was not loaded cannot pass.
    EXPECT_DOUBLE_EQ (reloaded.getDoubleVariable ("uiScaleFactor", 0.0), 1.5);
}

TEST_F (SettingsFile, DefaultsAreWrittenWhenNothingIsSet)
{
    PluginModel model;
    ASSERT_TRUE (model.loadSave->saveSettings());

    const auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    // The fallback "<absent>" proves that the attribute is really in the file. The two empty
    // results below therefore mean attributes written with no text, not attributes left out.
    EXPECT_EQ (xml->getStringAttribute ("uiScaleFactor", "<absent>"), "1");
    EXPECT_EQ (xml->getStringAttribute ("lockGeneratorScale", "<absent>"), "");
    EXPECT_EQ (xml->getStringAttribute ("inputTransform", "<absent>"), "");
}

TEST_F (SettingsFile, ScaleFactorIsClampedOnRead)
{
    struct Case
    {
        const char* stored;
        double expected;
    };

    // The accepted range is 0.5 to 2.0: 3 comes down to 2.0, 0.1 goes up to 0.5, text that is no
    // number ends at the lower limit, and 1.25 passes unchanged.
    for (const auto& c : { Case { "3", 2.0 }, Case { "0.1", 0.5 }, Case { "abc", 0.5 }, Case { "1.25", 1.25 } })
    {
        // No model of this pass exists yet, so the test creates the folder itself; on later passes
        // it is already there and the call changes nothing.
        LoadSave::settingsDirectory.createDirectory();
        writeSettings (juce::String ("<settings uiScaleFactor=\"") + c.stored + "\"/>");
        PluginModel model;
        // The fallback -1.0 lies outside the range, so it cannot be mistaken for a clamped value.
        EXPECT_DOUBLE_EQ (model.getDoubleVariable ("uiScaleFactor", -1.0), c.expected) << c.stored;
    }
}

TEST_F (SettingsFile, RootNameIsComparedIgnoringCase)
{
    LoadSave::settingsDirectory.createDirectory();
    writeSettings ("<Settings lockGeneratorScale=\"1\" inputTransform=\"9,20,0,0,0,0,0_1\"/>");

    PluginModel model;
    EXPECT_EQ (text (model, "lockGeneratorScale"), "1");
    EXPECT_EQ (model.inputTransformer.dataString, "9,20,0,0,0,0,0_1");
}

TEST_F (SettingsFile, ForeignRootSetsTheErrorAndReadsNothing)
{
    LoadSave::settingsDirectory.createDirectory();
    // The attribute is one that loads under a matching root, so its absence below is due to the
    // root name alone.
    writeSettings ("<preferences lockGeneratorScale=\"1\"/>");

    PluginModel model;
    EXPECT_EQ (model.loadSave->getLastError(), "File format not compatible.");
    EXPECT_EQ (text (model, "lockGeneratorScale"), "<absent>");
}

TEST_F (SettingsFile, MissingInputTransformLeavesTheTransformerReset)
{
    PluginModel model;
    // Filled beforehand so that the empty string below proves a reset; a transformer that was
    // never set could be empty anyway.
    model.inputTransformer.setValuesFromString ("9,20,0,0,0,0,0_1");
    writeSettings ("<settings lockGeneratorScale=\"1\"/>");

    // The model was built before the file was written, so it has to be told to load.
    model.loadSave->loadSettings();
    EXPECT_TRUE (model.inputTransformer.dataString.isEmpty());
    EXPECT_EQ (model.inputTransformer.fxValues[0].load(), 0);
    EXPECT_EQ (text (model, "lockGeneratorScale"), "1");
}

TEST_F (SettingsFile, FailedWriteIsReportedAndKeepsTheChangeInMemory)
{
    PluginModel model;
    PluginModel other;
    // A folder that is not empty where the file belongs cannot be replaced by the new settings.
    settingsFile().deleteFile();
    // Creating the child also creates its parent folders, which turns the settings path itself
    // into a folder. The file had to be deleted first to free that name.
    ASSERT_TRUE (settingsFile().getChildFile ("keeps the folder").create());
    // Handles what is already queued, so that it cannot disturb the values set next.
    testsupport::pumpMessages();

    model.inputTransformer.setValuesFromString ("9,20,0,0,0,0,0_1");
    model.stringVariables.set ("lockGeneratorScale", "1");
    // Differs from the other model's string, so a reload, or a value crossing between the
    // instances, would show up below.
    other.inputTransformer.setValuesFromString ("2,9,0,0,0,0,0_0");

    EXPECT_FALSE (model.loadSave->saveSettings());
    EXPECT_TRUE (model.loadSave->getLastError().contains (settingsFile().getFullPathName()));
    // and why: the system's own words for a folder in the file's place
    EXPECT_TRUE (model.loadSave->getLastError().contains (std::strerror (EISDIR))) << model.loadSave->getLastError();

    // No instance reloads (a reload would reset the input transformers before reading).
    testsupport::pumpMessages();
    // Looked at only after pumping, because a reload still waiting in the queue would leave these
    // values untouched and go unnoticed.
    EXPECT_EQ (model.inputTransformer.dataString, "9,20,0,0,0,0,0_1");
    EXPECT_EQ (other.inputTransformer.dataString, "2,9,0,0,0,0,0_0");
    EXPECT_EQ (text (model, "lockGeneratorScale"), "1");
}

TEST_F (SettingsFile, ASaveReachesEveryInstance)
{
    PluginModel first;
    PluginModel second;
    // Both models must be registered as listeners, and no instance left over from another test may
    // be counted.
    ASSERT_EQ (SettingsHelper::listenerCounter, 2);
    ASSERT_EQ (text (second, "lockGeneratorScale"), "<absent>");

    first.stringVariables.set ("lockGeneratorScale", "1");
    first.inputTransformer.setValuesFromString ("9,20,0,0,0,0,0_1");
    // A different starting value, so that the match further down can only come from the reload.
    second.inputTransformer.setValuesFromString ("2,9,0,0,0,0,0_0");
    ASSERT_TRUE (first.loadSave->saveSettings());
    // changed after the save: the saving instance's own reload brings the saved value back
    first.stringVariables.set ("lockGeneratorScale", "0");

    // The key was absent in this instance, so its appearance marks the reload.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return second.stringVariables.contains ("lockGeneratorScale"); }));
    EXPECT_EQ (text (second, "lockGeneratorScale"), "1");
    EXPECT_EQ (second.inputTransformer.dataString, "9,20,0,0,0,0,0_1");
    // Here the key exists already, with "0", so the wait is for the value. It is a separate wait
    // because the order in which the instances reload is not assumed.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return first.stringVariables["lockGeneratorScale"] == "1"; }));
}
