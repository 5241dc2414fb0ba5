/*
 * Keeps parameter values, a random seed and a checksum for each page slot, and works out whether
 * the current page has to be generated again. A parameter's message restarts the settle timer;
 * when that runs out, the checksum of the present values is compared with the recorded one and the
 * panel is told the outcome. A slot is saved and restored as one XML element holding values, seed
 * and checksum together, so a restored slot can be recognised as already generated.
 */
#include "subprojects/SubProject.h"
#include "subprojects/SubProjectParameters.h"
#include "foundation/JuceTools.h"
#include "patterns/PageModel.h"
#include "plugin/PluginModel.h"

#include <cmath>

SubProject::SubProject (PluginModel* model)
    : pluginModel (model)
{
    // An empty text never equals an MD5 hex string, so a slot without a recorded generation is
    // reported as changed.
    for (int i = 0; i < numSlots; ++i)
        parametersChecksums.add ({});

    rndSeeds.insertMultiple (0, initialSeed, numSlots);
}

SubProject::~SubProject()
{
    deletePanel();
}

void SubProject::deletePanel()
{
    // The timer stops first so that no check reports to a panel being taken apart.
    stopTimer();
    pageHeaderBar.reset();
    ownedPanel.reset();
    mainComponent = nullptr;
}

PageModel* SubProject::getCurrentPage() const
{
    if (pluginModel == nullptr)
        return nullptr;

    return pluginModel->pages[pluginModel->currentPageNumber];
}

int SubProject::getSeed (int slot) const
{
    return slot >= 0 && slot < rndSeeds.size() ? rndSeeds.getUnchecked (slot) : 0;
}

juce::String SubProject::getRecordedChecksum (int slot) const
{
    return parametersChecksums[slot];
}

//==================================================================================================
void SubProject::setPageNumber (int slot, bool force)
{
    if (! force && slot == currentSlot)
        return;

    currentSlot = slot;
    rndSeed = getSeed (slot);

    for (auto* parameter : parameters)
    {
        // The slot is switched before the message goes out; the parameter receives it later and
        // then reads currentSlot to refresh its editor.
        if (parameter->currentSlot != slot)
        {
            parameter->currentSlot = slot;
            parameter->sendActionMessage (SubProjectParameter::changePageNumberMessage);
        }
    }

    // Only a page's first visit generates here. generate() runs at once, while the editors may
    // still show the former slot, because the slot messages are only queued.
    if (auto* page = getCurrentPage(); page != nullptr && ! page->subProjectGeneratedDataBefore)
    {
        generate();
        page->subProjectGeneratedDataBefore = true;
    }
}

void SubProject::createNewRndSeed()
{
    juce::Random random;
    random.setSeedRandomly();
    rndSeed = random.nextInt();

    // Stored per slot as well, since setPageNumber takes rndSeed from there.
    if (currentSlot >= 0)
        rndSeeds.set (currentSlot, rndSeed);
}

juce::String SubProject::getChecksumText (int slot)
{
    if (slot == -1)
        slot = currentSlot;

    juce::String text;

    // The text follows the order of registration: two int parameters a = 3 and b = 7 give "a: 3;
    // b: 7; ". A new order or name therefore breaks the match with recorded checksums. The seed is
    // not included, so a new seed alone is no change.
    for (auto* parameter : parameters)
    {
        if (parameter->excludedFromChecksum)
            continue;

        // A parameter left out at its default can be added later without altering the checksum of
        // slots that do not use it.
        if (parameter->inChecksumEvenIfDefault || ! parameter->isDefaultValue (slot))
            text << parameter->getString (slot);
    }

    return text;
}

juce::String SubProject::getChecksumForParameters (int slot)
{
    return juce::MD5 (getChecksumText (slot).toUTF8()).toHexString();
}

void SubProject::generateHasFinishedSuccessfully()
{
    if (currentSlot >= 0)
        parametersChecksums.set (currentSlot, getChecksumForParameters (-1));

    calculateGenerateButtonActiveState();

    if (pluginModel != nullptr)
        pluginModel->informHostAboutChanges();
}

bool SubProject::conditionHolds (const RandomizeCondition& condition) const
{
    if (condition.valueType != "string" || condition.parameter == nullptr)
        return false;

    const auto value = condition.parameter->getValue (condition.parameter->currentSlot);

    // An empty condition value is contained in every text; an operation other than the two here
    // never holds.
    if (condition.operation == "contains")
        return condition.value.isEmpty() || value.contains (condition.value);

    if (condition.operation == "isNot")
        return value != condition.value;

    return false;
}

