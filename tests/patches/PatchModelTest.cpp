/*
 * Checks how the text of a script becomes a patch, with its header, tags, name and pages, and how
 * preparing a render fills the plug-in's pages from it. The patches of a test share one model and
 * one services object, so counted names and the contents of plug-in pages carry over from one
 * patch to the next, and several tests depend on that. A render begins by setting
 * pitchShiftApplied to false and then calling preparePages; calling that again without the reset
 * stands for the second preparation of the same render.
 */
#include "PatchTestSupport.h"
#include "PatchHeaderReference.h"

using namespace patchtest;

namespace
{
    class PatchModelFixture : public PatchFixture
    {
    protected:
        // Makes a patch and lets it read the script. The patch gets pointers to the fixture's
        // model and services, so it must not outlive the test. Each call with the same base name
        // uses up a number of the shared counter.
        std::unique_ptr<PatchModel> patchFromScript (const juce::String& script)
        {
            auto patch = std::make_unique<PatchModel> (&model, &services);
            patch->setModelFromScript (script);
            return patch;
        }
    };

    // Has a comment behind a header value, a tag that occurs twice and a last line without a line
    // break, each of which is checked below.
    const char* twoPageScript =
        "Name: basic bass octave jumps 1\n"
        "Tags: bass, pad\n"
        "Additional tags: basic, bass\n"
        "NumberOfBeats: 4 // two bars of 2/4\n"
        "Page 1:\n"
        "Input: chords\n"
        "Action target: 1\n"
        "Page 2:\n"
        "Pitch: -1\n"
        "Velocity: fixed 85";
}

TEST_F (PatchModelFixture, HeaderTagsAndPagesAreCutFromTheScript)
{
    auto patch = patchFromScript (twoPageScript);

    EXPECT_EQ (patch->header["Name"], "basic bass octave jumps 1");
    // The header keeps the text behind the number, comment included; getNumberOfBeats takes just
    // the leading 4 from it.
    EXPECT_EQ (patch->header["NumberOfBeats"], "4 // two bars of 2/4");
    EXPECT_EQ (patch->getNumberOfBeats(), 4);
    // Keys that the script does not mention still get a value: an empty text, "0" or "simple".
    EXPECT_EQ (patch->header["Remove tags"], "");
    EXPECT_EQ (patch->header["PostprocessingVelocityRnd"], "0");
    EXPECT_EQ (patch->header["Type"], "simple");
    // Counts the keys filled with defaults too, as the script names just some of them.
    EXPECT_EQ (patch->header.size(), 8);

    // In order of first mention, without the repeated "bass".
    EXPECT_EQ (patch->tags, juce::StringArray ({ "bass", "pad", "basic" }));
    // A base name from the script keeps its digits.
    EXPECT_EQ (patch->displayName, "basic bass octave jumps 1");
    EXPECT_EQ (patch->name, "basic bass octave jumps 1");

    ASSERT_EQ (patch->pages.size(), 2);
    // The text of a page runs up to and including the line that opens the next page. The last page
    // ends with a line break that the script itself did not have.
    EXPECT_EQ (patch->pages[0]->script, "Page 1:\nInput: chords\nAction target: 1\nPage 2:\n");
    EXPECT_EQ (patch->pages[1]->script, "Page 2:\nPitch: -1\nVelocity: fixed 85\n");
    // Indices start at 0 while the script counts its pages from 1.
    EXPECT_EQ (patch->pages[0]->pageIndex, 0);
    EXPECT_EQ (patch->pages[1]->pageIndex, 1);
    // Still the default and not the 85 of the script: reading a script just cuts it into pages,
    // and the settings inside a page are read when that page is generated.
    EXPECT_EQ (patch->pages[1]->velocity, "fixed 100");
    EXPECT_EQ (patch->pages[1]->input, "chords");

    // Without the key, and without any "Page " line.
    auto plain = patchFromScript ("Name: pad\nAction target: 1");
    // One beat is the default. The action line stands in no page, so it makes none.
    EXPECT_EQ (plain->getNumberOfBeats(), 1);
    EXPECT_TRUE (plain->pages.isEmpty());
}

