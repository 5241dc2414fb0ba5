#include "patches/PageScriptRun.h"
#include "patches/PageScriptActions.h"
#include "patches/PageScriptConditions.h"
#include "patches/PatchModel.h"
#include "patches/PreparedPages.h"
#include "foundation/JuceTools.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"
#include "patches/PatchScriptServices.h"
#include "patterns/Transformers.h"
#include "persistence/DatastringImport.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace
{
    // String::contains for an ASCII word, comparing bytes: in UTF-8 a byte match of such a word is
    // a character match, and every line of every patch script is asked for several words.
    bool containsWord (const juce::String& text, const char* word)
    {
        return std::strstr (text.toRawUTF8(), word) != nullptr;
    }

    // String::replace of an ASCII word, comparing bytes as containsWord does: every action part
    // has its keyword cut out, and placeholders are put in. The rest of the text after a
    // replacement is searched on, as the replace does, so a word that it brings together stays.
    juce::String replaceWord (const juce::String& text, const char* word, const juce::String& replacement)
    {
        const std::string_view bytes (text.toRawUTF8());
        const std::string_view target (word);

        auto found = bytes.find (target);
        if (found == std::string_view::npos)
            return text;

        const std::string_view inserted (replacement.toRawUTF8());
        std::string kept;
        kept.reserve (bytes.size());
        size_t from = 0;
        for (; found != std::string_view::npos; found = bytes.find (target, from))
        {
            kept.append (bytes.substr (from, found - from));
            kept.append (inserted);
            from = found + target.size();
        }
        kept.append (bytes.substr (from));
        return juce::String::fromUTF8 (kept.data(), (int) kept.size());
    }

    juce::String valueAfterFirstColon (const juce::String& text)
    {
        return KeyValueStringPair::fromString (text, ":").value;
    }

    // The velocity gain of a "Velocity: fixed n" line: quieter fixed velocities are made up for by
    // a louder preview.
    float velocityBoostForFixedVelocity (int n)
    {
        if (n >= 99) return 1.0f;
        if (n >= 80) return 1.15f;
        if (n >= 65) return 1.45f;
        if (n >= 40) return 2.0f;
        return 3.0f;
    }

    // The page a script run edits: the plug-in model's one page for scripts, set back to new and
    // given the script's starting preset (the datastring of its "Preset data:" line, wherever it
    // stands). Building a page registers thirty patterns with a scale and steps each, which cost
    // more than running most scripts; kept for every page of the library they held tens of
    // megabytes. Nothing may post the page or its patterns a message that the message thread would
    // deliver later: their input transformers are all that post to them, and what they would pass
    // on stops at a patch page's closed gate, so they are not listened to.
    PageModel& pageForScripts (PluginModel& model, const juce::String& script)
    {
        // A page that a preset was read into had every pattern initialised by the reading.
        const auto readPreset = [&script] (PageModel& page)
        {
            return DatastringImport::importText (&page, script, false, DatastringImport::createDefaultDialogs (&page))
                   == DatastringImport::Outcome::pageApplied;
        };

        auto& page = model.patchScriptPage;
        if (page != nullptr)
        {
            page->returnToNewAndRead (readPreset);
            return *page;
        }

        page = std::make_unique<PageModel> (&model, PageModel::patchPageIndex);
        page->inputTransformer.removeActionListener (page.get());
        for (auto id : page->patternIds)
            if (auto* pattern = model.getPatternModelForId (id))
                pattern->inputTransformer.removeActionListener (pattern);
        readPreset (*page);
        return *page;
    }
}

//==================================================================================================
PageScriptRun::PageScriptRun (PatchPageModel& owner, PageModel* pageToEdit)
    : patchPage (owner),
      patch (*owner.patchModel),
      pluginModel (owner.pluginModel),
      services (owner.services),
      page (pageToEdit)
{
    pageSeed = PatchModel::getSeedFromText (getSeedText());
    pageRandom.setSeed (pageSeed);

    for (auto& slot : patternSlots)
        slot = emptySlotText;
}

PageScriptRun::~PageScriptRun() = default;

