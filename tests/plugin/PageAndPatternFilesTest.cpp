/*
 * Copies, saves and loads pages and patterns through a whole PluginModel, with a recorder in the
 * place of the file dialogs and message boxes. A test queues the answer first and then calls the
 * model, which takes the answer during the call; afterwards it looks at the recorded request, the
 * file on disk and the state of the page or pattern. The last used presets folder is static in
 * LoadSave, so it carries over from one save to the next and even between tests.
 */
#include "PluginInstanceTestSupport.h"
#include "RecordingPlatformServices.h"
#include "foundation/SaveChooser.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"

using instancetest::FreshDataFolder;

namespace
{
    class PageAndPatternFiles : public FreshDataFolder
    {
    protected:
        void SetUp() override
        {
            // The base wipes the data folder, so it has to run before the model is built: in the
            // other order it would delete the factory data the constructor has just installed.
            FreshDataFolder::SetUp();
            model = std::make_unique<PluginModel>();
            model->changeReportingArmed = true;
        }

        void TearDown() override
        {
            model.reset();
            FreshDataFolder::TearDown();
        }

        PageModel* page (int index) { return model->pages[index]; }

        // Declared before the model and built with the fixture, so it is in place when the model's
        // constructor runs and outlives the model.
        testsupport::RecordingPlatformServices platform;
        std::unique_ptr<PluginModel> model;
    };
}

TEST_F (PageAndPatternFiles, CopyAndPasteStayInsideTheModel)
{
    testsupport::ActionRecorder messages (*model);
    // Read once and compared twice: a paste with nothing to paste must leave the number alone, and
    // the later real paste must move it.
    const int changesBefore = model->internalChangeNumber;

    model->pasteToPage (page (1), false);
    EXPECT_EQ (model->internalChangeNumber, changesBefore) << "nothing copied yet: no change";

    page (0)->setPresetName ("Brass/Fanfare");
    // With true as the last argument the XML goes into internalPageCopyBuffer alone:
    // pageCopyBuffer stays empty and no paste is announced. The call with false further down is
    // the one that sends the message.
    model->copyPage (page (0), -1, true);
    EXPECT_TRUE (model->internalPageCopyBuffer.startsWith ("<?xml"));
    EXPECT_TRUE (model->pageCopyBuffer.isEmpty());
    EXPECT_FALSE (messages.collect().contains ("pastePageIsPossibleNow"));

    model->copyPage (page (0), -1, false);
    EXPECT_TRUE (messages.collect().contains ("pastePageIsPossibleNow"));
    model->pasteToPage (page (1), false);
    // A paste brings the source's name along, unlike loading a page file, which leaves the
    // target's name alone.
    EXPECT_EQ (page (1)->presetName, "Brass/Fanfare");
    EXPECT_NE (model->internalChangeNumber, changesBefore);
    EXPECT_EQ (platform.clipboardWrites, 0) << "copies are not put on the system clipboard";

    auto* source = model->getPatternModelForId (page (0)->patternIds[0]);
    auto* target = model->getPatternModelForId (page (1)->patternIds[3]);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);
    source->setFromPatternString ("0|2|-|4");
    source->setActive (1, true);  // files and copies hold the steps of active or touched patterns
    model->copyPattern (source);
    EXPECT_TRUE (messages.collect().contains ("pastePatternIsPossibleNow"));
    model->pasteToPattern (target);
    EXPECT_EQ (target->getPatternStringForArea (0, target->length), "0|2|-|4");
}