// Header keys are found by a plain substring test on every line, page lines included. The library
// is written for this, so it stays; script authors must keep header words out of page lines.
TEST_F (PatchModelFixture, HeaderKeysInPageLinesOverwriteTheHeader)
{
    // "setArpType:" contains "Type:" and "Default Name:" contains "Name:", so both page lines
    // count as header lines, and being later they replace the values set at the top.
    auto patch = patchFromScript ("Name: arp\nType: arp\nPage 1:\nsetArpType: ARP_OCTAVE_CYCLE\n"
                                  "Action debug: Default Name: arp two\n");

    EXPECT_EQ (patch->header["Type"], "ARP_OCTAVE_CYCLE");
    // The value runs from the line's first colon.
    EXPECT_EQ (patch->header["Name"], "Default Name: arp two");
}

// Lines where keys hide: inside other words, twice in a line, after leading blanks, in lines with
// several colons or none, beside text outside ASCII; each read as the plain substring search does.
TEST_F (PatchModelFixture, HeaderKeysAreFoundWhereverASubstringSearchFindsThem)
{
    // Read as UTF-8 below, since a String made directly from a char pointer expects plain ASCII.
    const char* scripts[] = {
        "Name: plain\nTags: a, b\nType: arp\nNumberOfBeats: 8",
        "  Name:   padded   \n\tTags:x\n",
        "xName: inside a word\nsetArpType: ARP_UP\nRemove tags: none\n",
        "Tags: a NumberOfBeats: 4 Type: both in one line\n",
        "Action debug: Default Name: arp two\nName:\nName:: two colons\n",
        "Namen: no key\nName : blank before the colon\nName\n:\n::\n",
        "Name: caf\xc3\xa9 \xe2\x99\xab\n\xc3\xa9Type: after a two-byte letter\n",
        "PostprocessingVelocityRnd: 12\nPostprocessingPositionRnd:3\nAdditional tags: q\nTags: r",
        "Name: t\nPage 1:\nIfEventChordChange_(0.0, 1.0): Action noOperation: Type: z\n",
        "Name:Type:NumberOfBeats:\n",
    };

    for (const char* script : scripts)
    {
        SCOPED_TRACE (script);
        // A separate reader of the same rules, so that a mistake would have to be made in both to
        // go unnoticed.
        const auto reference = testsupport::readHeaderReference (juce::String::fromUTF8 (script));
        auto patch = patchFromScript (juce::String::fromUTF8 (script));

        for (const auto& key : PatchModel::getHeaderKeys())
        {
            // Keys that the reference did not find are left out; what the patch puts there by
            // default is checked elsewhere.
            const auto expected = reference.values.find (key);
            if (expected != reference.values.end())
            {
                EXPECT_EQ (patch->header[key], expected->second) << key;
            }
        }
        // One of the scripts has an IfEvent line, so both answers occur.
        EXPECT_EQ (patch->autoBeatsAllowed, reference.autoBeatsAllowed);
    }
}

