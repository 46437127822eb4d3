// The Linux build's embedded resources, read as Windows reads them.
#include <gtest/gtest.h>

#include <cstring>

#include "app/logo.h"
#include "platform/winapi/resources.h"
#include "res/version.h"
#include "res/resource.h"
#include "tests/main_template.h"

// Finds resources by type and id in one constant block of bytes and compares what comes out with
// literal values. Find hands back the raw bytes of a resource, ParseDialog turns such bytes into a
// caption, a font and a list of items, and String and IconImage work on the block directly. Each
// of these results can be empty, which the last test provokes with shortened input. The tests
// share nothing but the block, so they can run in any order.
extern const std::string_view KivoResources;

namespace {

TEST(Resources, MainDialogTemplateHoldsEveryControlInOrder)
{
    const auto data = res::Find(KivoResources, res::kDialog, IDD_KIVO_DIALOG);
    ASSERT_TRUE(data);
    const auto dialog = res::ParseDialog(*data);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->caption, "Kivo 1.0");
    EXPECT_EQ(dialog->cx, 320);
    EXPECT_EQ(dialog->cy, 126);
    EXPECT_EQ(dialog->fontName, "MS Shell Dlg");
    EXPECT_EQ(dialog->fontPoints, 8);
    ASSERT_EQ(dialog->items.size(), std::size(kMainTemplate));
    for (size_t i = 0; i < dialog->items.size(); ++i) {
        const res::DialogItem& item = dialog->items[i];
        SCOPED_TRACE(i);
        const TemplateControl& c = kMainTemplate[i];
        EXPECT_EQ(item.id, c.id);
        EXPECT_EQ(item.className, c.cls);
        EXPECT_EQ(item.text, c.text != nullptr ? c.text : "");
        EXPECT_EQ(item.x, c.x);
        EXPECT_EQ(item.y, c.y);
        EXPECT_EQ(item.cx, c.cx);
        EXPECT_EQ(item.cy, c.cy);
    }
    EXPECT_EQ(dialog->items[8].textOrdinal, IDB_LOGO);
}

TEST(Resources, StringsIconAndBitmap)
{
    EXPECT_EQ(res::String(KivoResources, IDS_ABOUTBOX), "&About Kivo...");
    // An id without a string has to give no value at all, which differs from an empty text.
    EXPECT_FALSE(res::String(KivoResources, 102));
    EXPECT_FALSE(res::String(KivoResources, 5000));

    // A size of 32 is asked for, yet the image expected back is 48 wide.
    const auto icon = res::IconImage(KivoResources, IDR_MAINFRAME, 32);
    ASSERT_TRUE(icon);
    // 40 bytes are a whole BITMAPINFOHEADER, so the reads at offsets 4 and 14 stay inside the
    // data.
    ASSERT_GE(icon->size(), 40u);
    int32_t width = 0;
    uint16_t bits = 0;
    // Copied rather than read through a cast pointer, as the bytes in the view need not be aligned
    // for an integer.
    std::memcpy(&width, icon->data() + 4, 4);
    std::memcpy(&bits, icon->data() + 14, 2);
    EXPECT_EQ(width, 48);
    EXPECT_EQ(bits, 24);

    const auto bitmap = res::Find(KivoResources, res::kBitmap, IDB_LOGO);
    ASSERT_TRUE(bitmap);
    int32_t size[2] = {};
    // Width and height lie next to each other from offset 4, so one copy of 8 bytes fills both.
    std::memcpy(size, bitmap->data() + 4, 8);
    std::memcpy(&bits, bitmap->data() + 14, 2);
    EXPECT_EQ(size[0], 153);
    EXPECT_EQ(size[1], 112);
    EXPECT_EQ(bits, 16);

    const auto about = res::ParseDialog(*res::Find(KivoResources, res::kDialog, IDD_ABOUTBOX));
    ASSERT_TRUE(about);
    EXPECT_EQ(about->caption, "About Kivo 1.0");
    EXPECT_EQ(about->items.size(), 3u);
}