void SubProject::calculateGenerateButtonActiveState()
{
    callBeforeCalculateGenerateButtonActiveState();

    bool enabled = false;
    // One condition that holds is enough; without conditions the button is disabled.
    for (const auto& condition : randomizeConditions)
        enabled = enabled || conditionHolds (condition);

    if (generateButton != nullptr)
        generateButton->setEnabled (enabled);
}

void SubProject::addRandomizeCondition (SubProjectParameterString* parameter, juce::String operation, juce::String value)
{
    randomizeConditions.add ({ parameter, "string", operation, value });
}

void SubProject::restartCheckTimer (bool forString)
{
    const int delay = forString ? stringCheckDelayMs : checkDelayMs;
    // Each call moves the due time, so a burst ends in one check: number changes at 0 and 300 ms
    // with a delay of 400 are checked at 700 ms. A text change meanwhile cuts the wait to 2 ms,
    // and that one check covers the numbers too.
    checkDueMs = clock->nowMs() + delay;
    startTimer (delay);
}

void SubProject::timerCallback()
{
    // A timer may fire a little early; the check waits for the whole delay.
    const double remaining = checkDueMs - clock->nowMs();
    if (remaining > 0.0)
    {
        // Rounded up so that the next wake-up does not come before the due time again: 2.3 ms left
        // gives 3.
        startTimer (juce::jmax (1, (int) std::ceil (remaining)));
        return;
    }

    const bool changed = getChecksumForParameters (-1) != parametersChecksums[currentSlot];
    sendActionMessage (changed ? changedParametersMessage : noChangedParametersMessage);
    // A JUCE timer repeats until stopped; this makes it one check per settled change.
    stopTimer();
}

bool SubProject::loadPreset (const std::function<bool()>& load)
{
    callBeforePresetLoad();
    const bool loaded = load != nullptr && load();
    // Cleared whatever happened: a later restore must not take this load's remembered state.
    callAfterPresetLoadAttempt();
    return loaded;
}

//==================================================================================================
juce::XmlElement* SubProject::getXml (int slot)
{
    if (slot == -1)
        slot = currentSlot;

    auto* element = new juce::XmlElement (xmlTag);
    element->setAttribute ("versionCode", Tools::getSmallVersionString (version));
    element->setAttribute ("projectName", getProjectName());
    // setFromXml takes the slot from its argument and does not read this attribute, so one slot's
    // element can be restored into another.
    element->setAttribute ("index", slot);
    element->setAttribute ("rndSeed", getSeed (slot));
    element->setAttribute ("parametersChecksum", parametersChecksums[slot]);

    for (auto* parameter : parameters)
    {
        // The casts rely on getValueType naming the real class; a parameter with any other type
        // text is not saved.
        const auto type = parameter->getValueType();

        if (type == "double")
            element->setAttribute (parameter->name, static_cast<SubProjectParameterDouble*> (parameter)->getValue (slot));
        else if (type == "int")
            element->setAttribute (parameter->name, static_cast<SubProjectParameterInt*> (parameter)->getValue (slot));
        else if (type == "string")
            element->setAttribute (parameter->name, static_cast<SubProjectParameterString*> (parameter)->getValue (slot));
        else if (type == "stateComponent")
            element->setAttribute (parameter->name, static_cast<SubProjectStateComponent*> (parameter)->getValue (slot));
    }

    return element;
}