TEST_F (PatchModelFixture, RepeatedBaseNamesAreNumberedAndShareTheDisplayName)
{
    juce::StringArray names, displayNames;
    std::vector<std::unique_ptr<PatchModel>> patches;
    // The number at the end makes the ten scripts differ, which shows that the base name is
    // counted and not the script.
    for (int i = 0; i < 10; ++i)
    {
        patches.push_back (patchFromScript ("Name: bass\nPage 1:\nAction target: 1\n" + juce::String (i)));
        names.add (patches.back()->name);
        displayNames.add (patches.back()->displayName);
    }

    EXPECT_EQ (names[0], "bass");
    // The first patch keeps the plain name; numbers start with the second and are padded to three
    // digits.
    EXPECT_EQ (names[1], "bass 002");
    EXPECT_EQ (names[2], "bass 003");
    EXPECT_EQ (names[9], "bass 010");
    // Compares with regard to case, so a single entry is left just when the ten display names are
    // identical.
    displayNames.removeDuplicates (false);
    EXPECT_EQ (displayNames, juce::StringArray ({ "bass" }));

    // setName drops trailing digits from the display name.
    PatchModel renamed (&model, &services);
    // Unlike a name from a script, which keeps its digits, a name given this way loses the number
    // and the blank before it in the display name.
    renamed.setName ("basic bass octave jumps 1");
    EXPECT_EQ (renamed.displayName, "basic bass octave jumps");
    renamed.setName ("bass 002");
    EXPECT_EQ (renamed.displayName, "bass");

    // A script without a name line takes the current name as its base.
    PatchModel unnamed (&model, &services);
    unnamed.setName ("Unnamed");
    unnamed.setModelFromScript ("Page 1:\nAction target: 1\n");
    // This base name is used here for the first time, so it gets no number.
    EXPECT_EQ (unnamed.name, "Unnamed");
}

namespace
{
    // What a patch holds of its script, to tell two patches apart.
    juce::StringArray describeRead (const PatchModel& patch)
    {
        // The name has to stay the first entry, because the test below replaces entry 0 to allow
        // for the number, which is the one expected difference.
        juce::StringArray lines { "name " + patch.name, "display " + patch.displayName, "script " + patch.script,
                                  "tags " + patch.tags.joinIntoString ("|"),
                                  "auto beats " + juce::String ((int) patch.autoBeatsAllowed),
                                  "header size " + juce::String (patch.header.size()) };
        // A missing key is written differently from an empty value, which would otherwise look the
        // same.
        for (const auto& key : PatchModel::getHeaderKeys())
            lines.add (key + " = " + (patch.header.contains (key) ? patch.header[key] : "(missing)"));
        // Also records whether a page points back to this patch, which would show pages that were
        // taken over from another one.
        for (auto* page : patch.pages)
            lines.add ("page " + juce::String (page->pageIndex) + (page->patchModel == &patch ? " own: " : " other's: ") + page->script);
        return lines;
    }
}

// A patch made again from what reading a script kept is the patch that reading the script again
// makes: numbered by the counter, with its own pages, and nothing shared with the first.
TEST_F (PatchModelFixture, APatchMadeFromAKeptReadingIsThePatchTheScriptMakes)
{
    // Covers a repeated tag, no name line, no pages, a page line in lower case and a last line
    // without a line break. Each script has a base name of its own, because the counter runs on
    // through the loop and the expected numbers start afresh for each.
    const char* scripts[] = {
        "Name: basic bass octave jumps 1\nTags: bass, pad\nAdditional tags: basic, bass, pad\nPage 1:\nInput: chords\nPage 2:\nPitch: -1\n",
        "Tags: no name line\nPage 1:\nAction target: 1\n",
        "Name: t\nPage 1:\nIfEventChordChange_(0.0, 1.0): Action noOperation: Type: z\n",
        "Name: pad\nAction target: 1",
        "Name: arp\nType: arp\npage 1:\nsetArpType: ARP_UP\nPage 2:\nPage 3:",
    };

    for (const char* script : scripts)
    {
        SCOPED_TRACE (script);
        // Two patches from the text and two from the reading, kept together so that they can be
        // compared while the others exist.
        std::vector<std::unique_ptr<PatchModel>> read, made;
        for (int i = 0; i < 2; ++i)
        {
            read.push_back (std::make_unique<PatchModel> (&model, &services));
            // Gives the script without a name line its base; the other scripts replace it.
            read.back()->setName ("Unnamed");
            read.back()->setModelFromScript (script);
        }
        // From here on the first patch is left alone; the second, read in the same way, supplies
        // the expected description.
        const auto reading = read.front()->takeScriptReading();

        for (int i = 0; i < 2; ++i)
        {
            made.push_back (std::make_unique<PatchModel> (&model, &services));
            made.back()->setName ("Unnamed");
            made.back()->setModelFromReading (*reading);
        }

        // Four patches of one base name: the made ones take the third and fourth numbers.
        auto expectedThird = describeRead (*read.back());
        // Taken over from a patch read as number two, so everything but the number has to agree.
        expectedThird.set (0, "name " + read.back()->displayName + " 003");
        EXPECT_EQ (describeRead (*made.front()), expectedThird);
        EXPECT_EQ (made.back()->name, read.back()->displayName + " 004");

        // Editing one made patch leaves the reading, and so every later patch, as it was.
        const auto before = describeRead (*made.back());
        // Changes a tag, a header value and the text of a page, the three places where a shared
        // copy would show in the patches made from the same reading.
        made.front()->tags.add ("edited");
        made.front()->header.set ("Type", "edited");
        // One of the scripts has no pages.
        if (! made.front()->pages.isEmpty())
            made.front()->pages[0]->script << "edited";
        EXPECT_EQ (describeRead (*made.back()), before);
        PatchModel later (&model, &services);
        later.setName ("Unnamed");
        // A reading can be used again: this is the fifth patch of the base name and the third from
        // this reading.
        later.setModelFromReading (*reading);
        auto expectedFifth = describeRead (*read.back());
        expectedFifth.set (0, "name " + read.back()->displayName + " 005");
        EXPECT_EQ (describeRead (later), expectedFifth);
    }
}

