#include "patterns/PageXmlFormat.h"
#include "patterns/PageHost.h"
#include "patterns/PageModel.h"
#include "patterns/PageXmlExtension.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"

#include "foundation/JuceTools.h"
#include "foundation/OutsideXml.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace
{
    const char* const incompatibleText = "File format not compatible.";
    const char* const newerVersionText = "The file was saved with a newer version. Please do an update to be able to load the file.";
    const char* const pageVersion = "3.0";
    const char* const pageVersionWithSubProject = "1.2.0";
    const char* const patternVersion = "1.0";
    const char* const stepsVersion = "1.0";

    // Files, pasted datastrings and patch texts are outside input: every number read from them is
    // kept within what the engine can play, so a damaged or hand-edited file cannot produce a zero
    // step length, a divisor of 0, a MIDI channel outside 1..16 or a note beyond the MIDI range.
    struct IntRange { int lowest, highest; };
    struct DoubleRange { double lowest, highest, fallback; };

    constexpr IntRange patternTriggerTypeRange { 0, 2 };
    constexpr IntRange octaveShiftRange { -10, 10 };
    constexpr IntRange deterministicFactorRange { -1, 1000 };
    constexpr IntRange rootNoteRange { 0, 11 };
    constexpr int maximumScaleNotes = 12;
    constexpr DoubleRange swingRange { 0.0, 1.0, 0.5 };
    constexpr DoubleRange speedRange { 1.0 / 16.0, 16.0, 1.0 };

    constexpr IntRange flagRange { 0, 1 };
    constexpr IntRange weightRange { 0, 10000 };
    constexpr IntRange noteLengthRange { 1, 384 };
    constexpr IntRange channelRange { 1, 16 };
    constexpr IntRange lengthRange { 1, PatternModel::maximumLength };
    constexpr DoubleRange gateRange { 0.0, (double) PatternModel::maximumLength, 1.0 };

    constexpr IntRange noteValueRange { -1000, 1000 };

    // Values that select from a table: anything else falls back to the default instead of being
    // kept and saved back. Repeats count upwards from 0; -1 plays once and -2 holds the group.
    struct Choice { int lowest, highest, fallback; };
    constexpr Choice arpTypeChoice { 0, 1, 0 };
    constexpr Choice modeChoice { 1, 8, 1 };
    constexpr Choice repeatChoice { -2, 1000, 0 };
    constexpr Choice inputSourceChoice { -1, 16, 0 };
    constexpr IntRange strumRange { -10, 10 };
    constexpr DoubleRange velocityRange { 0.0, 1.0, 1.0 };

    // Saturated at the int range, so that a huge number is clamped instead of overflowing.
    juce::int64 readInt64 (const juce::XmlElement& element, const char* name)
    {
        return StringTools::readSaturatedInt (element.getStringAttribute (name));
    }

    int readInt (const juce::XmlElement& element, const char* name, IntRange range)
    {
        return (int) juce::jlimit ((juce::int64) range.lowest, (juce::int64) range.highest, readInt64 (element, name));
    }

    int readChoice (const juce::XmlElement& element, const char* name, Choice choice)
    {
        const auto value = readInt64 (element, name);
        return value >= choice.lowest && value <= choice.highest ? (int) value : choice.fallback;
    }

    // The swing grid is sixteenths or, with 8, eighths.
    int readSwingType (const juce::XmlElement& element)
    {
        return readInt64 (element, "swingType") == 8 ? 8 : 16;
    }

    double readDouble (const juce::XmlElement& element, const char* name, DoubleRange range)
    {
        const auto value = StringTools::readDouble (element.getStringAttribute (name), range.fallback);

        if (! std::isfinite (value))
            return range.fallback;

        return juce::jlimit (range.lowest, range.highest, value);
    }

    // The version code of pages this host writes: its sub-project adds a part of its own.
    const char* pageVersionOf (const PageXmlFormat::Context& context)
    {
        return context.host != nullptr && context.host->getPageXmlExtension() != nullptr ? pageVersionWithSubProject : pageVersion;
    }

    PageXmlExtension* extensionOf (const PageXmlFormat::Context& context)
    {
        return context.host != nullptr ? context.host->getPageXmlExtension() : nullptr;
    }

    PatternModel* getPatternForId (const PageXmlFormat::Context& context, PageModel* page, int id)
    {
        // A page read aside has patterns of its own.
        if (page != nullptr && page->isAside())
            return page->findPattern (id);

        auto* host = context.host != nullptr ? context.host : (page != nullptr ? page->host : nullptr);
        return host != nullptr ? host->getPatternModelForId (id) : nullptr;
    }

    // A pattern element of this version or an older one.
    bool patternVersionIsReadable (const juce::XmlElement& element)
    {
        const auto elementVersion = element.getStringAttribute ("versionCode", "1.0");
        return elementVersion == patternVersion || ! Tools::isVersionString1BiggerThanVersionString2 (elementVersion, patternVersion);
    }

    // The page's pattern that reading this child of a page element reads (and so initialises);
    // null for a child that reading skips.
    PatternModel* readablePatternOf (const juce::XmlElement& child, const juce::Array<int>& ids,
                                     const PageXmlFormat::Context& context, PageModel* page)
    {
        if (! child.hasTagName ("pattern") || ! child.hasAttribute ("index") || ! patternVersionIsReadable (child))
            return nullptr;

        const auto position = readInt64 (child, "index");
        if (position < 0 || position >= ids.size())
            return nullptr;

        return getPatternForId (context, page, ids.getUnchecked ((int) position));
    }
}

