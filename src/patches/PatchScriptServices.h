#pragma once

#include "JuceIncludes.h"

// What patches and their page scripts need of the pattern generator that owns them: the tables
// its library reader fills, the unique-name counter, the seed hash of the confirmed chord
// progression and the gate of the patch messages. The generator model implements it; patches
// only hold a pointer, so this layer never includes the generator.
//
// Threads: the tables and the hash are read on the rendering thread while patches render and must
// not change during a render; the name counter is used while the library is built.
class PatchScriptServices
{
public:
    virtual ~PatchScriptServices() = default;

    // The pattern strings of a collection, in script order; null when there is no collection of
    // that name (exact, case-sensitive).
    virtual const juce::StringArray* findCollection (const juce::String& name) const = 0;

    // Developer mode only: the script line numbers that define a pattern string. False when the
    // map has no entry for it.
    virtual bool findDeveloperInfo (const juce::String& patternString, juce::String& lineNumbers) const = 0;

    // Counts one more patch with this base name and returns the count (1 for the first).
    virtual int countPatchWithBaseName (const juce::String& baseName) = 0;

    // Seed hash of the confirmed chord progression and scale; 0 while none is confirmed.
    virtual int getHashCodeForChordsAndScale() const = 0;

    // Patch messages are sent only while this holds.
    virtual bool arePatchMessagesEnabled() const = 0;
};
