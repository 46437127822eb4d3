// Levelshots for the tests, written by stb_image_write: a picture whose left half is
// red and right half blue, in each format a levelshot comes in, and a PNG header alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

enum class PictureFormat { Jpeg, Png, Tga, TgaRle };

inline std::string MakePicture(PictureFormat format, int width, int height)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = x < width / 2 ? 255 : 0;
            p[2] = x < width / 2 ? 0 : 255;
        }
    }
    std::string out;
    const auto write = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    switch (format) {
    case PictureFormat::Jpeg:
        stbi_write_jpg_to_func(write, &out, width, height, 3, rgb.data(), 90);
        break;
    case PictureFormat::Png:
        stbi_write_png_to_func(write, &out, width, height, 3, rgb.data(), width * 3);
        break;
    case PictureFormat::Tga:
    case PictureFormat::TgaRle:
        stbi_write_tga_with_rle = format == PictureFormat::TgaRle;
        stbi_write_tga_to_func(write, &out, width, height, 3, rgb.data());
        break;
    }
    return out;
}

// The signature and header chunk of a PNG of that size, with no pixel data.
inline std::string PngHeader(uint32_t width, uint32_t height)
{
    std::string chunk = "IHDR";
    for (const uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += static_cast<char>(v >> shift & 0xFF);
    }
    chunk += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlacing
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string("\x00\x00\x00\x0d", 4) + chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        png += static_cast<char>(crc >> shift & 0xFF);
    return png;
}