TEST_F (PatchModelFixture, AnyLineWithIfEventForbidsAutomaticBeats)
{
    // The word is looked for in the plain text of each line, so it counts in a page line and
    // equally in a comment, where no such action will ever run.
    EXPECT_TRUE (patchFromScript (twoPageScript)->autoBeatsAllowed);
    EXPECT_FALSE (patchFromScript ("Name: a\nPage 1:\nIfEventChordChange_(0.0, 1.0, 0.0, 0, 1, 100): Action noOperation: x\n")
                      ->autoBeatsAllowed);
    EXPECT_FALSE (patchFromScript ("Name: b\n// IfEvent is used below some day\nPage 1:\n")->autoBeatsAllowed);
}

TEST_F (PatchModelFixture, MessagesPassOnlyThroughTheGeneratorsGate)
{
    PatchModel patch (&model, &services);
    // Collects the messages that the patch sends from here on.
    testsupport::ActionRecorder recorder (patch);

    patch.setModelFromScript (twoPageScript);
    // Set by hand as a mark: if reading the same script made new pages, it would be gone.
    patch.pages[0]->generated = true;
    auto* firstPage = patch.pages[0];
    patch.setModelFromScript (twoPageScript);
    patch.setName ("other");
    patch.setName ("other");
    patch.setIsShowing (false);
    patch.setIsShowing (false);
    // Six calls leave three messages, since repeating a script, a name or a showing state
    // announces nothing. The first setIsShowing counts as a change because a new patch is showing.
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "pmNewScript", "pmNewName", "pmShowingChanged" }));

    // The same script keeps the pages and their stored results.
    EXPECT_EQ (patch.pages[0], firstPage);
    // Throwing the pages away here would mean running their scripts again without need.
    EXPECT_TRUE (patch.pages[0]->generated);

    // Drops the messages from above, so that an empty list below speaks for the closed gate alone.
    recorder.clear();
    services.messagesEnabled = false;
    patch.setModelFromScript ("Name: quiet\nPage 1:\n");
    patch.setName ("quieter");
    patch.setIsShowing (true);
    EXPECT_TRUE (recorder.collect().isEmpty());
    // The gate holds back the message and not the change: the state went from false to true.
    EXPECT_TRUE (patch.isShowing);
}

