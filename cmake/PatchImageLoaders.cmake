# JUCE 7.0.5's image loaders, compiled from patched copies in juce_graphics, so that a damaged image
# file is an image that does not decode instead of a crash; the packaged module is left as it is.
# The project reads images that come from anywhere (the user's themes, the covers inside preset
# packages, the onboarding picture on disk), and every reader goes through these loaders.
#
# - PNG: with the system's libpng, JUCE's error callback only called setjmp and returned; libpng
#   then jumped to that finished frame, so every decoding error (a wrong checksum, a file cut short,
#   broken zlib data) ended the process. Patched, the callback jumps back to the loader's function
#   that is running, which gives up. A read that comes up short is an error (libpng used to decode
#   what the buffer held before).
# - JPEG: libjpeg's fatal-error handler set a flag and returned, and libjpeg went on as if it had
#   not returned (a scan naming a missing Huffman table reads through a null pointer). Patched, each
#   libjpeg call runs in a function of its own that the handler jumps back to; the data running out
#   is such an error too, where it used to make libjpeg wait for more that never came.
# - GIF: JUCE's own decoder trusted the file: a starting code size above 8 wrote past its code
#   table, a frame 0 pixels wide wrote past the image, a cyclic code chain past its stack, a pixel
#   index above 255 read past the palette, and data that ran out left it reading its buffer at -2
#   and decoding garbage. Patched, each of these ends the decoding; a frame whose data ends before
#   its last pixel is not an image.
# - All three refuse an image larger than 16384 pixels a side or 2^25 pixels in all before they
#   allocate for it: a header that claims a million by a million pixels asked for terabytes, and the
#   failed allocation was then written to.
#
# Included from JuceLibrary.cmake, which compiles the module from a copy of its unity file beside
# the patched files. Configuration stops when the packaged files no longer hold the lines the patch
# expects (a new JUCE version must be looked at again).

include(${CMAKE_CURRENT_LIST_DIR}/JucePatch.cmake)

set(_formats_dir ${JUCE_MODULES_DIR}/juce_graphics/image_formats)
set(_patched_formats_dir ${CMAKE_BINARY_DIR}/patched_juce/juce_graphics/image_formats)

# One size limit for the three loaders, each given its own copy.
set(_size_limit [=[
    // Patched (the project's cmake/PatchImageLoaders.cmake): no decoder allocates for a size that
    // no image this program shows can have, whatever a damaged header claims.
    static bool isDecodableImageSize (int64 width, int64 height) noexcept
    {
        return width > 0 && height > 0 && width <= 16384 && height <= 16384 && width * height <= ((int64) 1 << 25);
    }
]=])

# --- PNG ---
set(_png_helpers_before [=[
namespace PNGHelpers
{
    using namespace pnglibNamespace;
]=])
set(_png_helpers_after "${_png_helpers_before}${_size_limit}")

set(_png_read_before [=[
        static_cast<InputStream*> (png_get_io_ptr (png))->read (data, (int) length);
]=])
set(_png_read_after [=[
        // Patched (cmake/PatchImageLoaders.cmake): a file that ends early is an error.
        if (static_cast<InputStream*> (png_get_io_ptr (png))->read (data, (int) length) != (int) length)
            png_error (png, "Read Error");
]=])

set(_png_error_before [=[
       #ifdef PNG_SETJMP_SUPPORTED
        setjmp(png_jmpbuf(p));
       #else
        longjmp (*(jmp_buf*) p->error_ptr, 1);
       #endif
]=])
set(_png_error_after [=[
        // Patched (cmake/PatchImageLoaders.cmake): back to the setjmp of readHeader or
        // readImageData, whichever is running; neither holds an object with a destructor.
        longjmp (*static_cast<jmp_buf*> (png_get_error_ptr (p)), 1);
]=])

set(_png_size_before [=[
                          &interlaceType, nullptr, nullptr);
]=])
set(_png_size_after [=[
                          &interlaceType, nullptr, nullptr);

            if (! isDecodableImageSize ((int64) width, (int64) height))   // Patched
                return false;
]=])