//==================================================================================================
juce::XmlElement* PageXmlFormat::getXmlForPageModel (PageModel* page, int index, bool withPresetName, const Context& context)
{
    if (page == nullptr)
        return nullptr;

    auto* element = new juce::XmlElement ("page");
    element->setAttribute ("versionCode", pageVersionOf (context));
    element->setAttribute ("index", index);
    element->setAttribute ("patternTriggerType", page->patternTriggerType);
    element->setAttribute ("arpType", page->arpType);
    element->setAttribute ("swing", page->swing);
    element->setAttribute ("speedModificator", page->speedModificator);
    element->setAttribute ("swingType", page->swingType);
    element->setAttribute ("inputTransform", page->inputTransformer.dataString);
    element->setAttribute ("presetName", withPresetName ? page->presetName : juce::String());
    element->setAttribute ("subProjectGeneratedDataBefore", page->subProjectGeneratedDataBefore ? 1 : 0);
    element->setAttribute ("tags", page->tags);
    element->setAttribute ("octaveShift", page->octaveShift);
    element->setAttribute ("deterministicFactor", page->deterministicFactor);
    element->setAttribute ("scaleRootNote", page->scaleModel.rootNote);
    element->setAttribute ("scaleNumber", page->scaleModel.scaleNumber);
    element->setAttribute ("scaleNoteJumpArray", page->scaleModel.getScaleNoteJumpArrayAsString());

    const auto ids = page->patternIds;

    for (int i = 0; i < ids.size(); ++i)
        element->addChildElement (getXmlForPatternModel (getPatternForId (context, page, ids.getUnchecked (i)), i));

    if (auto* extension = extensionOf (context))
        element->addChildElement (extension->getXml (index));

    return element;
}

namespace
{
    // The text of an int as juce::String (int) writes it; the common ones are made once and shared.
    juce::String numberText (int value)
    {
        constexpr int lowest = -128, highest = 512;
        static const std::vector<juce::String> texts = []
        {
            std::vector<juce::String> made;
            for (int v = lowest; v <= highest; ++v)
                made.emplace_back (v);
            return made;
        }();

        return value >= lowest && value <= highest ? texts[(size_t) (value - lowest)] : juce::String (value);
    }
}

