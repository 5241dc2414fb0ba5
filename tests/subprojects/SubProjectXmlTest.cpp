/*
 * Checks saving a slot of the sub-project to an XML element and restoring it. A restore looks at
 * the tag, the project name and the version; a refusal returns false and sets lastErrorMessage,
 * while an accepted element has its numbers clamped, its gaps filled with defaults and its values
 * written to the given slot. The last test takes the same path through page saving and loading,
 * for which the model borrows the fixture's sub-project.
 */
#include "SubProjectTestSupport.h"
#include "persistence/LoadSave.h"
#include "subprojects/SubProjectVorrel.h"

using namespace subprojecttest;

namespace
{
    class SubProjectXml : public ::testing::Test
    {
    protected:
        // googletest calls this even when an ASSERT has ended the test early, so the model has let
        // go before its destructor runs.
        void TearDown() override
        {
            // The model only borrowed the fixture's sub-project: it must not delete it.
            (void) model.subProject.release();
            testsupport::pumpMessages();
        }

        // getXml hands its element to the caller, so it is wrapped at once to be deleted.
        std::unique_ptr<juce::XmlElement> elementOf (int slot) { return std::unique_ptr<juce::XmlElement> (vorrel.getXml (slot)); }

        PluginModel model;
        SubProjectVorrel vorrel { &model };
    };

    juce::StringArray attributeNames (const juce::XmlElement& element)
    {
        juce::StringArray names;
        for (int i = 0; i < element.getNumAttributes(); ++i)
            names.add (element.getAttributeName (i));
        return names;
    }
}

TEST_F (SubProjectXml, ElementHoldsItsAttributesInOrder)
{
    vorrel.parametersChecksums.set (0, "abc");
    const auto element = elementOf (0);

    EXPECT_EQ (element->getTagName(), "subProject");
    EXPECT_EQ (attributeNames (*element),
               (juce::StringArray { "versionCode", "projectName", "index", "rndSeed", "parametersChecksum", "velocity", "maxLength",
                                    "offBeatProbability", "lengthType", "noteDuration", "deterministic", "noteLength",
                                    "dropOutFactor" }));
    EXPECT_EQ (element->getStringAttribute ("versionCode"), "1.2");
    EXPECT_EQ (element->getStringAttribute ("projectName"), "vorrel");
    EXPECT_EQ (element->getStringAttribute ("index"), "0");
    EXPECT_EQ (element->getStringAttribute ("rndSeed"), "42");
    EXPECT_EQ (element->getStringAttribute ("parametersChecksum"), "abc");
    EXPECT_EQ (element->getStringAttribute ("maxLength"), "12");
    EXPECT_EQ (element->getStringAttribute ("lengthType"), "All");
    EXPECT_EQ (element->getStringAttribute ("noteLength"), "1/16");
    // The fallback -1.0 makes a missing attribute fail here instead of passing as 0.
    EXPECT_DOUBLE_EQ (element->getDoubleAttribute ("velocity", -1.0), 0.0);
    EXPECT_EQ (element->getNumChildElements(), 0);

    // slot -1 is the current slot, with its number in "index"; a negative seed travels unchanged
    vorrel.currentSlot = 6;
    vorrel.rndSeeds.set (6, -123456);
    const auto current = elementOf (-1);
    EXPECT_EQ (current->getStringAttribute ("index"), "6");
    EXPECT_EQ (current->getStringAttribute ("rndSeed"), "-123456");
}

