// The program's compiled resources (the .res file that the build embeds):
// dialog templates, strings, icons and bitmaps, read the way Windows reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace res {

constexpr uint16_t kBitmap = 2;
constexpr uint16_t kIcon = 3;
constexpr uint16_t kDialog = 5;
constexpr uint16_t kString = 6;
constexpr uint16_t kGroupIcon = 14;

// The data of the resource of this type and numeric name, if the program has it.
std::optional<std::string_view> Find(std::string_view resFile, uint16_t type, uint16_t name);

// A string resource, as UTF-8; nothing when it is missing.
std::optional<std::string> String(std::string_view resFile, unsigned id);

struct DialogItem {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    int32_t id = 0;
    std::string className;   // "Button", "Edit", "Static", "ComboBox"... for the predefined classes
    std::string text;        // UTF-8; empty when the text is a resource ordinal
    int textOrdinal = -1;    // e.g. the bitmap of a picture control
};

struct DialogTemplate {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    int fontPoints = 0;
    std::string fontName;
    std::vector<DialogItem> items;
};

// Parses an extended dialog template; nothing when the bytes are not one.
std::optional<DialogTemplate> ParseDialog(std::string_view data);

// The image of an icon group that fits `size` pixels best (a BMP without file header).
std::optional<std::string_view> IconImage(std::string_view resFile, uint16_t groupId, int size);

}  // namespace res