juce::XmlElement* PageXmlFormat::getXmlForPatternModel (PatternModel* pattern, int index)
{
    auto* element = new juce::XmlElement ("pattern");
    element->setAttribute ("versionCode", patternVersion);
    element->setAttribute ("index", index);

    if (pattern == nullptr || (pattern->active != 1 && pattern->hasBeenTouched != 1))
        return element;

    const auto length = juce::jlimit (0, pattern->steps.size(), pattern->length);

    element->setAttribute ("version", stepsVersion);
    element->setAttribute ("active", pattern->active);
    element->setAttribute ("hasBeenTouched", pattern->hasBeenTouched);
    element->setAttribute ("length", length);
    element->setAttribute ("weight", pattern->weight);
    element->setAttribute ("startHere", pattern->startHere);
    element->setAttribute ("inputSource", pattern->inputSource);
    element->setAttribute ("repeat", pattern->repeat);
    element->setAttribute ("inputTransform", pattern->inputTransformer.dataString);
    element->setAttribute ("octShift", pattern->octShift);
    element->setAttribute ("gate", pattern->gate);
    element->setAttribute ("mode", pattern->mode);
    element->setAttribute ("noteLength", pattern->noteLength);
    element->setAttribute ("channel", pattern->channel);

    auto* stepsElement = element->createNewChildElement ("patternsteps");
    stepsElement->setAttribute ("length", length);
    stepsElement->setAttribute ("version", stepsVersion);

    // A pattern holds up to 512 steps with several attributes each, and the generator keeps a page
    // like this for every patch it shows: the names are looked up once, small numbers share one
    // string each, and the steps are put in from the last one (adding a child walks the list).
    static const juce::Identifier stepTag ("step"), indexName ("index"), stepTypeName ("stepType"),
        extraDataName ("extraData"), noteValueName ("noteValue"), octaveShiftName ("octaveShift"),
        strumName ("strum"), velocityName ("velocity");

    for (int i = length; --i >= 0;)
    {
        auto* step = pattern->steps.getUnchecked (i);
        auto* stepElement = new juce::XmlElement (stepTag);
        stepElement->setAttribute (indexName, numberText (i));
        stepElement->setAttribute (stepTypeName, numberText (step->stepType));

        const auto extraData = step->getExtraDataString();

        if (extraData.isNotEmpty())
            stepElement->setAttribute (extraDataName, extraData);

        if (step->stepType == 2)
        {
            stepElement->setAttribute (noteValueName, numberText (step->noteValue));
            stepElement->setAttribute (octaveShiftName, numberText (step->octaveShift));
            stepElement->setAttribute (strumName, numberText (step->strum));
            stepElement->setAttribute (velocityName, step->velocity);
        }

        stepsElement->prependChildElement (stepElement);
    }

    return element;
}

//==================================================================================================
bool PageXmlFormat::setPageModelFromXml (PageModel* page, juce::XmlElement* element, bool withPageSettings, bool withChannels,
                                   const Context& context, juce::String& error)
{
    if (element == nullptr || ! element->hasTagName ("page"))
    {
        error = incompatibleText;
        return false;
    }

    const auto elementVersion = element->getStringAttribute ("versionCode", "1.0");
    const juce::String currentVersion (pageVersionOf (context));

    if (elementVersion != currentVersion && ! context.acceptsNewerPages && Tools::isVersionString1BiggerThanVersionString2 (elementVersion, currentVersion))
    {
        error = newerVersionText;
        return false;
    }

    error.clear();

    if (page == nullptr)
        return true;

    // The sub-project's part is read first: when it is refused, the page stays as it was.
    if (auto* extension = extensionOf (context))
    {
        for (auto* child : element->getChildIterator())
        {
            if (child->getTagName().equalsIgnoreCase (extension->getXmlTagName()) && ! extension->setFromXml (child, page->index))
            {
                error = extension->getXmlErrorText();
                return false;
            }
        }
    }

    // The engine plays the old page or the new one, never a page half read.
    page->changeAside ([&] (PageModel& target) { readPage (target, *element, withPageSettings, withChannels, context); });

    // A newer pattern inside the page was skipped, but the page itself was read.
    error.clear();
    return true;
}