TEST_F (SubProjectXml, OlderAndEqualVersionsLoadNewerOnesAreRefused)
{
    struct Case { const char* version; bool loads; };
    // The third part of a version does not make it newer, so 1.2.7 loads under 1.2, and a missing
    // version is accepted. 2 is newer although it has no second part, and the very long number
    // must not wrap round to something small.
    const Case cases[] = { { "1.1", true }, { "1.2", true }, { "1.2.7", true }, { nullptr, true },
                           { "1.3", false }, { "2", false }, { "99999999999999999999.1", false } };

    for (const auto& c : cases)
    {
        auto element = elementOf (0);
        if (c.version == nullptr)
            element->removeAttribute ("versionCode");
        else
            element->setAttribute ("versionCode", c.version);

        // A marker text: a load that succeeds must leave the message untouched, a refusal must
        // replace it.
        vorrel.lastErrorMessage = "before";
        EXPECT_EQ (vorrel.setFromXml (element.get(), 0), c.loads) << (c.version != nullptr ? c.version : "none");
        EXPECT_EQ (vorrel.lastErrorMessage, c.loads ? juce::String ("before") : juce::String (SubProject::newerVersionText));
    }
}

TEST_F (SubProjectXml, AnotherProductsElementIsRefusedUnlessItNamesNoProject)
{
    juce::XmlElement other ("subProject");
    other.setAttribute ("versionCode", "1.2");
    other.setAttribute ("projectName", "tessivane");
    other.setAttribute ("maxLength", "7");
    other.setAttribute ("rowOneFx", "Nothing");

    // 9 differs from both the element's 7 and the default 12, so the check after the refusal shows
    // that neither was written.
    vorrel.maxLength.setValue (9, 0, false);
    EXPECT_FALSE (vorrel.setFromXml (&other, 0));
    EXPECT_EQ (vorrel.lastErrorMessage, SubProject::differentProductText);
    EXPECT_EQ (vorrel.maxLength.getValue (0), 9);

    juce::XmlElement page ("page");
    EXPECT_FALSE (vorrel.setFromXml (&page, 0));
    EXPECT_EQ (vorrel.lastErrorMessage, SubProject::differentProductText);

    // without the name it loads; what it does not name takes the default
    other.removeAttribute ("projectName");
    // Moved off its default first, so that reading All after the load proves a reset and not just
    // an untouched value.
    vorrel.lengthType.setValue ("Only even", 0, false);
    ASSERT_TRUE (vorrel.setFromXml (&other, 0));
    EXPECT_EQ (vorrel.maxLength.getValue (0), 7);
    EXPECT_EQ (vorrel.lengthType.getValue (0), "All");
    EXPECT_EQ (vorrel.getSeed (0), SubProject::initialSeed);
    EXPECT_EQ (vorrel.getRecordedChecksum (0), "");
}

TEST_F (SubProjectXml, RestoringAnotherSlotKeepsTheCurrentSeed)
{
    vorrel.setPageNumber (2, true);
    vorrel.rndSeeds.set (2, 222);
    vorrel.rndSeed = 222;
    // Delivers what is still queued from the page change, so the recorders created below see the
    // messages of the restore alone.
    testsupport::pumpMessages();

    auto element = elementOf (4);
    element->setAttribute ("rndSeed", "444");
    element->setAttribute ("parametersChecksum", "recorded");
    element->setAttribute ("noteLength", "1/8 T");

    std::vector<std::unique_ptr<testsupport::ActionRecorder>> recorders;
    for (auto* parameter : vorrel.parameters)
        recorders.push_back (std::make_unique<testsupport::ActionRecorder> (*parameter));

    ASSERT_TRUE (vorrel.setFromXml (element.get(), 4));
    // rndSeed belongs to the current slot, 2; a restore into slot 4 changes the list entry for 4
    // but not this.
    EXPECT_EQ (vorrel.rndSeed, 222);
    EXPECT_EQ (vorrel.getSeed (4), 444);
    EXPECT_EQ (vorrel.getRecordedChecksum (4), "recorded");
    EXPECT_EQ (vorrel.noteLength.getValue (4), "1/8 T");
    EXPECT_EQ (vorrel.noteLength.getValue (2), "1/16");

    for (auto& recorder : recorders)
    {
        // One message per parameter arrives even though slot 4 is not current, unlike setValue,
        // which stays silent for other slots. It is the variant without a new seed, so that a
        // restore does not cause a draw.
        EXPECT_EQ (recorder->collect(), juce::StringArray { SubProjectParameter::valueChangeWithoutNewSeedMessage });
    }
}