set(_png_buffer_before [=[
            HeapBlock<png_bytep> rows (height);
]=])
set(_png_buffer_after [=[
            HeapBlock<png_bytep> rows (height);

            if (tempBuffer == nullptr || rows == nullptr)   // Patched
                return Image();
]=])

halvorsine_patch_juce_file(${_formats_dir}/juce_PNGLoader.cpp ${_patched_formats_dir}/juce_PNGLoader.cpp
    _png_helpers_before _png_helpers_after _png_read_before _png_read_after _png_error_before _png_error_after
    _png_size_before _png_size_after _png_buffer_before _png_buffer_after)

# --- JPEG ---
set(_jpeg_helpers_before [=[
namespace JPEGHelpers
{
    using namespace jpeglibNamespace;
]=])
set(_jpeg_helpers_after "${_jpeg_helpers_before}${_size_limit}")

set(_jpeg_handler_before [=[
    static void fatalErrorHandler (j_common_ptr p)          { *((bool*) (p->client_data)) = true; }
]=])
set(_jpeg_handler_after [=[
    static void fatalErrorHandler (j_common_ptr p)          { *((bool*) (p->client_data)) = true; }

    // Patched (cmake/PatchImageLoaders.cmake): libjpeg must not go on after a fatal error. The
    // decoder's handler jumps back to guardedCall, the function that runs the libjpeg call (and
    // holds nothing with a destructor); the decoder then sees hasFailed and gives up.
    struct JpegDecodingFailure
    {
        bool hasFailed = false;
        jmp_buf jump;
    };

    static void decodingErrorHandler (j_common_ptr p)
    {
        auto* failure = static_cast<JpegDecodingFailure*> (p->client_data);
        failure->hasFailed = true;
        longjmp (failure->jump, 1);
    }

    template <typename LibjpegCall>
    static bool guardedCall (j_decompress_ptr decompStruct, LibjpegCall&& call)
    {
        auto* failure = static_cast<JpegDecodingFailure*> (decompStruct->client_data);
        if (failure->hasFailed)
            return false;

        if (setjmp (failure->jump) == 0)
            call();

        return ! failure->hasFailed;
    }
]=])

set(_jpeg_fill_before [=[
    static boolean jpegFill (j_decompress_ptr)
    {
        return 0;
    }
]=])
set(_jpeg_fill_after [=[
    static boolean jpegFill (j_decompress_ptr decompStruct)
    {
        // Patched (cmake/PatchImageLoaders.cmake): the whole file is in the buffer, so asking for
        // more means that it was cut short.
        ERREXIT (decompStruct, JERR_INPUT_EOF);
        return 0;
    }
]=])

set(_jpeg_create_before [=[
        struct jpeg_error_mgr jerr;
        setupSilentErrorHandler (jerr);
        jpegDecompStruct.err = &jerr;

        jpeg_create_decompress (&jpegDecompStruct);

        jpegDecompStruct.src = (jpeg_source_mgr*)(jpegDecompStruct.mem->alloc_small)
            ((j_common_ptr)(&jpegDecompStruct), JPOOL_PERMANENT, sizeof (jpeg_source_mgr));

        bool hasFailed = false;
        jpegDecompStruct.client_data = &hasFailed;
]=])
set(_jpeg_create_after [=[
        struct jpeg_error_mgr jerr;
        setupSilentErrorHandler (jerr);
        jerr.error_exit = decodingErrorHandler;   // Patched
        jpegDecompStruct.err = &jerr;

        JpegDecodingFailure failure;
        jpegDecompStruct.client_data = &failure;
        const bool& hasFailed = failure.hasFailed;
        jpegDecompStruct.mem = nullptr;

        if (! guardedCall (&jpegDecompStruct, [&]
        {
            jpeg_create_decompress (&jpegDecompStruct);

            jpegDecompStruct.src = (jpeg_source_mgr*)(jpegDecompStruct.mem->alloc_small)
                ((j_common_ptr)(&jpegDecompStruct), JPOOL_PERMANENT, sizeof (jpeg_source_mgr));
        }))
        {
            if (jpegDecompStruct.mem != nullptr)
                jpeg_destroy_decompress (&jpegDecompStruct);
            return image;
        }
]=])

set(_jpeg_header_before [=[
        jpeg_read_header (&jpegDecompStruct, TRUE);

        if (! hasFailed)
        {
            jpeg_calc_output_dimensions (&jpegDecompStruct);

            if (! hasFailed)
            {
                const int width  = (int) jpegDecompStruct.output_width;
                const int height = (int) jpegDecompStruct.output_height;

                jpegDecompStruct.out_color_space = JCS_RGB;

                JSAMPARRAY buffer
                    = (*jpegDecompStruct.mem->alloc_sarray) ((j_common_ptr) &jpegDecompStruct,
                                                             JPOOL_IMAGE,
                                                             (JDIMENSION) width * 3, 1);

                if (jpeg_start_decompress (&jpegDecompStruct) && ! hasFailed)
]=])
set(_jpeg_header_after [=[
        guardedCall (&jpegDecompStruct, [&] { jpeg_read_header (&jpegDecompStruct, TRUE); });   // Patched

        if (! hasFailed)
        {
            guardedCall (&jpegDecompStruct, [&] { jpeg_calc_output_dimensions (&jpegDecompStruct); });

            if (! hasFailed && isDecodableImageSize (jpegDecompStruct.output_width, jpegDecompStruct.output_height))
            {
                const int width  = (int) jpegDecompStruct.output_width;
                const int height = (int) jpegDecompStruct.output_height;

                jpegDecompStruct.out_color_space = JCS_RGB;

                JSAMPARRAY buffer = nullptr;
                boolean started = FALSE;
                guardedCall (&jpegDecompStruct, [&]
                {
                    buffer = (*jpegDecompStruct.mem->alloc_sarray) ((j_common_ptr) &jpegDecompStruct,
                                                                    JPOOL_IMAGE,
                                                                    (JDIMENSION) width * 3, 1);
                    started = jpeg_start_decompress (&jpegDecompStruct);
                });

                // Patched: the decompressor must give the three channels the loop copies.
                if (started && ! hasFailed && jpegDecompStruct.output_components == 3
                     && (int) jpegDecompStruct.output_width == width && (int) jpegDecompStruct.output_height == height)
]=])

set(_jpeg_scanline_before [=[
                        jpeg_read_scanlines (&jpegDecompStruct, buffer, 1);

                        if (hasFailed)
                            break;
]=])
set(_jpeg_scanline_after [=[
                        // Patched: a scan line that does not come is a failure too.
                        JDIMENSION linesRead = 0;
                        guardedCall (&jpegDecompStruct, [&] { linesRead = jpeg_read_scanlines (&jpegDecompStruct, buffer, 1); });

                        if (hasFailed || linesRead != 1)
                            break;
]=])

set(_jpeg_finish_before [=[
                    if (! hasFailed)
                        jpeg_finish_decompress (&jpegDecompStruct);
]=])
set(_jpeg_finish_after [=[
                    if (! hasFailed && (int) jpegDecompStruct.output_scanline == height)
                        guardedCall (&jpegDecompStruct, [&] { jpeg_finish_decompress (&jpegDecompStruct); });

                    // Patched: an image that failed on its way is not an image.
                    if (hasFailed || (int) jpegDecompStruct.output_scanline != height)
                        image = Image();
]=])

halvorsine_patch_juce_file(${_formats_dir}/juce_JPEGLoader.cpp ${_patched_formats_dir}/juce_JPEGLoader.cpp
    _jpeg_helpers_before _jpeg_helpers_after _jpeg_handler_before _jpeg_handler_after
    _jpeg_fill_before _jpeg_fill_after _jpeg_create_before _jpeg_create_after
    _jpeg_header_before _jpeg_header_after _jpeg_scanline_before _jpeg_scanline_after
    _jpeg_finish_before _jpeg_finish_after)

# --- GIF ---
set(_gif_global_palette_before [=[
        if ((buf[0] & 0x80) != 0)
            readPalette (numColours);
]=])
set(_gif_global_palette_after [=[
        if ((buf[0] & 0x80) != 0)
            if (! readPalette (numColours))   // Patched (cmake/PatchImageLoaders.cmake)
                return;
]=])

set(_gif_frame_before [=[
                image = Image (transparent >= 0 ? Image::ARGB : Image::RGB,
                               imageWidth, imageHeight, transparent >= 0);

                image.getProperties()->set ("originalImageHadAlpha", transparent >= 0);

                readImage ((buf[8] & 0x40) != 0, transparent);
]=])
set(_gif_frame_after [=[
                if (! isDecodableImageSize (imageWidth, imageHeight))   // Patched
                    break;

                image = Image (transparent >= 0 ? Image::ARGB : Image::RGB,
                               imageWidth, imageHeight, transparent >= 0);

                image.getProperties()->set ("originalImageHadAlpha", transparent >= 0);

                // Patched: a frame whose data fails before its last pixel is not an image.
                if (! readImage ((buf[8] & 0x40) != 0, transparent))
                    image = Image();
]=])

set(_gif_size_before [=[
    bool getSizeFromHeader (int& w, int& h)
]=])
set(_gif_size_after "${_size_limit}
${_gif_size_before}")

set(_gif_palette_before [=[
            input.read (rgb, 3);
]=])
set(_gif_palette_after [=[
            if (input.read (rgb, 3) != 3)   // Patched
                return false;
]=])

set(_gif_chain_before [=[
            while (code >= clearCode)
            {
                *sp++ = table[1][code];
]=])
set(_gif_chain_after [=[
            while (code >= clearCode)
            {
                // Patched: a chain longer than the stack is a cycle of damaged codes; the
                // last slot stays free for the first code below.
                if (sp >= stack + 2 * maxGifCode - 1)
                    return -2;

                *sp++ = table[1][code];
]=])

set(_gif_block_before [=[
            buffer[0] = buffer [lastByteIndex - 2];
            buffer[1] = buffer [lastByteIndex - 1];

            const int n = readDataBlock (buffer + 2);

            if (n == 0)
                finished = true;
]=])
set(_gif_block_after [=[
            // Patched: the first block has no bytes before it to keep, and data that ends
            // without its closing block ends the codes.
            if (lastByteIndex >= 2)
            {
                buffer[0] = buffer [lastByteIndex - 2];
                buffer[1] = buffer [lastByteIndex - 1];
            }

            const int n = readDataBlock (buffer + 2);

            if (n < 0)
            {
                finished = true;
                return -1;
            }

            if (n == 0)
                finished = true;
]=])

set(_gif_start_before [=[
        initialise (c);
]=])
set(_gif_start_after [=[
        // Patched: pixel codes of more than 8 bits would index past the 256 colours and the
        // code table.
        if (c < 1 || c > 8)
            return false;

        initialise (c);
]=])

set(_gif_pixel_before [=[
            const int index = readLZWByte();
            if (index < 0)
                break;
]=])
set(_gif_pixel_after [=[
            const int index = readLZWByte();
            if (index < 0 || index > 255)   // Patched: the data ended early, or is damaged
                return false;
]=])

halvorsine_patch_juce_file(${_formats_dir}/juce_GIFLoader.cpp ${_patched_formats_dir}/juce_GIFLoader.cpp
    _gif_global_palette_before _gif_global_palette_after _gif_frame_before _gif_frame_after
    _gif_size_before _gif_size_after _gif_palette_before _gif_palette_after
    _gif_chain_before _gif_chain_after _gif_block_before _gif_block_after
    _gif_start_before _gif_start_after _gif_pixel_before _gif_pixel_after)