TEST_F (PatchModelFixture, PreparePagesFillsThePluginPagesAndShiftsOnlyTheFirstPitchedPage)
{
    juce::String script;
    script << "Name: two pages\n"
           << "Page 1:\nPreset data: " << presetDatastring ({ "0|1|2|3" }) << "\nPitch: 1\nVelocity: fixed 70\n"
           << "Page 2:\nPreset data: " << presetDatastring ({ "5|-|#|-", "2|2" }) << "\nPitch: -2\nInput: scale\n";
    auto patch = patchFromScript (script);
    ASSERT_EQ (patch->pages.size(), 2);

    // Starts on another page, so that finding page 0 afterwards shows that preparePages selected
    // it.
    model.setCurrentPageNumber (5, false);
    // Marks the start of a render, which allows one pitch shift to be applied.
    patch->pitchShiftApplied = false;
    patch->preparePages();

    EXPECT_EQ (model.currentPageNumber, 0);
    // The pattern is read through this pointer in the next line.
    ASSERT_NE (activePattern (model, *model.pages[0], 1), nullptr);
    EXPECT_EQ (stepsOf (*activePattern (model, *model.pages[0], 1)), "0|1|2|3");
    EXPECT_EQ (stepsOf (*activePattern (model, *model.pages[1], 1)), "5|-|#|-");
    EXPECT_EQ (stepsOf (*activePattern (model, *model.pages[1], 2)), "2|2");

    // Page 1 has the first pitch and is shifted by 1. That uses up the one shift of the render, so
    // the -2 of the second page is read and kept but does not move its plug-in page.
    EXPECT_EQ (model.pages[0]->octaveShift, 1);
    EXPECT_EQ (model.pages[1]->octaveShift, 0);
    EXPECT_TRUE (patch->pitchShiftApplied);
    EXPECT_EQ (patch->pages[0]->pitch, 1);
    EXPECT_EQ (patch->pages[1]->pitch, -2);
    EXPECT_EQ (patch->pages[0]->velocity, "fixed 70");
    // "fixed 70" lies between 65 and 79 and gives 1.45. The second page has no velocity line and
    // leaves the boost as it is.
    EXPECT_FLOAT_EQ (patch->velocityBoost, 1.45f);
    EXPECT_EQ (patch->pages[1]->input, "scale");
    EXPECT_TRUE (patch->pages[0]->generated);

    // The second call of a render applies no shift again.
    patch->preparePages();
    // Adding the pitch a second time would give 2.
    EXPECT_EQ (model.pages[0]->octaveShift, 1);
}

// The plug-in pages outlive a render: the pitch of one render must not stay on the page and add
// to the next render's, of the same patch or of the next one.
TEST_F (PatchModelFixture, EveryRenderShiftsFromAnUnshiftedPage)
{
    auto pitched = patchFromScript ("Name: up\nPage 1:\nPreset data: " + presetDatastring ({ "0|1" }) + "\nPitch: 1\n");
    auto plain = patchFromScript ("Name: plain\nPage 1:\nPreset data: " + presetDatastring ({ "0|1" }) + "\n");

    // If the pitch were added to what the last render left, the three renders would end at 1, 2
    // and 3.
    for (int render = 0; render < 3; ++render)
    {
        pitched->pitchShiftApplied = false;
        pitched->preparePages();
        EXPECT_EQ (model.pages[0]->octaveShift, 1) << "render " << render;
    }

    // Uses the same plug-in page as the pitched patch before it, whose shift of 1 has to be gone.
    plain->pitchShiftApplied = false;
    plain->preparePages();
    EXPECT_EQ (model.pages[0]->octaveShift, 0);
    // The flag is set by a page with a pitch; without one it stays as the render started.
    EXPECT_FALSE (plain->pitchShiftApplied);
}

