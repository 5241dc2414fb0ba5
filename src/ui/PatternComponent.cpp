#include "ui/PatternComponent.h"

#include "patterns/PatternModel.h"

PatternComponent::PatternComponent (PatternModel* pattern, bool first, PluginModel* model)
    : patternModel (pattern), pluginModel (model), isFirst (first)
{
    if (patternModel != nullptr)
        patternModel->addActionListener (this);
}

PatternComponent::~PatternComponent()
{
    if (patternModel != nullptr)
        patternModel->removeActionListener (this);
}

void PatternComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff101010));
    g.drawHorizontalLine (getHeight() - 1, 0.0f, (float) getWidth());
}

bool PatternComponent::rebindTo (PatternModel* pattern)
{
    const bool looksDifferent = patternModel == nullptr || pattern == nullptr
                                || patternModel->active != pattern->active
                                || patternModel->inputSource != pattern->inputSource;

    if (patternModel != nullptr)
        patternModel->removeActionListener (this);
    patternModel = pattern;
    if (patternModel != nullptr)
        patternModel->addActionListener (this);

    setDisplayFromModel();
    if (looksDifferent)
        repaint();
    return looksDifferent;
}
