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
// Why the code tables of a JPEG would lead Debian's stb_image (2.27) astray, empty when
// they would not (or the bytes are no JPEG): a table of more than the 256 codes the
// format allows, which it writes past its tables (its issues 1289 and 1291), or a scan
// that decodes with a table never defined, which it reads unset. Walks the bytes as
// stb_image does: what is not a marker is passed over (junk, a scan's coded data: a
// progressive JPEG defines tables between its scans), a segment by its length, a table
// by its count of codes, which may run past the segment.
std::string JpegTablesProblem(std::string_view bytes)
{
    const auto byte = [&](size_t at) { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0; };
    // The start of image, after fill bytes as stb_image takes them: no JPEG without it.
    size_t at = 0;
    while (at < bytes.size() && byte(at) == 0xFF)
        ++at;
    if (at == 0 || byte(at) != 0xD8)
        return {};
    ++at;
    bool defined[2][4] = {};  // DC and AC tables 0 to 3
    while (at + 1 < bytes.size()) {
        const unsigned char marker = byte(at + 1);
        if (byte(at) != 0xFF || marker == 0xFF) {
            ++at;
        } else if (marker == 0xD9) {
            break;  // the end of the image
        } else if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;  // no length: a stuffed 0xFF, a restart
        } else {
            const size_t end = at + 2 + (static_cast<size_t>(byte(at + 2)) << 8 | byte(at + 3));
            for (size_t table = at + 4; marker == 0xC4 && table < end && table < bytes.size();) {
                size_t codes = 0;
                for (size_t i = 1; i <= 16; ++i)
                    codes += byte(table + i);
                if (codes > 256)
                    return "a JPEG whose code table holds more than 256 codes";
                if (byte(table) >> 4 <= 1 && (byte(table) & 15) <= 3)
                    defined[byte(table) >> 4][byte(table) & 15] = true;
                table += 17 + codes;
            }
            if (marker == 0xDA) {
                // Each component's tables, then the scan's first and last coefficient and
                // its bit position: the DC table decodes a first DC scan, the AC table any AC one.
                const size_t count = byte(at + 4);
                const size_t spectrum = at + 5 + 2 * count;
                const bool dc = byte(spectrum) == 0 && byte(spectrum + 2) >> 4 == 0;
                const bool ac = byte(spectrum + 1) > 0;
                for (size_t i = 0; i < count; ++i) {
                    const unsigned char tables = byte(at + 6 + 2 * i);
                    if ((dc && (tables >> 4) <= 3 && !defined[0][tables >> 4]) ||
                        (ac && (tables & 15) <= 3 && !defined[1][tables & 15]))
                        return "a JPEG whose scan uses a code table it never defined";
                }
            }
            at = end;
        }
    }
    return {};
}

// Whether each chunk of a PNG fits in its bytes. Debian's stb_image makes room for the
// data a chunk says it holds before it looks whether it is there: a few bytes could
// ask for a gigabyte. Such a file is refused before stb_image sees it.
bool PngChunksFit(std::string_view bytes)
{
    constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
    if (bytes.substr(0, kSignature.size()) != kSignature)
        return true;
    for (size_t at = kSignature.size(); at + 8 <= bytes.size();) {
        size_t length = 0;
        for (size_t i = 0; i < 4; ++i)
            length = length << 8 | static_cast<unsigned char>(bytes[at + i]);
        if (length > bytes.size() - at - 8)
            return false;
        at += 12 + length;  // length, type, data, CRC
    }
    return true;
}

// Bytes past kLevelshotMaxBytes are refused before stb_image sees them.
int Length(std::string_view bytes) { return static_cast<int>(bytes.size()); }
}  // namespace

std::string LevelshotHeaderProblem(std::string_view bytes)
{
    if (bytes.size() > kLevelshotMaxBytes)
        return "larger than " + std::to_string(kLevelshotMaxBytes / 1024 / 1024) + " MiB";
    if (std::string problem = JpegTablesProblem(bytes); !problem.empty())
        return problem;
    if (!PngChunksFit(bytes))
        return "a PNG whose chunk is longer than the file";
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
