// Image files from outside (the user's themes, the covers inside preset packages, the onboarding
// picture on disk) through the loader that every reader of them ends in: whatever the bytes, it
// gives an image or nothing and returns. An image it gives keeps to the decoders' size limit and
// has every pixel in memory (reading them all would fault on a missing or short pixel buffer).
#include "FuzzSupport.h"

namespace
{
    volatile juce::uint32 pixelSum = 0;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto image = juce::ImageFileFormat::loadFrom (data, size);
    if (! image.isValid())
        return 0;

    const auto width = (juce::int64) image.getWidth(), height = (juce::int64) image.getHeight();
    fuzzsupport::check (width <= 16384 && height <= 16384 && width * height <= ((juce::int64) 1 << 25),
                        "a decoded image keeps to the size limit", juce::String (width) + " x " + juce::String (height));

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    juce::uint32 sum = 0;
    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* line = pixels.getLinePointer (y);
        for (int x = 0; x < pixels.width * pixels.pixelStride; ++x)
            sum += line[x];
    }
    pixelSum = sum;   // kept, so that the reads are not optimised away
    return 0;
}
