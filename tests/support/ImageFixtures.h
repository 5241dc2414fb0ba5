#pragma once

// Image files made from an image in memory, and the damaged copies of them that reach the product
// from outside: a theme or cover cut short by a failed copy, bytes changed on a disk or in a
// download, headers that claim sizes no real file has. Header-only, so that the fuzz seed writer
// can use it too.

#include "JuceIncludes.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace imagefixtures
{
    using Bytes = std::vector<uint8_t>;

    struct DamagedImage
    {
        std::string name;
        Bytes bytes;
        // Damage inside the compressed pixels that a decoder may read past, as libjpeg reads past
        // corrupt scan data: such a file may give an image of its stated size, with wrong pixels.
        bool mayDecode = false;
    };

    inline Bytes bytesOf (const juce::MemoryOutputStream& stream)
    {
        const auto* data = static_cast<const uint8_t*> (stream.getData());
        return Bytes (data, data + stream.getDataSize());
    }

    // Replaces the file with exactly these bytes; an empty file stays (File::replaceWithData
    // deletes the file instead of writing nothing).
    inline bool writeFile (const juce::File& file, const Bytes& bytes)
    {
        if (! file.deleteFile())
            return false;
        juce::FileOutputStream out (file);
        return out.openedOk() && (bytes.empty() || out.write (bytes.data(), bytes.size()));
    }

    // Colourful enough that each format compresses it into real work for its decoder; at most 256
    // colours, so that a GIF holds it exactly.
    inline juce::Image makeTestImage (int width = 64, int height = 48)
    {
        juce::Image image (juce::Image::RGB, width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((x * 4) & 0xe0), (juce::uint8) ((y * 5) & 0xe0),
                                                      (juce::uint8) (((x + y) * 3) & 0xc0)));
        return image;
    }

    inline Bytes pngOf (const juce::Image& image)
    {
        juce::MemoryOutputStream stream;
        juce::PNGImageFormat().writeImageToStream (image, stream);
        return bytesOf (stream);
    }

    inline Bytes jpegOf (const juce::Image& image)
    {
        juce::MemoryOutputStream stream;
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.95f);
        jpeg.writeImageToStream (image, stream);
        return bytesOf (stream);
    }

    // JUCE writes no GIF. This one has a fixed palette of 3 bits of red, 3 of green and 2 of blue
    // (makeTestImage's colours exactly, any other image's approximately), holds every pixel as a
    // literal 9-bit code and clears the code table before it would grow, which every GIF decoder
    // reads.
    inline Bytes gifOf (const juce::Image& image)
    {
        std::vector<int> indices;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto colour = image.getPixelAt (x, y);
                indices.push_back ((colour.getRed() & 0xe0) | ((colour.getGreen() & 0xe0) >> 3) | ((colour.getBlue() & 0xc0) >> 6));
            }

        Bytes out { 'G', 'I', 'F', '8', '9', 'a' };
        const auto add16 = [&out] (int value) { out.push_back ((uint8_t) (value & 0xff)); out.push_back ((uint8_t) ((value >> 8) & 0xff)); };
        add16 (image.getWidth());
        add16 (image.getHeight());
        out.insert (out.end(), { 0xf7, 0, 0 });   // a global table of 256 colours
        for (int i = 0; i < 256; ++i)
            out.insert (out.end(), { (uint8_t) (i & 0xe0), (uint8_t) ((i << 3) & 0xe0), (uint8_t) ((i << 6) & 0xc0) });

        out.push_back (',');
        add16 (0);
        add16 (0);
        add16 (image.getWidth());
        add16 (image.getHeight());
        out.push_back (0);
        out.push_back (8);   // LZW minimum code size: codes of 9 bits

        Bytes packed;
        juce::uint32 bits = 0;
        int numBits = 0;
        const auto code = [&] (int value)
        {
            bits |= (juce::uint32) value << numBits;
            numBits += 9;
            while (numBits >= 8)
            {
                packed.push_back ((uint8_t) (bits & 0xff));
                bits >>= 8;
                numBits -= 8;
            }
        };
        const int clearCode = 256, endCode = 257;
        for (size_t i = 0; i < indices.size(); ++i)
        {
            if (i % 200 == 0)
                code (clearCode);
            code (indices[i]);
        }
        code (endCode);
        if (numBits > 0)
            packed.push_back ((uint8_t) (bits & 0xff));

        for (size_t start = 0; start < packed.size(); start += 255)
        {
            const auto length = std::min<size_t> (255, packed.size() - start);
            out.push_back ((uint8_t) length);
            out.insert (out.end(), packed.begin() + (std::ptrdiff_t) start, packed.begin() + (std::ptrdiff_t) (start + length));
        }
        out.push_back (0);
        out.push_back (';');
        return out;
    }

    // --- PNG ---

    inline juce::uint32 readBigEndian32 (const Bytes& bytes, size_t at)
    {
        return ((juce::uint32) bytes[at] << 24) | ((juce::uint32) bytes[at + 1] << 16) | ((juce::uint32) bytes[at + 2] << 8) | bytes[at + 3];
    }

    inline void writeBigEndian32 (Bytes& bytes, size_t at, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + (size_t) i] = (uint8_t) (value >> (24 - 8 * i));
    }

    // Offset of the first chunk of that type (its length field), or 0.
    inline size_t findPngChunk (const Bytes& png, const char* type)
    {
        for (size_t at = 8; at + 12 <= png.size(); at += 12 + readBigEndian32 (png, at))
            if (std::memcmp (png.data() + at + 4, type, 4) == 0)
                return at;
        return 0;
    }

    // Makes the chunk's checksum match its content again, so that only the change meant is wrong.
    inline void fixPngChunkCrc (Bytes& png, size_t chunk)
    {
        const auto length = readBigEndian32 (png, chunk);
        const auto crc = crc32 (crc32 (0, nullptr, 0), png.data() + chunk + 4, (uInt) (length + 4));
        writeBigEndian32 (png, chunk + 8 + length, (juce::uint32) crc);
    }

    inline Bytes withPngSize (Bytes png, juce::uint32 width, juce::uint32 height)
    {
        const auto header = findPngChunk (png, "IHDR");
        writeBigEndian32 (png, header + 8, width);
        writeBigEndian32 (png, header + 12, height);
        fixPngChunkCrc (png, header);
        return png;
    }

    inline Bytes cutTo (Bytes bytes, size_t size)
    {
        bytes.resize (std::min (size, bytes.size()));
        return bytes;
    }

    inline std::vector<DamagedImage> damagedPngs (const Bytes& good)
    {
        std::vector<DamagedImage> cases;
        const auto data = findPngChunk (good, "IDAT");
        const auto dataLength = readBigEndian32 (good, data);
        jassert (data != 0 && dataLength > 16);

        {
            auto png = good;
            png[data + 8 + dataLength] ^= 0x55;
            cases.push_back ({ "PNG with a wrong IDAT checksum", png });
        }
        cases.push_back ({ "PNG cut in half", cutTo (good, good.size() / 2) });
        cases.push_back ({ "PNG cut inside its pixel data", cutTo (good, data + 8 + dataLength / 2) });
        cases.push_back ({ "PNG signature only", cutTo (good, 8) });
        {
            // the zlib stream's own checksum, the last four bytes of the data
            auto png = good;
            png[data + 8 + dataLength - 2] ^= 0xff;
            fixPngChunkCrc (png, data);
            cases.push_back ({ "PNG whose zlib data fails its check", png });
        }
        {
            auto png = good;
            png[data + 8] ^= 0x0f;   // the zlib header's compression method
            fixPngChunkCrc (png, data);
            cases.push_back ({ "PNG with a bad zlib header", png });
        }
        {
            auto png = good;
            for (size_t i = data + 8 + 4; i < data + 8 + dataLength - 6; i += 7)
                png[i] ^= 0xa5;
            fixPngChunkCrc (png, data);
            cases.push_back ({ "PNG with garbled compressed pixels", png });
        }
        {
            auto png = good;
            png.erase (png.begin() + (std::ptrdiff_t) data, png.begin() + (std::ptrdiff_t) (data + 12 + dataLength));
            cases.push_back ({ "PNG without pixel data", png });
        }
        cases.push_back ({ "PNG claiming 1000000 x 1000000 pixels", withPngSize (good, 1000000, 1000000) });
        cases.push_back ({ "PNG claiming 30000 x 30000 pixels", withPngSize (good, 30000, 30000) });
        cases.push_back ({ "PNG claiming 2^31-1 x 1 pixels", withPngSize (good, 0x7fffffff, 1) });
        cases.push_back ({ "PNG claiming 0 x 0 pixels", withPngSize (good, 0, 0) });
        return cases;
    }

    // --- JPEG ---

    // Offset of the first marker 0xff <marker> before the scan data, or 0.
    inline size_t findJpegMarker (const Bytes& jpeg, uint8_t marker)
    {
        for (size_t at = 2; at + 4 <= jpeg.size();)
        {
            if (jpeg[at] != 0xff)
                return 0;
            if (jpeg[at + 1] == marker)
                return at;
            if (jpeg[at + 1] == 0xda)
                return 0;
            at += 2 + (((size_t) jpeg[at + 2] << 8) | jpeg[at + 3]);
        }
        return 0;
    }

    inline Bytes withJpegSize (Bytes jpeg, int width, int height)
    {
        const auto frame = findJpegMarker (jpeg, 0xc0);
        jpeg[frame + 5] = (uint8_t) (height >> 8);
        jpeg[frame + 6] = (uint8_t) height;
        jpeg[frame + 7] = (uint8_t) (width >> 8);
        jpeg[frame + 8] = (uint8_t) width;
        return jpeg;
    }

    inline std::vector<DamagedImage> damagedJpegs (const Bytes& good)
    {
        std::vector<DamagedImage> cases;
        const auto scan = findJpegMarker (good, 0xda);
        const auto scanHeaderEnd = scan + 2 + (((size_t) good[scan + 2] << 8) | good[scan + 3]);
        jassert (findJpegMarker (good, 0xc0) != 0 && scan != 0);

        cases.push_back ({ "JPEG cut in half", cutTo (good, good.size() / 2) });
        cases.push_back ({ "JPEG cut after its headers", cutTo (good, scanHeaderEnd) });
        cases.push_back ({ "JPEG cut inside its headers", cutTo (good, scan / 2) });
        cases.push_back ({ "JPEG start marker only", cutTo (good, 20) });
        {
            // every component of the scan names Huffman tables 3, which the file never defines
            auto jpeg = good;
            const int components = jpeg[scan + 4];
            for (int i = 0; i < components; ++i)
                jpeg[scan + 6 + (size_t) (2 * i)] = 0x33;
            cases.push_back ({ "JPEG whose scan names missing tables", jpeg });
        }
        {
            auto jpeg = good;
            for (size_t i = scanHeaderEnd + 3; i + 2 < jpeg.size(); i += 5)
                if (jpeg[i] != 0xff && jpeg[i - 1] != 0xff)
                    jpeg[i] ^= 0x5a;
            cases.push_back ({ "JPEG with garbled scan data", jpeg, true });
        }
        cases.push_back ({ "JPEG claiming 65500 x 65500 pixels", withJpegSize (good, 65500, 65500) });
        cases.push_back ({ "JPEG claiming 0 pixels high", withJpegSize (good, 64, 0) });
        return cases;
    }

    // --- GIF ---

    inline constexpr size_t gifDescriptor = 6 + 7 + 256 * 3;   // the ',' of the image descriptor

    inline Bytes withGifFrameSize (Bytes gif, int width, int height)
    {
        for (size_t at : { (size_t) 6, gifDescriptor + 5 })
        {
            gif[at] = (uint8_t) width;
            gif[at + 1] = (uint8_t) (width >> 8);
            gif[at + 2] = (uint8_t) height;
            gif[at + 3] = (uint8_t) (height >> 8);
        }
        return gif;
    }

    inline std::vector<DamagedImage> damagedGifs (const Bytes& good)
    {
        std::vector<DamagedImage> cases;
        jassert (good[gifDescriptor] == ',');
        const auto pixels = gifDescriptor + 10;   // the LZW minimum code size

        cases.push_back ({ "GIF cut in half", cutTo (good, good.size() / 2) });
        cases.push_back ({ "GIF cut inside its colour table", cutTo (good, 100) });
        cases.push_back ({ "GIF cut after its image descriptor", cutTo (good, pixels + 1) });
        {
            auto gif = good;
            gif[pixels] = 12;
            cases.push_back ({ "GIF with 12-bit starting codes", gif });
        }
        {
            auto gif = good;
            gif[pixels] = 0x3f;
            cases.push_back ({ "GIF with 63-bit starting codes", gif });
        }
        {
            auto gif = good;
            gif[pixels] = 3;   // the 9-bit codes read as 4-bit ones: far more codes than pixels say
            cases.push_back ({ "GIF whose codes do not match its code size", gif, true });
        }
        {
            auto gif = good;
            for (size_t i = pixels + 3; i + 2 < gif.size(); i += 3)
                if (((i - pixels - 1) % 256) != 0)
                    gif[i] = (uint8_t) (gif[i] * 37 + 11);
            cases.push_back ({ "GIF with garbled codes", gif, true });
        }
        cases.push_back ({ "GIF frame 0 pixels wide", withGifFrameSize (good, 0, 48) });
        cases.push_back ({ "GIF claiming 65535 x 65535 pixels", withGifFrameSize (good, 65535, 65535) });
        return cases;
    }

    inline std::vector<DamagedImage> allDamagedImages (const juce::Image& image)
    {
        std::vector<DamagedImage> cases { { "empty file", {} } };
        for (auto&& group : { damagedPngs (pngOf (image)), damagedJpegs (jpegOf (image)), damagedGifs (gifOf (image)) })
            cases.insert (cases.end(), group.begin(), group.end());
        return cases;
    }
}
