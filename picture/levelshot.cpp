// Levelshots decoded and scaled by stb_image and stb_image_resize (stb_image.cpp).
#include "picture/levelshot.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <memory>

#include "maker/zip_entry.h"

void FitInBox(int width, int height, int boxWidth, int boxHeight, int& fitWidth, int& fitHeight)
{
    // The side that meets the box first sets the scale; the other is rounded.
    if (static_cast<long long>(width) * boxHeight >= static_cast<long long>(height) * boxWidth) {
        fitWidth = boxWidth;
        fitHeight = static_cast<int>((static_cast<long long>(height) * boxWidth + width / 2) / width);
    } else {
        fitHeight = boxHeight;
        fitWidth = static_cast<int>((static_cast<long long>(width) * boxHeight + height / 2) / height);
    }
    fitWidth = std::max(fitWidth, 1);
    fitHeight = std::max(fitHeight, 1);
}

namespace {
const stbi_uc* Bytes(std::string_view bytes) { return reinterpret_cast<const stbi_uc*>(bytes.data()); }
// Bytes past kLevelshotMaxBytes are refused before stb_image sees them.
int Length(std::string_view bytes) { return static_cast<int>(bytes.size()); }
}  // namespace

std::string LevelshotHeaderProblem(std::string_view bytes)
{
    if (bytes.size() > kLevelshotMaxBytes)
        return "larger than " + std::to_string(kLevelshotMaxBytes / 1024 / 1024) + " MiB";
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(Bytes(bytes), Length(bytes), &width, &height, &channels) == 0)
        return "not a JPEG, PNG or TGA picture";  // stb_image gives no reason of its own here
    if (width <= 0 || height <= 0 || width > kLevelshotMaxSide || height > kLevelshotMaxSide)
        return std::to_string(width) + " by " + std::to_string(height) + " pixels, larger than " +
               std::to_string(kLevelshotMaxSide) + " a side";
    return {};
}

bool DecodeLevelshot(std::string_view bytes, int boxWidth, int boxHeight, Picture& picture, std::string& problem)
{
    problem = LevelshotHeaderProblem(bytes);
    if (!problem.empty())
        return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    const std::unique_ptr<stbi_uc, void (*)(void*)> rgb(
        stbi_load_from_memory(Bytes(bytes), Length(bytes), &width, &height, &channels, 3), &stbi_image_free);
    if (rgb == nullptr) {
        // stb_image's own reason may be that of another format it tried (a TGA has no
        // signature: damaged bytes of any kind may read as its header).
        problem = "damaged picture data";
        return false;
    }
    FitInBox(width, height, std::max(boxWidth, 1), std::max(boxHeight, 1), picture.width, picture.height);
    const size_t stride = Picture::Stride(picture.width);
    picture.bgr.assign(stride * static_cast<size_t>(picture.height), 0);
    stbir_resize_uint8(rgb.get(), width, height, 0, picture.bgr.data(), picture.width, picture.height,
                       static_cast<int>(stride), 3);
    for (int y = 0; y < picture.height; ++y) {
        unsigned char* row = picture.bgr.data() + stride * static_cast<size_t>(y);
        for (int x = 0; x < picture.width; ++x)
            std::swap(row[3 * x], row[3 * x + 2]);
    }
    return true;
}

bool LoadLevelshot(const std::filesystem::path& gameFolder, const std::string& archive, const std::string& entry,
                   int boxWidth, int boxHeight, Picture& picture, std::string& problem)
{
    const std::filesystem::path path = std::filesystem::u8path(archive);
    std::string bytes;
    if (!ReadZipEntryNamed(path.is_absolute() ? path : gameFolder / path, entry, kLevelshotMaxBytes, bytes, problem))
        return false;
    return DecodeLevelshot(bytes, boxWidth, boxHeight, picture, problem);
}
