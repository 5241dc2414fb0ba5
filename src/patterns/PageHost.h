#pragma once

#include "JuceIncludes.h"

class EngineGate;
class InputTransformer;
class PageModel;
class PageXmlExtension;
class PatternModel;
class PluginModel;

// What pages and patterns ask of the plug-in model that owns them. The plug-in model implements
// it; pages and patterns know only this.
class PageHost
{
public:
    virtual ~PageHost() = default;

    // The pattern registry: creation may run on several threads; a lookup takes no lock.
    virtual PatternModel* createNewPatternModelAndAddItToTheMap (juce::String patternString) = 0;
    virtual PatternModel* getPatternModelForId (int id) const noexcept = 0;

    // A patch is being built or rendered: pages, patterns and steps send no messages meanwhile.
    virtual bool isRenderingPatch() const noexcept = 0;
    // Counts a change of the plug-in state for the host.
    virtual void informHostAboutChanges() = 0;
    // The model-wide input transformer, last in the chain of chord-change codes.
    virtual InputTransformer& getHostInputTransformer() noexcept = 0;

    // Engine commands; the engine carries them out between two blocks.
    virtual void stopRunningSequencers() = 0;
    virtual void removeAllInputNotesFromRunningSequencers (bool clearHeldNotes) = 0;
    virtual void applyTimingRestart() = 0;
    // Held for the stores with which a page, pattern or step changes what the engine reads.
    virtual EngineGate& getEngineGate() noexcept = 0;
    // The same gate, for a change of that page (null: of a pattern that no page lists) that the
    // calling thread is about to make.
    virtual EngineGate& getEngineGateToChange (const PageModel*) noexcept { return getEngineGate(); }

    // The sub-project's part of every page's XML; null without a sub-project.
    virtual PageXmlExtension* getPageXmlExtension() = 0;

    // Copies a pattern's settings and steps into another one, as a pattern file would carry them.
    virtual bool copyPatternThroughXml (PatternModel& source, PatternModel& target) = 0;

    // The plug-in model itself, for the views and models above this layer that reach it through a
    // page or a pattern; never followed here.
    virtual PluginModel* getPluginModel() noexcept = 0;
};