// The logo for each scale of the dialog: drawn at 1, 1.5 and 2 times its size, the
// nearest taken for the picture's box in pixels.
TEST(Resources, TheLogoForEachScale)
{
    const struct {
        int boxHeight;  // 69 dialog units in pixels
        int logo;
        int width;
        int height;
    } cases[] = {
        {104, IDB_LOGO, 153, 112},      // smaller fonts: the smallest there is
        {112, IDB_LOGO, 153, 112},      // 96 dots per inch
        {139, IDB_LOGO, 153, 112},      // 120: nearer 112 than 168
        {140, IDB_LOGO_144, 230, 168},
        {172, IDB_LOGO_144, 230, 168},  // 144
        {195, IDB_LOGO_144, 230, 168},
        {196, IDB_LOGO_192, 306, 224},
        {224, IDB_LOGO_192, 306, 224},  // 192
        {336, IDB_LOGO_192, 306, 224},  // 288: the largest there is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogoForBoxHeight(c.boxHeight), c.logo) << c.boxHeight;
        const auto bitmap = res::Find(KivoResources, res::kBitmap, static_cast<uint16_t>(c.logo));
        ASSERT_TRUE(bitmap) << c.logo;
        int32_t size[2] = {};
        std::memcpy(size, bitmap->data() + 4, 8);
        EXPECT_EQ(size[0], c.width) << c.logo;
        EXPECT_EQ(size[1], c.height) << c.logo;
    }
}

// The text of a version resource's string `key`: UTF-16 after the key and its padding
// to four bytes (ASCII here); empty when there is none.
std::string VersionString(std::string_view info, const std::string& key)
{
    std::string wide;
    for (char c : key + '\0')
        wide += {c, '\0'};
    size_t at = info.find(wide);
    if (at == std::string_view::npos)
        return {};
    std::string text;
    for (at = (at + wide.size() + 3) / 4 * 4; at + 1 < info.size() && info[at] != '\0'; at += 2)
        text += info[at];
    return text;
}

// Explorer's file and product version are the build's, numbers and texts alike.
TEST(Resources, VersionIsTheBuilds)
{
    constexpr uint16_t kVersion = 16;
    const auto info = res::Find(KivoResources, kVersion, 1);
    ASSERT_TRUE(info);
    // The fixed part after its signature: the file version, then the product version, each as two halves.
    const size_t fixed = info->find(std::string("\xbd\x04\xef\xfe", 4));
    ASSERT_NE(fixed, std::string_view::npos);
    ASSERT_GE(info->size(), fixed + 24);
    uint32_t numbers[6] = {};
    std::memcpy(numbers, info->data() + fixed, sizeof numbers);
    const uint32_t high = KIVO_VERSION_MAJOR << 16 | KIVO_VERSION_MINOR;
    const uint32_t low = KIVO_VERSION_PATCH << 16 | KIVO_VERSION_TWEAK;
    EXPECT_EQ(numbers[2], high);
    EXPECT_EQ(numbers[3], low);
    EXPECT_EQ(numbers[4], high);
    EXPECT_EQ(numbers[5], low);
    EXPECT_EQ(VersionString(*info, "FileVersion"), KIVO_VERSION_TEXT);
    EXPECT_EQ(VersionString(*info, "ProductVersion"), KIVO_VERSION_TEXT);
}

TEST(Resources, DamagedDataGivesNothing)
{
    const std::string_view dialog = *res::Find(KivoResources, res::kDialog, IDD_KIVO_DIALOG);
    // Tries the lengths 0, 7, 14 and so on below the full size; a template that ends early must be
    // refused whole, not returned with the items read so far.
    for (size_t cut = 0; cut < dialog.size(); cut += 7)
        EXPECT_FALSE(res::ParseDialog(dialog.substr(0, cut))) << cut;
    EXPECT_FALSE(res::Find(KivoResources.substr(0, 40), res::kDialog, IDD_KIVO_DIALOG));
    EXPECT_FALSE(res::Find("", res::kDialog, IDD_KIVO_DIALOG));
}

}  // namespace
