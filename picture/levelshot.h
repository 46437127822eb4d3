// A map's levelshot (levelshots/NAME.jpg, .png or .tga in its archive) made into the
// picture the dialog shows in the logo's place: decoded by stb_image, scaled to fit a
// box with its shape kept. Safe on any bytes: the size is read from the header and a
// picture too big for memory is refused before anything is decoded.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The largest picture decoded, each side in pixels: a levelshot is a few hundred.
constexpr int kLevelshotMaxSide = 4096;
// The largest levelshot entry read out of its archive.
constexpr size_t kLevelshotMaxBytes = 16 * 1024 * 1024;

// Pixels laid out as a device-independent bitmap of 24 bits wants them: blue, green,
// red, each row padded to four bytes, the top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgr;

    static size_t Stride(int width) { return (static_cast<size_t>(width) * 3 + 3) / 4 * 4; }
};

// The size of a `width` by `height` picture scaled to fit a `boxWidth` by `boxHeight`
// box with its shape kept, at least a pixel each way.
void FitInBox(int width, int height, int boxWidth, int boxHeight, int& fitWidth, int& fitHeight);

// Why these bytes make no levelshot, read from their header alone: not a JPEG, PNG or
// TGA, or larger than kLevelshotMaxSide. Empty when the header is sound.
std::string LevelshotHeaderProblem(std::string_view bytes);

// The levelshot in `bytes` decoded and scaled to fit the box. False, with the reason
// in `problem`, when the header is refused or the data is damaged.
bool DecodeLevelshot(std::string_view bytes, int boxWidth, int boxHeight, Picture& picture, std::string& problem);

// The levelshot `entry` of `archive` (relative to `gameFolder`, or absolute) read,
// decoded and scaled to fit the box. False, with the reason, when the archive or the
// entry cannot be read (a folder, packed by another method, too big) or its picture is refused.
bool LoadLevelshot(const std::filesystem::path& gameFolder, const std::string& archive, const std::string& entry,
                   int boxWidth, int boxHeight, Picture& picture, std::string& problem);
