#include "plugin/StandaloneWindowPlace.h"

void StandaloneWindowPlace::asked (juce::Point<int> screenPlace)
{
    placeToKeep = screenPlace;
}

void StandaloneWindowPlace::painted (juce::TopLevelWindow& window)
{
    if (! placeToKeep.has_value())
        return;
    const auto place = *placeToKeep;
    placeToKeep.reset();

    // Here, inside the paint that sent the stale place, not later: a request sent after it is the
    // one the window manager carries out last.
    if (window.getScreenPosition() != place)
        window.setTopLeftPosition (place);
}