// Every page a render fills starts from the render's shift, also the pages after the first pitched
// one, and in both preparations of one render.
TEST_F (PatchModelFixture, EveryPageOfARenderStartsFromTheRenderShift)
{
    // The lines of a page with a fixed preset and, if the text is not empty, a pitch line, so the
    // two patches differ just in which page is pitched.
    const auto page = [this] (const char* pitch)
    {
        return "Preset data: " + presetDatastring ({ "0|1" }) + "\n" + juce::String (pitch);
    };
    auto secondPitched = patchFromScript ("Name: a\nPage 1:\n" + page ("") + "\nPage 2:\n" + page ("Pitch: 2\n"));
    auto firstPitched = patchFromScript ("Name: b\nPage 1:\n" + page ("Pitch: 1\n") + "\nPage 2:\n" + page (""));
    ASSERT_EQ (secondPitched->pages.size(), 2);
    ASSERT_EQ (firstPitched->pages.size(), 2);

    // The patch, the shift the render asks for, and the octave shift expected on plug-in pages 0
    // and 1.
    struct Case { PatchModel* patch; int renderShift; int page0, page1; };
    // A page ends at the render's shift, plus the pitch if it is the first pitched one. With -1
    // and a pitch of 2 on the second page this gives -1 and -1 + 2 = 1; with 1 and a pitch of 1 on
    // the first page, 2 and 1. The last case repeats the second after a render with another shift,
    // to show that nothing of that one is left.
    const Case cases[] = {
        { secondPitched.get(), 0, 0, 2 },
        { firstPitched.get(), 0, 1, 0 },
        { secondPitched.get(), -1, -1, 1 },
        { firstPitched.get(), 1, 2, 1 },
        { firstPitched.get(), 0, 1, 0 },
    };
    for (const auto& c : cases)
    {
        c.patch->renderOctaveShift = c.renderShift;
        c.patch->pitchShiftApplied = false;
        // The flag is not reset between the two: the second preparation must neither add the pitch
        // again nor put the pitched page back to the bare render shift.
        for (int preparation = 0; preparation < 2; ++preparation)
        {
            c.patch->preparePages();
            EXPECT_EQ (model.pages[0]->octaveShift, c.page0) << c.patch->name << " shift " << c.renderShift << " preparation " << preparation;
            EXPECT_EQ (model.pages[1]->octaveShift, c.page1) << c.patch->name << " shift " << c.renderShift << " preparation " << preparation;
        }
    }
}

TEST_F (PatchModelFixture, FixedVelocitiesSetTheBoost)
{
    struct Case { const char* line; float boost; };
    // Goes to both sides of each limit: 99 and up give 1.0, 80 to 98 give 1.15, 65 to 79 give
    // 1.45, 40 to 64 give 2.0, and 39 gives 3.0. The line that is not "fixed" must leave the boost
    // alone.
    const Case cases[] = {
        { "Velocity: fixed 100", 1.0f }, { "Velocity: fixed 99", 1.0f }, { "Velocity: fixed 98", 1.15f },
        { "Velocity: fixed 80", 1.15f }, { "Velocity: fixed 79", 1.45f }, { "Velocity: fixed 65", 1.45f },
        { "Velocity: fixed 64", 2.0f },  { "Velocity: fixed 40", 2.0f },  { "Velocity: fixed 39", 3.0f },
        { "Velocity: random 60", 0.5f },
    };

    for (auto& c : cases)
    {
        auto patch = patchFromScript (juce::String ("Name: v\nPage 1:\n") + c.line + "\n");
        // A value that no fixed velocity gives, so the last case can tell an untouched boost from
        // one set to 1.0.
        patch->velocityBoost = 0.5f;
        // The velocity line is read while the page is generated, so no render is needed to see its
        // effect.
        patch->pages[0]->generateQorStringEtcFromOriginalScript();
        EXPECT_FLOAT_EQ (patch->velocityBoost, c.boost) << c.line;
        EXPECT_EQ (patch->pages[0]->velocity, juce::String (c.line).fromFirstOccurrenceOf (":", false, false).trim());
    }
}

