/*
 * Tests how a theme image in the data folder becomes the plugin's look, and when its name is
 * written to the settings file. The fixture plants small PNGs and settings on disk; a test then
 * builds a PluginLookAndFeel, which picks its theme on construction, or drives a ThemeManager
 * directly. The files must therefore be in place first. Results are read from the manager's name
 * and image and from the settings file.
 */
#include "ImageFixtures.h"
#include "PluginInstanceTestSupport.h"
#include "plugin/PluginModel.h"
#include "plugin/ThemeManager.h"
#include "plugin/SettingsHelper.h"
#include "ui/PluginLookAndFeel.h"

using instancetest::FreshDataFolder;

namespace
{
    class Themes : public FreshDataFolder
    {
    protected:
        juce::File themesFolder() const { return LoadSave::baseDirectory.getChildFile ("themes"); }

        // The stream writes at the end of an existing file, so a path must be new: a second PNG
        // would follow the first. A failed assertion leaves this helper, not the calling test.
        void addTheme (const juce::String& relativePath, juce::Colour colour)
        {
            juce::Image image (juce::Image::RGB, 4, 3, false);
            image.clear (image.getBounds(), colour);

            const auto file = themesFolder().getChildFile (relativePath);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk());
            juce::PNGImageFormat png;
            ASSERT_TRUE (png.writeImageToStream (image, stream));
        }

        // Writes the file by hand, so a theme without an image can be remembered too. The name
        // goes in unescaped and must hold no quote, ampersand or angle bracket.
        void rememberTheme (const juce::String& name)
        {
            ASSERT_TRUE (LoadSave::settingsDirectory.createDirectory());
            ASSERT_TRUE (ThemeManager::getThemeSettingsFile().replaceWithText (
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<theme themeName=\"" + name + "\"/>"));
        }

        juce::String rememberedTheme()
        {
            const auto xml = juce::parseXML (ThemeManager::getThemeSettingsFile());
            return xml == nullptr ? "<none>" : xml->getStringAttribute ("themeName");
        }
    };
}

TEST_F (Themes, FreshInstallationWithoutStandardImageKeepsNoTheme)
{
    PluginLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.themeManager.themeName, "noTheme");
    EXPECT_FALSE (lookAndFeel.themeManager.themeImage.isValid());
    EXPECT_FALSE (ThemeManager::getThemeSettingsFile().exists());
}

TEST_F (Themes, FreshInstallationAppliesAndRemembersStandard)
{
    addTheme ("Standard.png", juce::Colours::red);
    ASSERT_TRUE (LoadSave::settingsDirectory.createDirectory());

    PluginLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.themeManager.themeName, "Standard");
    EXPECT_EQ (lookAndFeel.themeManager.themeImage.getWidth(), 4);
    EXPECT_EQ (rememberedTheme(), "Standard");
    EXPECT_TRUE (ThemeManager::getThemeSettingsFile().loadFileAsString().contains ("\r\n"));
}

TEST_F (Themes, RememberedThemeWithoutImageDoesNotFallBackToStandard)
{
    addTheme ("Standard.png", juce::Colours::red);
    rememberTheme ("Deleted");

    PluginLookAndFeel lookAndFeel;
    // True says that the settings named a theme, not that it could be applied: the current name is
    // "noTheme" while the file keeps "Deleted".
    EXPECT_TRUE (lookAndFeel.themeManager.setThemeFromSettings());
    EXPECT_EQ (lookAndFeel.themeManager.themeName, "noTheme");
    EXPECT_EQ (rememberedTheme(), "Deleted");
}

TEST_F (Themes, UnreadableOrForeignSettingsFallBackToStandard)
{
    addTheme ("Standard.png", juce::Colours::red);
    addTheme ("Dark.png", juce::Colours::black);

    // No XML, a foreign root with a usable name, and the right root with an empty name. Dark.png
    // exists, so accepting the second would show as "Dark".
    for (auto* content : { "not xml at all", "<colours themeName=\"Dark\"/>", "<theme themeName=\"\"/>" })
    {
        ASSERT_TRUE (LoadSave::settingsDirectory.createDirectory());
        ASSERT_TRUE (ThemeManager::getThemeSettingsFile().replaceWithText (content));

        // The bare manager reads the content before the look is built, because falling back to
        // Standard can write that name over it. The loop rewrites the file for the same reason.
        ThemeManager manager;
        EXPECT_FALSE (manager.setThemeFromSettings()) << content;

        PluginLookAndFeel lookAndFeel;
        EXPECT_EQ (lookAndFeel.themeManager.themeName, "Standard") << content;
    }

    // the root's name is compared ignoring case
    ASSERT_TRUE (ThemeManager::getThemeSettingsFile().replaceWithText ("<THEME themeName=\"Dark\"/>"));
    PluginLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.themeManager.themeName, "Dark");
}

