#include "ImageFixtures.h"
#include "TestSupport.h"
#include "foundation/OutsideFile.h"

#include <functional>

using imagefixtures::Bytes;

namespace
{
    struct Reader
    {
        const char* name;
        std::function<juce::Image (const Bytes&)> read;
    };

    juce::Image decodeWith (juce::ImageFileFormat&& format, const Bytes& bytes)
    {
        juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
        return format.decodeImage (stream);
    }

    // Every way an image file's bytes become an image here: the outside-file reader that themes,
    // covers and the onboarding picture go through, the framework's sniffing loader (the image
    // cache's), and each format's own decoder, which is also given the other formats' files.
    std::vector<Reader> readers (const juce::File& folder)
    {
        return {
            { "OutsideFile::loadImage", [folder] (const Bytes& bytes)
              {
                  const auto file = folder.getChildFile ("image.png");
                  if (! imagefixtures::writeFile (file, bytes))
                      ADD_FAILURE() << "cannot write " << file.getFullPathName();
                  return OutsideFile::loadImage (file);
              } },
            { "ImageFileFormat::loadFrom", [] (const Bytes& bytes) { return juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size()); } },
            { "ImageCache::getFromMemory", [] (const Bytes& bytes)
              {
                  // the cache knows images by their data's address, which the next file may reuse
                  juce::ImageCache::releaseUnusedImages();
                  return juce::ImageCache::getFromMemory (bytes.data(), (int) bytes.size());
              } },
            { "PNGImageFormat", [] (const Bytes& bytes) { return decodeWith (juce::PNGImageFormat(), bytes); } },
            { "JPEGImageFormat", [] (const Bytes& bytes) { return decodeWith (juce::JPEGImageFormat(), bytes); } },
            { "GIFImageFormat", [] (const Bytes& bytes) { return decodeWith (juce::GIFImageFormat(), bytes); } },
        };
    }

    int largestChannelDifference (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
    }
}

// A damaged image file (cut short, a wrong checksum, broken compressed data, a header that claims
// an absurd size, nothing at all) is an image that does not decode: every reader gives an invalid
// image and the process goes on. JUCE's PNG loader used to let libpng jump back into a finished
// function on the first error, its JPEG loader let libjpeg go on after a fatal error, and its GIF
// loader wrote past its tables; each of these crashed the process.
TEST (DamagedImage, EveryReaderRefusesEveryDamagedImageAndGoesOn)
{
    testsupport::TemporaryFolder temporary;
    const auto image = imagefixtures::makeTestImage();
    const auto damaged = imagefixtures::allDamagedImages (image);

    for (const auto& reader : readers (temporary.get()))
        for (const auto& c : damaged)
        {
            SCOPED_TRACE (std::string (reader.name) + ": " + c.name);
            const auto decoded = reader.read (c.bytes);
            if (c.mayDecode && decoded.isValid())
                EXPECT_EQ (decoded.getBounds(), image.getBounds()) << "a decoder that reads past the damage keeps the stated size";
            else
                EXPECT_FALSE (decoded.isValid());
        }
}

// Decoding stays exact: the sound files of each format decode to the image they were made from,
// through each reader that takes the format, after all the damaged ones.
TEST (DamagedImage, SoundImagesStillDecodeToTheirPixels)
{
    testsupport::TemporaryFolder temporary;
    const auto image = imagefixtures::makeTestImage();
    for (const auto& c : imagefixtures::allDamagedImages (image))
        juce::ignoreUnused (juce::ImageFileFormat::loadFrom (c.bytes.data(), c.bytes.size()));

    // JPEG is lossy: its pixels are compared on average, the others exactly.
    struct Sound { const char* format; Bytes bytes; double averageTolerance; };
    const Sound sounds[] = {
        { "PNG", imagefixtures::pngOf (image), 0.0 },
        { "GIF", imagefixtures::gifOf (image), 0.0 },
        { "JPEG", imagefixtures::jpegOf (image), 16.0 },
    };

    for (const auto& reader : readers (temporary.get()))
        for (const auto& sound : sounds)
        {
            const std::string readerName (reader.name);
            if (readerName.find ("ImageFormat") != std::string::npos && readerName.rfind (sound.format, 0) != 0)
                continue;   // a format's own decoder takes only its format

            SCOPED_TRACE (readerName + ": " + sound.format);
            const auto decoded = reader.read (sound.bytes);
            ASSERT_TRUE (decoded.isValid());
            ASSERT_EQ (decoded.getBounds(), image.getBounds());

            double total = 0.0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    total += largestChannelDifference (decoded.getPixelAt (x, y), image.getPixelAt (x, y));
            EXPECT_LE (total / (image.getWidth() * image.getHeight()), sound.averageTolerance);
        }
}
