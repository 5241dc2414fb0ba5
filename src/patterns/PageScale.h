#pragma once

#include "JuceIncludes.h"

#include <functional>

class PageModel;
class ScaleModel;

namespace PageScale
{
    // Runs change on the page's key (its ScaleModel) so that the engine, which reads the key while
    // it plays, sees the new key between two blocks; the key's change messages are sent once the
    // engine's gate is left again. Message thread.
    void change (PageModel& page, const std::function<void (ScaleModel&)>& change);
}