TEST_F (Themes, ThemesInSubfoldersAreListedButCannotBeApplied)
{
    addTheme ("Dark.png", juce::Colours::black);
    addTheme ("more/Nested.png", juce::Colours::blue);

    ThemeManager manager;
    EXPECT_TRUE (manager.themeNames.contains ("Dark"));
    EXPECT_TRUE (manager.themeNames.contains ("Nested"));
    EXPECT_EQ (manager.themeNames.size(), 2);

    // Being listed is not enough: the bare name does not lead to the file in the subfolder, so
    // nothing is stored even though true asks for it.
    manager.setTheme ("Nested", true);
    EXPECT_EQ (manager.themeName, "noTheme");
    EXPECT_FALSE (ThemeManager::getThemeSettingsFile().exists());

    // With the folder there, a missing file comes from the false passed to setTheme.
    ASSERT_TRUE (LoadSave::settingsDirectory.createDirectory());
    manager.setTheme ("Dark", false);
    EXPECT_EQ (manager.themeName, "Dark");
    EXPECT_FALSE (ThemeManager::getThemeSettingsFile().exists());
}

TEST_F (Themes, ChoosingAThemeInOneInstanceReachesEveryOpenInstance)
{
    addTheme ("Standard.png", juce::Colours::red);
    addTheme ("Dark.png", juce::Colours::black);

    PluginModel first;
    PluginModel second;
    PluginLookAndFeel firstLook;
    PluginLookAndFeel secondLook;
    // as the editor registers its look
    first.lookAndFeel = &firstLook;
    first.editorThemeManager = &firstLook.themeManager;
    second.lookAndFeel = &secondLook;
    second.editorThemeManager = &secondLook.themeManager;
    ASSERT_EQ (secondLook.themeManager.themeName, "Standard");

    firstLook.themeManager.setTheme ("Dark", true);
    SettingsHelper::updateSettingsInAllInstances();

    EXPECT_TRUE (testsupport::pumpUntil ([&] { return secondLook.themeManager.themeName == "Dark"; }));
    // The looks were declared after the models and are destroyed first, so the models must let go
    // of them here.
    first.lookAndFeel = nullptr;
    first.editorThemeManager = nullptr;
    second.lookAndFeel = nullptr;
    second.editorThemeManager = nullptr;
}

TEST_F (Themes, DamagedOrEmptyImagesKeepTheBuiltInLook)
{
    // The image cache knows files by path and modification second: forget the good "Standard.png"
    // that earlier tests wrote at the same path.
    juce::ImageCache::releaseUnusedImages();

    // an empty file, a signature followed by text, and the PNG damages that crashed JUCE's loader
    const std::string signatureAndText ("\x89PNG\r\n\x1a\n but then nothing of an image");
    std::vector<imagefixtures::DamagedImage> contents { { "empty", {} },
                                                        { "signature and text", { signatureAndText.begin(), signatureAndText.end() } } };
    for (auto& damaged : imagefixtures::damagedPngs (imagefixtures::pngOf (imagefixtures::makeTestImage())))
        contents.push_back (damaged);

    for (const auto& content : contents)
    {
        SCOPED_TRACE (content.name);
        ASSERT_TRUE (themesFolder().createDirectory());
        ASSERT_TRUE (imagefixtures::writeFile (themesFolder().getChildFile ("Standard.png"), content.bytes));
        // Made beforehand, so that a missing settings file means no theme was remembered, not that
        // its folder was lacking.
        ASSERT_TRUE (LoadSave::settingsDirectory.createDirectory());

        PluginLookAndFeel lookAndFeel;
        EXPECT_EQ (lookAndFeel.themeManager.themeName, "noTheme");
        EXPECT_FALSE (lookAndFeel.themeManager.themeImage.isValid());
        EXPECT_FALSE (ThemeManager::getThemeSettingsFile().exists());

        // a damaged theme never replaces one that works
        addTheme ("Dark.png", juce::Colours::black);
        lookAndFeel.themeManager.setTheme ("Dark", false);
        // Dark was applied without being remembered, so a settings file would appear here if the
        // failed switch stored its name.
        lookAndFeel.themeManager.setTheme ("Standard", true);
        EXPECT_EQ (lookAndFeel.themeManager.themeName, "Dark");
        EXPECT_TRUE (lookAndFeel.themeManager.themeImage.isValid());
        EXPECT_FALSE (ThemeManager::getThemeSettingsFile().exists());

        // The next pass writes other bytes to the same path, perhaps within the same second, so
        // the file and its cached image must both go. addTheme also needs Dark.png gone before
        // writing it again.
        themesFolder().deleteRecursively();
        juce::ImageCache::releaseUnusedImages();
    }
}
