// Fuzz target: the levelshot's header check, decoding and fitting on any bytes.
#include <stb_image.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/levelshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool sound = LevelshotHeaderProblem(bytes).empty();
    // Pictures the header says are big are decoded in full from a few bytes of data:
    // fuzzed by their header only, so that a run stays quick.
    int width = 0;
    int height = 0;
    int channels = 0;
    if (sound && stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) != 0 &&
        static_cast<int64_t>(width) * height > 128 * 128)
        return 0;
    Picture picture;
    std::string problem;
    const bool decoded = DecodeLevelshot(bytes, 153, 112, picture, problem);
    // A picture is decoded only past a sound header, fits the box and fills its rows.
    if (decoded && (!sound || picture.width < 1 || picture.height < 1 || picture.width > 153 || picture.height > 112 ||
                    picture.bgr.size() != Picture::Stride(picture.width) * static_cast<size_t>(picture.height)))
        __builtin_trap();
    if (!decoded && problem.empty())
        __builtin_trap();
    return 0;
}
