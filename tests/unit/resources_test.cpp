// The Linux build's embedded resources, read as Windows reads them.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/winapi/resources.h"
#include "res/resource.h"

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
    // Rows stand in the template's own order, because the loop below pairs them with the items by
    // index. The id -1 occurs several times, so a row could not be looked up by its id.
    const struct {
        int id;
        const char* cls;
        const char* text;
        int x, y, cx, cy;
    } expected[] = {
        {IDC_START_MAP, "Button", "Start Map", 21, 16, 56, 18},
        {IDC_GENERATE_MAP, "Button", "Generate Map", 87, 16, 56, 18},
        {IDC_PHYSICS_VQ3, "Button", "VQ3", 27, 54, 29, 10},
        {IDC_PHYSICS_CPM, "Button", "CPM", 74, 55, 30, 10},
        {IDC_MODE_DEFRAG, "Button", "DeFRaG", 27, 85, 42, 10},
        {IDC_MODE_FREESTYLE, "Button", "FreeStyle", 73, 85, 47, 10},
        {IDC_MODE_FASTCAPS, "Button", "Fast Caps", 265, 108, 48, 10},
        {IDC_MAP_NAME, "Edit", "", 193, 106, 72, 12},
        {-1, "Static", "", 211, 16, 102, 69},
        {IDC_ABOUT, "Button", "About", 152, 16, 57, 18},
        {-1, "Button", "Physic", 21, 44, 101, 25},
        {-1, "Button", "Mode", 21, 73, 101, 28},
        {-1, "Button", "Mapname", 126, 44, 84, 25},
        {IDC_MAP_LIST, "ComboBox", "", 128, 53, 80, 113},
        {IDC_HOTKEY_LABEL, "Static", "Press CTRL+ALT+S\nto generate map", 133, 81, 76, 30},
        {IDC_HELP_BUTTON, "Button", "Help", 233, 88, 50, 14},
    };
    // An assertion that ends the test, since the loop runs to the item count and would read past
    // expected if the template held more items.
    ASSERT_EQ(dialog->items.size(), std::size(expected));
    for (size_t i = 0; i < dialog->items.size(); ++i) {
        const res::DialogItem& item = dialog->items[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(item.id, expected[i].id);
        EXPECT_EQ(item.className, expected[i].cls);
        EXPECT_EQ(item.text, expected[i].text);
        EXPECT_EQ(item.x, expected[i].x);
        EXPECT_EQ(item.y, expected[i].y);
        EXPECT_EQ(item.cx, expected[i].cx);
        EXPECT_EQ(item.cy, expected[i].cy);
    }
    // Item 8 is the Static at 211, 16 with the empty text: its title is a number, the id of the
    // bitmap it shows.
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
