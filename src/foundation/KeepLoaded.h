#pragma once

#include "JuceIncludes.h"

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace keeploaded
{
    // Keeps the shared library that holds the given code loaded for the life of the process, even
    // once whoever loaded it unloads it; false where that cannot be done.
    inline bool keepLibraryOf (void* code)
    {
       #if JUCE_LINUX || JUCE_BSD
        Dl_info info {};
        if (dladdr (code, &info) == 0 || info.dli_fname == nullptr)
            return false;
        return dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
       #else
        juce::ignoreUnused (code);
        return false;
       #endif
    }
}