void PageXmlFormat::readPage (PageModel& target, const juce::XmlElement& element, bool withPageSettings, bool withChannels,
                              const Context& context)
{
    auto* page = &target;

    // Reading a pattern's element initialises the pattern first. Where no message can go out (a
    // render's pages), the page's own init leaves those patterns to it: a preset page names every
    // pattern, and a render reads one for every page it builds.
    if (! readsQuietly (*page))
    {
        page->init (withPageSettings, withChannels);
    }
    else
    {
        juce::Array<PatternModel*> readLater;
        const auto ids = page->patternIds;
        for (auto* child : element.getChildIterator())
            if (auto* pattern = readablePatternOf (*child, ids, context, page))
                readLater.addIfNotAlreadyThere (pattern);

        page->initLeavingPatterns (readLater, withPageSettings, withChannels);
    }

    if (element.hasAttribute ("patternTriggerType"))
        page->setPatternTriggerType (readInt (element, "patternTriggerType", patternTriggerTypeRange));

    if (element.hasAttribute ("tags"))
        page->setTags (element.getStringAttribute ("tags"));

    if (element.hasAttribute ("inputTransform"))
        page->inputTransformer.setValuesFromString (element.getStringAttribute ("inputTransform"), page->isMessageGateOpen());

    if (element.hasAttribute ("arpType"))
        page->setArpType (readChoice (element, "arpType", arpTypeChoice));

    if (withPageSettings)
    {
        if (element.hasAttribute ("swing"))
            page->setSwing (readDouble (element, "swing", swingRange));

        if (element.hasAttribute ("swingType"))
            page->setSwingType (readSwingType (element));

        if (element.hasAttribute ("speedModificator"))
            page->setSpeedModificator (readDouble (element, "speedModificator", speedRange));

        if (element.hasAttribute ("presetName"))
            page->setPresetName (element.getStringAttribute ("presetName"));

        if (element.hasAttribute ("octaveShift"))
            page->setOctaveShift (readInt (element, "octaveShift", octaveShiftRange));

        if (element.hasAttribute ("deterministicFactor"))
            page->setDeterministicFactor (readInt (element, "deterministicFactor", deterministicFactorRange));

        if (element.hasAttribute ("subProjectGeneratedDataBefore"))
            page->subProjectGeneratedDataBefore = readInt64 (element, "subProjectGeneratedDataBefore") != 0;

        if (element.hasAttribute ("scaleRootNote"))
            page->scaleModel.setRootNote (readInt (element, "scaleRootNote", rootNoteRange));

        if (element.hasAttribute ("scaleNumber"))
            page->scaleModel.setScaleNumber (readInt (element, "scaleNumber", { -1, 1000 }));

        // A scale needs at least one note; an empty or overlong jump array keeps the one that the
        // scale number chose.
        const auto jumps = element.getStringAttribute ("scaleNoteJumpArray");

        if (jumps.length() >= 1 && jumps.length() <= maximumScaleNotes)
            page->scaleModel.setScaleNoteJumpArrayFromString (jumps);
    }

    const auto ids = page->patternIds;

    for (auto* child : element.getChildIterator())
    {
        if (child->hasTagName ("pattern"))
        {
            if (! child->hasAttribute ("index"))
                continue;

            const auto position = readInt64 (*child, "index");

            // Writers never give a position outside the page; such a child is ignored.
            if (position < 0 || position >= ids.size())
                continue;

            if (auto* pattern = getPatternForId (context, page, ids.getUnchecked ((int) position)))
            {
                juce::String patternError;
                setPatternModelFromXml (pattern, child, false, withChannels, patternError);
            }
        }
    }
}

bool PageXmlFormat::setPageModelFromFile (PageModel* page, juce::File file, bool withPageSettings, bool withChannels,
                                    const Context& context, juce::String& error)
{
    const auto parsed = OutsideXml::parseFile (file);

    // A file that does not parse is no page at all: no earlier reason may stand for it.
    if (parsed.element == nullptr)
    {
        error.clear();
        return false;
    }

    return setPageModelFromXml (page, parsed.element.get(), withPageSettings, withChannels, context, error);
}