juce::String PageScriptRun::getSeedText() const
{
    return patch.name + juce::String (patchPage.pageIndex);
}

int PageScriptRun::drawIndex (int n)
{
    jassert (n > 0);
    const auto value = (juce::int64) pageRandom.nextInt();
    return (int) ((value < 0 ? -value : value) % n);
}

//==================================================================================================
void PageScriptRun::run (const juce::StringArray& lines)
{
    for (auto& line : lines)
    {
        if (inSelectBlock)
            handleSelectBlockLine (line);
        else
            runLine (line);
    }
}

void PageScriptRun::handleSelectBlockLine (const juce::String& line)
{
    if (! containsWord (line, "EndOfSelectJustOne"))
    {
        if (line.containsNonWhitespaceChars())
            selectCandidates.add (line);
        return;
    }

    inSelectBlock = false;
    const auto candidates = selectCandidates;
    selectCandidates.clear();

    if (! candidates.isEmpty())
        runLine (candidates[drawIndex (candidates.size())]);
}

void PageScriptRun::runLine (const juce::String& line)
{
    if (containsWord (line, "SelectJustOne"))
    {
        inSelectBlock = true;
        selectCandidates.clear();
        return;
    }

    auto text = line;
    if (! PageScriptConditions::apply (*this, text))
        return;

    runLineStatements (text.trim());

    juce::StringArray parts;
    if (containsWord (text, "THEN"))
        parts = StringTools::getStringArrayFromString (text.replace ("THEN", "`"), "`", false);
    else
        parts.add (text);

    for (auto& part : parts)
        if (part.containsNonWhitespaceChars())
            runPart (part.trim());
}

void PageScriptRun::runLineStatements (const juce::String& text)
{
    // Most lines are actions: their value is cut out only for a statement.
    const auto startsWith = [&text] (const char* word) { return std::strncmp (text.toRawUTF8(), word, std::strlen (word)) == 0; };

    if (startsWith ("Pitch:"))
    {
        patchPage.pitch = StringTools::readSaturatedInt (valueAfterFirstColon (text));
    }
    else if (startsWith ("Velocity:"))
    {
        const auto value = valueAfterFirstColon (text);
        patchPage.velocity = value;
        if (containsWord (value, "fixed"))
            patch.velocityBoost = velocityBoostForFixedVelocity (StringTools::readSaturatedInt (value.replace ("fixed", "")));
    }
    else if (startsWith ("Input:"))
    {
        patchPage.input = valueAfterFirstColon (text);
    }
    else if (startsWith ("EventFilterReset"))
    {
        eventFilterProbability = 1.0;
        eventFilterMaxNumberOfEvents = 10000;
    }
    else if (startsWith ("EventFilterProbability:"))
    {
        eventFilterProbability = PageScriptArguments::readDouble (valueAfterFirstColon (text));
    }
    else if (startsWith ("EventFilterMaxNumberOfEvents:"))
    {
        eventFilterMaxNumberOfEvents = StringTools::readSaturatedInt (valueAfterFirstColon (text));
    }
}

void PageScriptRun::runPart (juce::String part)
{
    part = replacePlaceholders (part);

    if (containsWord (part, "Action target"))
        selectTarget (StringTools::readSaturatedInt (valueAfterFirstColon (part)));
    else if (containsWord (part, "setArpType"))
        setArpType (valueAfterFirstColon (part));
    else if (containsWord (part, "setEventPosition"))
        setEventPosition (valueAfterFirstColon (part));
    else if (containsWord (part, "setTmpVar"))
        setTemporaryVariable (part);

    if (hasTarget() && containsWord (part, "Action "))
        runAction (part);
}

void PageScriptRun::runAction (juce::String part)
{
    part = replaceWord (part, "Action ", {});

    const int colon = part.indexOfChar (':');
    if (colon < 0)
        return;

    const auto name = part.substring (0, colon).trim();
    auto arguments = part.substring (colon + 1).trim();

    if (containsWord (arguments, "currentRunNumberOfSteps"))
    {
        readRenderInputs = true;
        arguments = arguments.replace ("currentRunNumberOfSteps", juce::String (getCurrentRunNumberOfSteps()));
    }

    if (auto* action = PageScriptActions::find (name))
        (*action) (*this, arguments);
}