TEST_F (PageAndPatternFiles, SavingAPageAddsTheExtensionAndRemembersTheFolder)
{
    const auto presets = LoadSave::presetsDirectory;
    ASSERT_TRUE (presets.getChildFile ("Drums").createDirectory());

    // The preset name is the path below the presets folder without its extension, so Drums/Groove
    // becomes Drums/Groove.pge on disk and stays Drums/Groove as a name. Top.PGE shows that the
    // extension is recognised in capitals and kept as typed.
    const struct { juce::String chosen; juce::String written; juce::String presetName; juce::File nextStart; } cases[] = {
        { presets.getChildFile ("Drums/Groove").getFullPathName(), "Drums/Groove.pge", "Drums/Groove", presets.getChildFile ("Drums") },
        { presets.getChildFile ("Top.PGE").getFullPathName(), "Top.PGE", "Top", presets },
        { presets.getChildFile ("Drums/Fill.pge").getFullPathName(), "Drums/Fill.pge", "Drums/Fill", presets.getChildFile ("Drums") },
    };

    for (const auto& c : cases)
    {
        platform.fileAnswers.push_back ({ juce::File (c.chosen) });
        model->savePage (page (2), -1);

        const auto& request = platform.fileRequests.back();
        EXPECT_TRUE (request.save);
        EXPECT_EQ (request.title, "Save as...");
        EXPECT_EQ (request.patterns, "*.pge");

        const auto file = presets.getChildFile (c.written);
        ASSERT_TRUE (file.existsAsFile()) << c.written;
        const auto text = file.loadFileAsString();
        EXPECT_TRUE (text.startsWith ("<?xml")) << c.written;
        EXPECT_TRUE (text.contains ("\r\n"));
        EXPECT_FALSE (file.getFullPathName().endsWithIgnoreCase (".pge.pge"));
        EXPECT_EQ (page (2)->presetName, c.presetName);
        EXPECT_EQ (LoadSave::lastPresetsDirectory, c.nextStart) << c.written;
    }

    // the next save starts where the last one went
    platform.fileAnswers.push_back ({});
    // An empty answer is a cancelled dialog; its request is recorded all the same. The last case
    // saved into Drums, where no preset.pge exists yet, so the proposed name has no number.
    model->savePage (page (2), -1);
    EXPECT_EQ (platform.fileRequests.back().startingPoint, presets.getChildFile ("Drums/preset.pge"));

    // cancelled: nothing written, the name stays
    EXPECT_EQ (page (2)->presetName, "Drums/Fill");

    // outside the presets folder: the next save starts in the presets folder again
    const auto elsewhere = testsupport::testHome().getChildFile ("Elsewhere.pge");
    platform.fileAnswers.push_back ({ elsewhere });
    model->savePage (page (2), -1);
    EXPECT_TRUE (elsewhere.existsAsFile());
    EXPECT_EQ (LoadSave::lastPresetsDirectory, presets);
}

TEST_F (PageAndPatternFiles, LoadingFilesReportsRejectedOnesAndIgnoresGarbage)
{
    const auto presets = LoadSave::presetsDirectory;
    platform.fileAnswers.push_back ({ presets.getChildFile ("saved.pge") });
    page (0)->setPresetName ("Original");
    model->savePage (page (0), -1);

    // loading a page file keeps the target page's own name
    page (4)->setPresetName ("Mine");
    platform.fileAnswers.push_back ({ presets.getChildFile ("saved.pge") });
    model->loadPage (page (4), 0);
    EXPECT_EQ (platform.fileRequests.back().patterns, "*.pge; *.qor");
    EXPECT_EQ (page (4)->presetName, "Mine");
    // Boxes are not cleared in this test. The zeros here and after the two unreadable files make
    // the single box at the end belong to newer.ptn.
    EXPECT_EQ (platform.countBoxes ("message"), 0);

    // not XML: ignored; XML of a newer version: "Attention" with the reason
    const auto garbage = presets.getChildFile ("garbage.pge");
    ASSERT_TRUE (garbage.replaceWithText ("no xml"));
    const auto newer = presets.getChildFile ("newer.ptn");
    ASSERT_TRUE (newer.replaceWithText ("<pattern versionCode=\"99.0\"/>"));
    const auto emptyQor = presets.getChildFile ("empty.qor");
    ASSERT_TRUE (emptyQor.replaceWithText (""));

    platform.fileAnswers.push_back ({ garbage });
    model->loadPage (page (4), 0);
    platform.fileAnswers.push_back ({ emptyQor });
    model->loadPage (page (4), 0);
    EXPECT_EQ (platform.countBoxes ("message"), 0);

    auto* pattern = model->getPatternModelForId (page (4)->patternIds[0]);
    platform.fileAnswers.push_back ({ newer });
    model->loadPattern (pattern);
    EXPECT_EQ (platform.fileRequests.back().patterns, "*.ptn");
    ASSERT_EQ (platform.countBoxes ("message"), 1);
    EXPECT_EQ (platform.boxes.back().title, "Attention");
    EXPECT_TRUE (platform.boxes.back().message.startsWith ("Couldn't load file. Reason:\nThe file was saved with a newer version."));
}