bool PageXmlFormat::setPatternModelFromXml (PatternModel* pattern, juce::XmlElement* element, bool stepsOnly, bool withChannel,
                                      juce::String& error)
{
    if (element == nullptr || ! element->hasTagName ("pattern"))
    {
        error = incompatibleText;
        return false;
    }

    if (! patternVersionIsReadable (*element))
    {
        error = newerVersionText;
        return false;
    }

    error.clear();

    if (pattern == nullptr)
        return true;

    // The engine plays the old pattern or the new one, never one half read.
    pattern->changeAside ([&] (PatternModel& target) { readPattern (target, *element, stepsOnly, withChannel); });
    return true;
}

void PageXmlFormat::readPattern (PatternModel& target, const juce::XmlElement& element, bool stepsOnly, bool withChannel)
{
    auto* pattern = &target;
    pattern->init (stepsOnly, withChannel);

    if (element.getNumAttributes() < 3)
        return;

    if (! stepsOnly)
    {
        if (element.hasAttribute ("active"))
            pattern->setActive (readInt (element, "active", flagRange), true);

        if (element.hasAttribute ("hasBeenTouched"))
            pattern->hasBeenTouched = readInt (element, "hasBeenTouched", flagRange);

        if (element.hasAttribute ("weight"))
            pattern->setWeight (readInt (element, "weight", weightRange));

        if (element.hasAttribute ("startHere"))
            pattern->setStartHere (readInt64 (element, "startHere") != 0 ? 1 : 0);

        if (element.hasAttribute ("inputSource"))
            pattern->setInputSource (readChoice (element, "inputSource", inputSourceChoice));

        if (element.hasAttribute ("repeat"))
            pattern->setRepeat (readChoice (element, "repeat", repeatChoice));

        if (element.hasAttribute ("inputTransform"))
            pattern->inputTransformer.setValuesFromString (element.getStringAttribute ("inputTransform"), pattern->messageGateIsOpen());

        if (element.hasAttribute ("octShift"))
            pattern->setOctShift (readInt (element, "octShift", octaveShiftRange));

        if (element.hasAttribute ("gate"))
            pattern->setGate (readDouble (element, "gate", gateRange));

        if (element.hasAttribute ("mode"))
            pattern->setMode (readChoice (element, "mode", modeChoice));

        if (element.hasAttribute ("noteLength"))
            pattern->setNoteLength (readInt (element, "noteLength", noteLengthRange));

        if (withChannel && element.hasAttribute ("channel"))
            pattern->setChannel (readInt (element, "channel", channelRange));
    }

    if (element.hasAttribute ("length"))
        pattern->setLength (readInt (element, "length", lengthRange));

    const auto length = pattern->length;

    for (auto* stepsElement : element.getChildIterator())
    {
        if (! stepsElement->hasTagName ("patternsteps") || ! stepsElement->hasAttribute ("length"))
            continue;

        for (auto* stepElement : stepsElement->getChildIterator())
        {
            if (! stepElement->hasTagName ("step") || ! stepElement->hasAttribute ("index") || length < 1)
                continue;

            const auto position = readInt64 (*stepElement, "index") % length;

            if (position < 0 || position >= pattern->steps.size())
                continue;

            auto* step = pattern->steps.getUnchecked ((int) position);

            if (stepElement->hasAttribute ("stepType"))
            {
                switch (readInt64 (*stepElement, "stepType"))
                {
                    case 2: step->setAsNote(); break;
                    case 1: step->setAsStop(); break;
                    case 0: step->setAsEmpty(); break;
                    default: break;
                }
            }

            if (stepElement->hasAttribute ("extraData"))
                step->setExtraDataValuesFromString (stepElement->getStringAttribute ("extraData"));

            if (step->isNote)
            {
                if (stepElement->hasAttribute ("noteValue"))
                    step->setNoteValue (readInt (*stepElement, "noteValue", noteValueRange));

                if (stepElement->hasAttribute ("octaveShift"))
                    step->setOctaveShift (readInt (*stepElement, "octaveShift", octaveShiftRange));

                step->setStrum (readInt (*stepElement, "strum", strumRange));

                if (stepElement->hasAttribute ("velocity"))
                    step->setVelocityD (readDouble (*stepElement, "velocity", velocityRange));
            }
        }
    }

}