juce::String PageScriptRun::replacePlaceholders (juce::String text) const
{
    // Longer names first, so that a name is never replaced inside a longer one. Most parts hold
    // no placeholder: the shared prefixes are looked for first (the numbers put in for the event
    // positions cannot make a "tmpVar" appear).
    if (containsWord (text, "eventPosition"))
    {
        text = replaceWord (text, "eventPositionRangeStartInCurrentSteps", juce::String (eventPositionRangeStartInCurrentSteps));
        text = replaceWord (text, "eventPositionRangeStartRelative", juce::String (eventPositionRangeStartRelative));
        text = replaceWord (text, "eventPositionRangeStart", juce::String (eventPositionRangeStart));
        text = replaceWord (text, "eventPositionInCurrentSteps", juce::String (eventPositionInCurrentSteps));
        text = replaceWord (text, "eventPositionRelative", juce::String (eventPositionRelative));
        text = replaceWord (text, "eventPosition", juce::String (eventPosition));
    }

    if (containsWord (text, "tmpVar"))
    {
        text = replaceWord (text, "tmpVarA", temporaryVariables[0]);
        text = replaceWord (text, "tmpVarB", temporaryVariables[1]);
        text = replaceWord (text, "tmpVarC", temporaryVariables[2]);
        text = replaceWord (text, "tmpVarD", temporaryVariables[3]);
    }

    return text;
}

//==================================================================================================
void PageScriptRun::selectTarget (int n)
{
    targetTransformer.reset();
    targetPattern = nullptr;

    if (page == nullptr || pluginModel == nullptr || n <= 0)
        return;

    int count = 0;
    for (auto id : page->patternIds)
    {
        auto* pattern = pluginModel->getPatternModelForId (id);
        if (pattern == nullptr || pattern->active != 1)
            continue;

        if (++count == n)
        {
            targetPattern = pattern;
            targetTransformer = std::make_unique<PatternTransformer> (pluginModel, pattern, pageSeed);
            return;
        }
    }
}

int PageScriptRun::getTargetLength() const
{
    return targetPattern != nullptr ? targetPattern->length : 0;
}

int PageScriptRun::getTargetTicksPerStep() const
{
    return targetPattern != nullptr ? targetPattern->noteLength : 0;
}

int PageScriptRun::getCurrentRunNumberOfSteps() const
{
    const int ticksPerStep = getTargetTicksPerStep();
    if (ticksPerStep <= 0 || patch.totalTicks <= 0)
        return 0;

    return juce::jmin (maximumSteps, patch.totalTicks / ticksPerStep);
}

PageScriptRun::Area PageScriptRun::getArea (double from, double to) const
{
    const int length = getTargetLength();
    if (length < 1)
        return {};

    const auto limit = [] (double fraction) { return std::isfinite (fraction) ? juce::jlimit (0.0, 1.0, fraction) : 0.0; };

    Area area;
    area.start = (int) (limit (from) * (length - 1));
    if (area.start != 0 && targetTransformer != nullptr)
        area.start += targetTransformer->areaStartOffset;
    area.end = (int) (limit (to) * (length - 1));
    return area;
}

StepData* PageScriptRun::getStep (int index) const
{
    const int length = getTargetLength();
    if (length < 1)
        return nullptr;

    return targetPattern->getStepDataForStep (((index % length) + length) % length, false);
}

const juce::StringArray* PageScriptRun::findCollection (const juce::String& name) const
{
    return services != nullptr ? services->findCollection (name) : nullptr;
}

juce::String PageScriptRun::drawFromCollection (const juce::StringArray& collection)
{
    if (collection.isEmpty())
        return {};

    const int drawn = pageRandom.nextInt();
    if (drawn == std::numeric_limits<int>::min())
        return {};

    return collection[(drawn < 0 ? -drawn : drawn) % collection.size()];
}

juce::StringArray PageScriptRun::readPatternList (const juce::String& argument) const
{
    if (containsWord (argument, "useCollection"))
    {
        const auto* collection = findCollection (argument.replace ("useCollection", "").trim());
        return collection != nullptr ? *collection : juce::StringArray();
    }

    return { argument.removeCharacters ("\"").trim() };
}