TEST_F (PageAndPatternFiles, PatternSavesKeepTheChosenNameExactly)
{
    auto* pattern = model->getPatternModelForId (page (0)->patternIds[1]);
    pattern->setFromPatternString ("7|-|#");
    pattern->setActive (1, true);

    const auto target = LoadSave::patternsDirectory.getChildFile ("riff");
    platform.fileAnswers.push_back ({ target });
    model->savePattern (pattern);
    ASSERT_TRUE (target.existsAsFile());
    // Unlike a page save, which turns Groove into Groove.pge, a pattern save adds nothing: riff
    // stays riff, and it loads again although the load dialog's filter is *.ptn.
    EXPECT_FALSE (target.withFileExtension ("ptn").exists());

    // A different pattern from the saved one, so the steps must have come from the file.
    auto* other = model->getPatternModelForId (page (0)->patternIds[2]);
    platform.fileAnswers.push_back ({ target });
    model->loadPattern (other);
    EXPECT_EQ (other->getPatternStringForArea (0, other->length), "7|-|#");
}

// Page and pattern saves propose a name no file has yet, and ask before they replace a file: "No"
// keeps it as it was, "Yes" replaces it.
TEST_F (PageAndPatternFiles, SavesProposeAFreeNameAndAskBeforeReplacing)
{
    const auto presets = LoadSave::presetsDirectory;
    const auto patterns = LoadSave::patternsDirectory;
    // Other tests move this static folder; setting it keeps the expected proposal independent of
    // the order they run in.
    LoadSave::lastPresetsDirectory = presets;
    auto* pattern = model->getPatternModelForId (page (0)->patternIds[1]);
    pattern->setFromPatternString ("7|-|#");
    pattern->setActive (1, true);

    // The page case types preset without an extension while preset.pge exists: the question must
    // concern the name after .pge was added, or the file would be replaced unasked. The proposal
    // skips the taken name and gives preset 2.pge.
    const struct
    {
        const char* what;
        std::function<void()> save;
        juce::File existing, proposed, chosen;
    } cases[] = {
        { "page, typed without the extension", [&] { model->savePage (page (2), -1); },
          presets.getChildFile ("preset.pge"), presets.getChildFile ("preset 2.pge"), presets.getChildFile ("preset") },
        { "pattern", [&] { model->savePattern (pattern); },
          patterns.getChildFile ("pattern.ptn"), patterns.getChildFile ("pattern 2.ptn"), patterns.getChildFile ("pattern.ptn") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // This text is no XML, so the content alone tells later whether the file was kept or
        // replaced.
        ASSERT_TRUE (c.existing.replaceWithText ("old"));
        // Emptied for each case because the checks below use index 0 and expect exactly one box.
        platform.fileRequests.clear();
        platform.boxes.clear();

        platform.fileAnswers.push_back ({ c.chosen });
        platform.okCancelAnswers.push_back (false);
        c.save();
        ASSERT_FALSE (platform.fileRequests.empty());
        EXPECT_EQ (platform.fileRequests[0].startingPoint, c.proposed);
        ASSERT_EQ (platform.countBoxes ("okCancel"), 1);
        EXPECT_EQ (platform.boxes[0].message, SaveChooser::replaceFileMessage (c.existing));
        EXPECT_EQ (c.existing.loadFileAsString(), "old");

        platform.fileAnswers.push_back ({ c.chosen });
        platform.okCancelAnswers.push_back (true);
        c.save();
        EXPECT_TRUE (c.existing.loadFileAsString().startsWith ("<?xml"));
    }
}