//==================================================================================================
namespace
{
    int limited (int value, IntRange range)
    {
        return juce::jlimit (range.lowest, range.highest, value);
    }

    int chosen (int value, Choice choice)
    {
        return value >= choice.lowest && value <= choice.highest ? value : choice.fallback;
    }

    double readBackFromText (double value, double fallback)
    {
        // Every page a render keeps is taken through text, a velocity for each note step: they
        // come from a few values (a MIDI velocity over 127), so the readings of the last few are
        // kept. Bits, not values, are compared: a NaN and both zeros are told apart.
        struct Reading { std::uint64_t value, fallback; double read; };
        constexpr int kept = 16;
        thread_local std::array<Reading, kept> readings {};
        thread_local int used = 0, next = 0;

        const auto bitsOf = [] (double d) { std::uint64_t bits; std::memcpy (&bits, &d, sizeof (bits)); return bits; };
        const auto valueBits = bitsOf (value), fallbackBits = bitsOf (fallback);

        for (int i = 0; i < used; ++i)
            if (readings[(size_t) i].value == valueBits && readings[(size_t) i].fallback == fallbackBits)
                return readings[(size_t) i].read;

        const auto read = StringTools::readDouble (juce::var (value).toString(), fallback);
        readings[(size_t) next] = { valueBits, fallbackBits, read };
        next = (next + 1) % kept;
        used = juce::jmax (used, next == 0 ? kept : next);
        return read;
    }

    // A double as the XML's text gives it back: the writer keeps only so many digits.
    double throughText (double value, DoubleRange range)
    {
        // A whole number of this size is written with its every digit and reads back as itself;
        // most gates and velocities are 1.
        const bool comesBackWhole = std::abs (value) >= 1.0 && std::abs (value) < 1.0e6 && value == std::floor (value);
        const auto read = comesBackWhole ? value : readBackFromText (value, range.fallback);
        return std::isfinite (read) ? juce::jlimit (range.lowest, range.highest, read) : range.fallback;
    }

    PageXmlFormat::PagePreset::Pattern presetOf (PatternModel* pattern)
    {
        PageXmlFormat::PagePreset::Pattern preset;
        if (pattern == nullptr || (pattern->active != 1 && pattern->hasBeenTouched != 1))
            return preset;

        preset.carried = true;
        preset.active = limited (pattern->active, flagRange);
        preset.hasBeenTouched = limited (pattern->hasBeenTouched, flagRange);
        preset.weight = limited (pattern->weight, weightRange);
        preset.startHere = pattern->startHere != 0 ? 1 : 0;
        preset.inputSource = chosen (pattern->inputSource, inputSourceChoice);
        preset.repeat = chosen (pattern->repeat, repeatChoice);
        preset.inputTransform = pattern->inputTransformer.dataString;
        preset.octShift = limited (pattern->octShift, octaveShiftRange);
        preset.gate = throughText (pattern->gate, gateRange);
        preset.mode = chosen (pattern->mode, modeChoice);
        preset.noteLength = limited (pattern->noteLength, noteLengthRange);

        const auto written = juce::jlimit (0, pattern->steps.size(), pattern->length);
        preset.length = limited (written, lengthRange);
        preset.steps.resize ((size_t) written);

        for (int i = 0; i < written; ++i)
        {
            auto* step = pattern->steps.getUnchecked (i);
            auto& kept = preset.steps[(size_t) i];
            kept.stepType = step->stepType;
            kept.extraData = step->getExtraDataString();

            if (step->stepType == 2)
            {
                kept.noteValue = limited (step->noteValue, noteValueRange);
                kept.octaveShift = limited (step->octaveShift, octaveShiftRange);
                kept.strum = limited (step->strum, strumRange);
                kept.velocity = throughText (step->velocity, velocityRange);
            }
        }

        return preset;
    }