void PageScriptRun::setArpType (const juce::String& value)
{
    if (page == nullptr)
        return;

    if (value == "ARP_CONSTANT_DIRECTION")
        page->setArpType (0);
    else if (value == "ARP_OCTAVE_CYCLE")
        page->setArpType (1);
}

void PageScriptRun::setEventPosition (const juce::String& value)
{
    const auto entries = PageScriptArguments::split (value);
    if (entries.isEmpty())
        return;

    readRenderInputs = true;
    eventPosition = StringTools::readSaturatedInt (entries[0]);
    eventPositionRangeStart = StringTools::readSaturatedInt (entries[1]);

    const int ticksPerStep = getTargetTicksPerStep();
    if (! hasTarget() || ticksPerStep <= 0)
        return;

    eventPositionInCurrentSteps = juce::jmin (maximumSteps, eventPosition / ticksPerStep);
    eventPositionRangeStartInCurrentSteps = juce::jmin (maximumSteps, eventPositionRangeStart / ticksPerStep);

    const auto relative = [this] (int ticks)
    {
        return patch.totalTicks > 0 ? juce::jlimit (0.0, 1.0, (double) ticks / (double) patch.totalTicks) : 0.0;
    };
    eventPositionRelative = relative (eventPosition);
    eventPositionRangeStartRelative = relative (eventPositionRangeStart);
}

void PageScriptRun::setTemporaryVariable (const juce::String& part)
{
    const auto pair = KeyValueStringPair::fromString (part, ":");
    static const juce::StringArray keys { "setTmpVarA", "setTmpVarB", "setTmpVarC", "setTmpVarD" };

    const int index = keys.indexOf (pair.key);
    if (index >= 0)
        temporaryVariables[index] = pair.value;
}

//==================================================================================================
void PatchPageModel::generateQorStringEtcFromOriginalScript()
{
    runScript (true);
}

void PatchPageModel::prepareForRender()
{
    runScript (false);
}

namespace
{
    // A half-built plug-in model has no LoadSave yet; a stand-in reads and writes pages all the same.
    template <typename Use>
    void withLoadSave (PluginModel& model, Use&& use)
    {
        if (auto* loadSave = model.loadSave.get())
            return use (*loadSave);

        LoadSave standIn (&model, &model);
        use (standIn);
    }
}

void PatchPageModel::runScript (bool withXml)
{
    if (generated || pluginModel == nullptr || patchModel == nullptr)
        return;

    // A render of a built-in page takes what the build prepared; whoever wants the XML runs it.
    if (! withXml)
        if (auto prepared = PreparedPages::findFor (*this))
            return PreparedPages::takeInto (*this, std::move (*prepared));

    // The page for scripts is the model's one: a test or tool that runs a script outside a render
    // waits for the render that uses it.
    const RenderLock::Scope render (pluginModel->renderLock);
    auto* page = &pageForScripts (*pluginModel, script);

    juce::StringArray lines;
    lines.addLines (script);

    bool cacheable = true;
    {
        PageScriptRun run (*this, page);
        run.run (lines);
        cacheable = run.pageCacheable;
        readRenderInputs = run.readRenderInputs;
    }

    generated = cacheable;

    preset = PageXmlFormat::takePagePreset (*page, PageXmlFormat::Context { pluginModel });
    pageXml.reset();
    if (withXml || preset == nullptr)
        withLoadSave (*pluginModel, [&] (LoadSave& loadSave) { pageXml.reset (loadSave.getXmlForPageModel (page, 0, true)); });
}

bool PatchPageModel::applyTo (PageModel& target)
{
    if (pluginModel == nullptr)
        return false;

    if (preset != nullptr)
    {
        PageXmlFormat::applyPagePreset (target, *preset, PageXmlFormat::Context { pluginModel });
        return true;
    }

    if (pageXml == nullptr)
        return false;

    withLoadSave (*pluginModel, [&] (LoadSave& loadSave) { loadSave.setPageModelFromXml (&target, pageXml.get(), false, false); });
    return true;
}