TEST_F (PatchModelFixture, SimpleAndFromFilePatchesLoadPageZero)
{
    auto simple = patchFromScript ("simple: " + presetDatastring ({ "4|-|4|-" }));
    // A script of this form has no pages of its own, so preparePages has to load the preset
    // straight into plug-in page 0.
    EXPECT_TRUE (simple->pages.isEmpty());
    simple->preparePages();
    EXPECT_EQ (stepsOf (*activePattern (model, *model.pages[0], 1)), "4|-|4|-");

    testsupport::TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("preset.pge");
    {
        // The preset is made on page 10, so that page 0 can get these steps just by loading the
        // file.
        auto& source = *model.pages[10];
        auto& pattern = *model.getPatternModelForId (source.patternIds[0]);
        pattern.setActive (1, true);
        pattern.setFromPatternString ("1|1|#");
        // The element returned belongs to the caller, and the unique_ptr deletes it at the end of
        // the block.
        std::unique_ptr<juce::XmlElement> element (model.loadSave->getXmlForPageModel (&source, 0, true));
        ASSERT_TRUE (element->writeTo (file));
    }

    // The first path does not exist, and still the file in the second line is loaded. The blanks
    // around the path and the empty lines must not get in the way.
    auto fromFile = patchFromScript ("\n  FromFile: /no/such/file.pge\nFromFile: " + file.getFullPathName() + "  \n\n");
    fromFile->preparePages();
    EXPECT_EQ (stepsOf (*activePattern (model, *model.pages[0], 1)), "1|1|#");

    // A missing file leaves page 0 as it was.
    patchFromScript ("FromFile: " + folder.get().getChildFile ("missing.pge").getFullPathName())->preparePages();
    // The same steps as after the load before, so a path that leads nowhere neither clears nor
    // replaces the page.
    EXPECT_EQ (stepsOf (*activePattern (model, *model.pages[0], 1)), "1|1|#");
}

TEST_F (PatchModelFixture, TemporaryMidiFilesAreReadableAndGoWithThePatch)
{
    const auto python = testsupport::findPythonWithMido();
    // Without the Python module the test fails and is not skipped, so a missing set-up cannot pass
    // for a success.
    ASSERT_TRUE (python.isNotEmpty()) << "python3-mido is needed (scripts/setup-deps.sh)";

    // Declared outside the block below, because the paths are needed after the patch is gone.
    juce::Array<juce::File> files;
    {
        PatchModel patch (&model, &services);
        juce::MidiMessageSequence track;
        // One note of 96 ticks, a quarter note at the resolution set below; the reader later has
        // to find exactly this.
        track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60), 96);
        juce::MidiFile clip;
        clip.setTicksPerQuarterNote (96);
        clip.addTrack (track);
        // The clip has to be handed over before the patch can write it to a file.
        patch.publishClip (clip);

        ASSERT_TRUE (patch.writeMidiToTempFile());
        ASSERT_TRUE (patch.writeMidiToTempFile());
        files = patch.tempMidiFiles;
        ASSERT_EQ (files.size(), 2);
        // Writing the same clip twice makes two files, and the first must stay: it is opened again
        // in the loop below.
        EXPECT_NE (files[0], files[1]);
        EXPECT_EQ (patch.lastTempMidiFile, files[1].getFullPathName());

        for (auto& file : files)
        {
            EXPECT_TRUE (file.getFileName().startsWith ("midi-"));
            // Between "midi-" and the extension just lower-case hexadecimal digits are allowed.
            EXPECT_TRUE (file.getFileName().fromFirstOccurrenceOf ("midi-", false, false).upToLastOccurrenceOf (".mid", false, false)
                             .containsOnly ("0123456789abcdef"));
            // An outside library reads the file. Note-on events with velocity 0 are left out, as
            // MIDI uses them as note-offs.
            const auto reader = testsupport::runProcess ({ python, "-c",
                "import mido, sys\n"
                "f = mido.MidiFile(sys.argv[1])\n"
                "notes = [m.note for t in f.tracks for m in t if m.type == 'note_on' and m.velocity > 0]\n"
                "print(f.ticks_per_beat, notes)\n",
                file.getFullPathName() });
            EXPECT_EQ (reader.exitCode, 0u);
            EXPECT_EQ (reader.output.trim(), "96 [60]");
        }

    }

    // The patch went out of scope at the end of the block, and its destruction has to remove both
    // files, not just the last one.
    for (auto& file : files)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
}