bool SubProject::setFromXml (juce::XmlElement* element, int slot)
{
    if (slot == -1)
        slot = currentSlot;

    // Both refusals come before the first write, so a refused element leaves seed, checksum and
    // values as they were. An element without projectName is accepted.
    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (xmlTag)
        || (element->hasAttribute ("projectName") && element->getStringAttribute ("projectName") != getProjectName()))
    {
        lastErrorMessage = differentProductText;
        return false;
    }

    // Compared in their short forms: a third part ("1.2.7") marks no change of this element.
    const auto smallVersion = Tools::getSmallVersionString (version);
    const auto elementVersion = Tools::getSmallVersionString (element->getStringAttribute ("versionCode", "1.0"));

    if (elementVersion != smallVersion && Tools::isVersionString1BiggerThanVersionString2 (elementVersion, smallVersion))
    {
        lastErrorMessage = newerVersionText;
        return false;
    }

    // Every number below comes from a file or the clipboard: read saturated, kept within the
    // parameter's range, so that no stored text can make a generator loop, overflow or divide by 0.
    const int seed = element->hasAttribute ("rndSeed") ? StringTools::readSaturatedInt (element->getStringAttribute ("rndSeed"))
                                                       : initialSeed;
    rndSeed = seed;
    if (slot >= 0)
        rndSeeds.set (slot, seed);
    // The working seed belongs to the current slot: restoring slot 5 while slot 0 is current must
    // leave slot 0's seed in rndSeed.
    rndSeed = getSeed (currentSlot);

    // Kept as saved, not recomputed: if a value below ends up different from the saved one, for
    // instance limited to its range, the check notices and reports a change.
    if (slot >= 0)
        parametersChecksums.set (slot, element->getStringAttribute ("parametersChecksum"));

    for (auto* parameter : parameters)
    {
        const auto type = parameter->getValueType();
        const bool present = element->hasAttribute (parameter->name);
        const auto text = element->getStringAttribute (parameter->name);

        if (type == "double")
        {
            auto* p = static_cast<SubProjectParameterDouble*> (parameter);
            auto value = present ? StringTools::readDouble (text, p->defaultValue) : p->defaultValue;
            // A NaN would pass through jlimit, because its comparisons with both limits are false.
            if (! std::isfinite (value))
                value = p->defaultValue;
            // Stored without notification, since a valueChange message could draw a new seed over
            // the restored one.
            p->setValue (juce::jlimit (p->minimum, p->maximum, value), slot, false);
        }
        else if (type == "int")
        {
            auto* p = static_cast<SubProjectParameterInt*> (parameter);
            const int value = present ? StringTools::readSaturatedInt (text) : p->defaultValue;
            p->setValue (juce::jlimit (p->minimum, p->maximum, value), slot, false);
        }
        else if (type == "string")
        {
            auto* p = static_cast<SubProjectParameterString*> (parameter);
            p->setValue (present ? text : p->defaultValue, slot, false);
        }
        else if (type == "stateComponent")
        {
            auto* p = static_cast<SubProjectStateComponent*> (parameter);
            p->setValue (present ? text : p->defaultValue, slot, false);
        }
    }

    // Sent once all values are in place; this refreshes the editors and restarts the check but
    // keeps the restored seed.
    for (auto* parameter : parameters)
        parameter->sendActionMessage (SubProjectParameter::valueChangeWithoutNewSeedMessage);

    callAfterLoadButBeforeGenerate();
    calculateGenerateButtonActiveState();
    return true;
}

//==================================================================================================
void SubProject::setMainComponent (juce::Component* component, const PageHeaderFactory& makePageHeader)
{
    mainComponent = component;

    if ((showOctaveInPageHeader || showPageHeader || showSwingInPageHeader) && makePageHeader && component != nullptr)
    {
        pageHeaderBar = makePageHeader (getCurrentPage());

        if (pageHeaderBar != nullptr)
            component->addAndMakeVisible (*pageHeaderBar);
    }

    // The panel is what regenerates; a slot restored while there was none is checked now.
    if (component != nullptr)
        restartCheckTimer (true);
}

void SubProject::retargetPageHeaderBar (PageModel* page)
{
    if (pageHeaderBar != nullptr)
        pageHeaderBar->setNewPageModel (page);
}

void SubProject::mainComponentWasResized()
{
    if (mainComponent == nullptr)
        return;

    for (auto* parameter : parameters)
    {
        if (parameter->editor == nullptr)
            continue;

        const auto& e = parameter->editorBounds;
        parameter->editor->setBounds (e.x, e.y, e.width, e.height);

        if (parameter->showsDisplayName())
        {
            const auto& l = parameter->displayLabelBounds;
            parameter->displayLabel.setBounds (l.x, l.y, l.width, l.height);
        }
    }

    if (pageHeaderBar != nullptr)
    {
        const int w = mainComponent->getWidth();
        const int h = mainComponent->getHeight();
        // A panel 300 high gets the bar at y 250; one only 30 high is covered by it from y 0.
        const int barHeight = juce::jmin (h, 50);
        pageHeaderBar->setBounds (0, h - barHeight, w, barHeight);
    }
}