    // readPattern on a pattern element written from the preset.
    void applyPatternPreset (PatternModel& pattern, const PageXmlFormat::PagePreset::Pattern& preset)
    {
        pattern.init (false, false);
        if (! preset.carried)
            return;

        pattern.setActive (preset.active, true);
        pattern.hasBeenTouched = preset.hasBeenTouched;
        pattern.setWeight (preset.weight);
        pattern.setStartHere (preset.startHere);
        pattern.setInputSource (preset.inputSource);
        pattern.setRepeat (preset.repeat);
        pattern.inputTransformer.setValuesFromString (preset.inputTransform, pattern.messageGateIsOpen());
        pattern.setOctShift (preset.octShift);
        pattern.setGate (preset.gate);
        pattern.setMode (preset.mode);
        pattern.setNoteLength (preset.noteLength);
        pattern.setLength (preset.length);

        // Where the pattern changes in place and no message can go out (a render's pages), its
        // steps' stores land in one hold of the gate instead of one hold each.
        std::optional<EngineGate::Scope> oneHold;
        if (pattern.changesInPlace() && ! pattern.messageGateIsOpen() && ! ChangeRecording::isRecording())
            oneHold.emplace (pattern.engineGate());

        const int length = pattern.length;
        for (int i = 0; i < (int) preset.steps.size(); ++i)
        {
            const int position = i % length;
            if (position >= pattern.steps.size())
                continue;

            auto* step = pattern.steps.getUnchecked (position);
            const auto& kept = preset.steps[(size_t) i];

            // Inside the one hold no setter's message can go out: what is left of them is their stores.
            if (oneHold)
            {
                switch (kept.stepType)
                {
                    case 2: step->storeNote(); break;
                    case 1: step->storeStop(); break;
                    case 0: step->storeEmpty(); break;
                    default: break;
                }

                if (kept.extraData.isNotEmpty())
                    step->setExtraDataValuesFromString (kept.extraData);

                if (step->isNote)
                {
                    if (kept.stepType == 2)
                    {
                        step->noteValue = kept.noteValue;
                        step->octaveShift = kept.octaveShift;
                        step->strum = kept.strum;
                        // As the setter: a value equal to the stored one (0 and -0) leaves it.
                        if (step->velocity != kept.velocity)
                            step->velocity = kept.velocity;
                    }
                    else
                    {
                        step->strum = 0;
                    }
                }
                continue;
            }

            switch (kept.stepType)
            {
                case 2: step->setAsNote(); break;
                case 1: step->setAsStop(); break;
                case 0: step->setAsEmpty(); break;
                default: break;
            }

            if (kept.extraData.isNotEmpty())
                step->setExtraDataValuesFromString (kept.extraData);

            if (step->isNote)
            {
                // A note the XML did not write as one (a step that was no note) reads as the
                // missing attributes leave it: strum 0, the rest unchanged.
                if (kept.stepType == 2)
                {
                    step->setNoteValue (kept.noteValue);
                    step->setOctaveShift (kept.octaveShift);
                    step->setStrum (kept.strum);
                    step->setVelocityD (kept.velocity);
                }
                else
                {
                    step->setStrum (0);
                }
            }
        }
    }
}

std::unique_ptr<PageXmlFormat::PagePreset> PageXmlFormat::takePagePreset (PageModel& page, const Context& context)
{
    if (extensionOf (context) != nullptr)
        return nullptr;

    auto preset = std::make_unique<PagePreset>();
    preset->patternTriggerType = limited (page.patternTriggerType, patternTriggerTypeRange);
    preset->tags = page.tags;
    preset->inputTransform = page.inputTransformer.dataString;
    preset->arpType = chosen (page.arpType, arpTypeChoice);

    preset->patterns.reserve ((size_t) page.patternIds.size());
    for (auto id : page.patternIds)
        preset->patterns.push_back (presetOf (getPatternForId (context, &page, id)));

    return preset;
}