TEST_F (SubProjectXml, RestoredNumbersAreClampedAndStillGenerateAValidPage)
{
    struct Case { const char* maxLength; const char* noteDuration; const char* velocity; int expectedMax; int expectedDuration; double expectedVelocity; };
    // Row one lies below the ranges, row two above. In row three the long integers go to the
    // nearer bound instead of wrapping, but 1e999, too large for a double, ends at 0.0 and not at
    // 1.0. In row four abc reads as 0 and is raised to 3, while the 5 is taken from between a
    // blank and a letter.
    const Case cases[] = {
        { "0", "0", "-1", 3, 1, 0.0 },
        { "100000", "100000", "2", 16, 16, 1.0 },
        { "99999999999999999999", "-99999999999999999999", "1e999", 16, 1, 0.0 },
        { "abc", " 5x", "0.5", 3, 5, 0.5 },
    };

    for (const auto& c : cases)
    {
        auto element = elementOf (0);
        element->setAttribute ("maxLength", c.maxLength);
        element->setAttribute ("noteDuration", c.noteDuration);
        element->setAttribute ("velocity", c.velocity);
        element->setAttribute ("rndSeed", "123456789012345");

        ASSERT_TRUE (vorrel.setFromXml (element.get(), 0)) << c.maxLength;
        EXPECT_EQ (vorrel.maxLength.getValue (0), c.expectedMax) << c.maxLength;
        EXPECT_EQ (vorrel.noteDuration.getValue (0), c.expectedDuration) << c.noteDuration;
        EXPECT_DOUBLE_EQ (vorrel.velocity.getValue (0), c.expectedVelocity) << c.velocity;
        // The seed does not fit an int either and stops at the largest one instead of being cut to
        // its low bits.
        EXPECT_EQ (vorrel.getSeed (0), std::numeric_limits<int>::max());

        juce::Random random (7);
        vorrel.generateWith (random);
        for (auto* pattern : model.pages[0]->getPatternModels())
        {
            EXPECT_GE (pattern->length, 3);
            EXPECT_LE (pattern->length, 16);
            EXPECT_EQ (pattern->active, 1);
        }
        // The first pattern takes the maximum itself, so it shows the clamped value arriving in
        // the page: 3, 16, 16 and 3.
        EXPECT_EQ (model.pages[0]->getPatternModels()[0]->length, c.expectedMax);
    }
}

TEST_F (SubProjectXml, PageXmlCarriesTheElementAndARefusedElementRefusesThePage)
{
    model.subProject.reset (&vorrel);
    auto& loadSave = *model.loadSave;
    loadSave.productVariantCode = "1";

    std::unique_ptr<juce::XmlElement> page (loadSave.getXmlForPageModel (model.pages[3], 3, true));
    EXPECT_EQ (page->getStringAttribute ("versionCode"), "1.2.0");
    auto* last = page->getChildElement (page->getNumChildElements() - 1);
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->getTagName(), "subProject");
    EXPECT_EQ (last->getStringAttribute ("index"), "3");

    last->setAttribute ("maxLength", "5");
    ASSERT_TRUE (loadSave.setPageModelFromXml (model.pages[4], page.get(), true, true));
    // The value goes to slot 4, that of the page being loaded, although index in the element still
    // says 3.
    EXPECT_EQ (vorrel.maxLength.getValue (4), 5);

    // another product's element: the page load fails with its reason and the page stays
    model.pages[4]->setSwing (0.61);
    last->setAttribute ("projectName", "tessivane");
    last->setAttribute ("maxLength", "6");
    EXPECT_FALSE (loadSave.setPageModelFromXml (model.pages[4], page.get(), true, true));
    EXPECT_EQ (loadSave.getLastError(), SubProject::differentProductText);
    EXPECT_EQ (vorrel.maxLength.getValue (4), 5);
    // The swing was set after the XML had been taken, so 0.61 surviving shows that the page part
    // was not applied either.
    EXPECT_DOUBLE_EQ (model.pages[4]->swing, 0.61);
}