void PageXmlFormat::applyPagePreset (PageModel& page, const PagePreset& preset, const Context& context)
{
    // The engine plays the old page or the new one, never a page half read.
    page.changeAside ([&] (PageModel& target)
    {
        // Applying a pattern's preset initialises the pattern first; the page's init need not
        // do it before. A pattern that the preset does not carry is only initialised, the way
        // the page's init initialises it: the page's init does it, as reading the XML does,
        // without a change of the pattern's own (a render's page carries one or two of thirty).
        const auto& ids = target.patternIds;
        const int count = juce::jmin (ids.size(), (int) preset.patterns.size());
        juce::Array<PatternModel*> presetPatterns;
        std::vector<const PagePreset::Pattern*> presetOfEach;
        presetPatterns.ensureStorageAllocated (count);
        presetOfEach.reserve ((size_t) count);
        for (int i = 0; i < count; ++i)
        {
            const auto& kept = preset.patterns[(size_t) i];
            if (! kept.carried)
                continue;
            presetPatterns.add (getPatternForId (context, &target, ids.getUnchecked (i)));
            presetOfEach.push_back (&kept);
        }

        target.initLeavingPatterns (presetPatterns);
        target.setPatternTriggerType (preset.patternTriggerType);
        target.setTags (preset.tags);
        target.inputTransformer.setValuesFromString (preset.inputTransform, target.isMessageGateOpen());
        target.setArpType (preset.arpType);

        for (int i = 0; i < presetPatterns.size(); ++i)
            if (auto* pattern = presetPatterns.getUnchecked (i))
            {
                const auto& kept = *presetOfEach[(size_t) i];
                pattern->changeAside ([&kept] (PatternModel& p) { applyPatternPreset (p, kept); });
            }
    });
}

bool PageXmlFormat::readsQuietly (PageModel& page)
{
    return ! page.isMessageGateOpen() && ! ChangeRecording::isRecording();
}

std::unique_ptr<PageXmlFormat::PagePreset> PageXmlFormat::takePresetOfReading (PageModel& page, const juce::XmlElement& element,
                                                                              const Context& context)
{
    // Without these attributes the reader leaves the page's trigger type and tags as they were.
    if (! readsQuietly (page) || ! element.hasTagName ("page") || ! element.hasAttribute ("patternTriggerType")
        || ! element.hasAttribute ("tags"))
        return nullptr;

    auto preset = takePagePreset (page, context);
    if (preset == nullptr)
        return nullptr;

    const auto ids = page.patternIds;
    std::vector<bool> named ((size_t) ids.size(), false);

    for (auto* child : element.getChildIterator())
    {
        if (! child->hasTagName ("pattern") || ! child->hasAttribute ("index"))
            continue;

        const auto position = readInt64 (*child, "index");
        if (position < 0 || position >= ids.size() || (size_t) position >= preset->patterns.size())
            continue;

        if (named[(size_t) position])
            return nullptr;
        named[(size_t) position] = true;

        const auto& kept = preset->patterns[(size_t) position];
        if (! kept.carried)
        {
            // Fewer attributes: reading the element only initialises the pattern.
            if (child->getNumAttributes() >= 3)
                return nullptr;
            continue;
        }

        auto* pattern = getPatternForId (context, &page, ids.getUnchecked ((int) position));
        if (pattern == nullptr || pattern->gate != kept.gate)
            return nullptr;

        std::vector<bool> stepRead (kept.steps.size(), false);
        for (auto* stepsElement : child->getChildIterator())
        {
            if (! stepsElement->hasTagName ("patternsteps") || ! stepsElement->hasAttribute ("length"))
                continue;

            for (auto* stepElement : stepsElement->getChildIterator())
            {
                if (! stepElement->hasTagName ("step") || ! stepElement->hasAttribute ("index"))
                    continue;

                const auto index = readInt64 (*stepElement, "index");
                if (index < 0 || index >= (juce::int64) stepRead.size() || stepRead[(size_t) index])
                    return nullptr;
                stepRead[(size_t) index] = true;
            }
        }

        for (size_t i = 0; i < kept.steps.size(); ++i)
            if (kept.steps[i].stepType == 2 && pattern->steps.getUnchecked ((int) i)->velocity != kept.steps[i].velocity)
                return nullptr;
    }

    return preset;
}
