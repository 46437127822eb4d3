// The chooser's order and its letter jumps are the same whatever locale the
// player runs Kivo in: the toolkit sets the C library's locale from the
// environment, and a Turkish or Latin-1 one moves letters under the C rules.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "tests/dialog/game_folder.h"
#include "tests/dialog/harness.h"

namespace {

using Entries = std::vector<std::string>;

class ChooserLocale : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { m_previous = std::setlocale(LC_ALL, nullptr); }
    void TearDown() override { std::setlocale(LC_ALL, m_previous.c_str()); }
    std::string m_previous;
};

TEST_P(ChooserLocale, OrderAndLetterJumpsFollowAsciiRulesOnly)
{
    ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr) << GetParam() << " is missing: scripts/setup.sh --tests makes it";
    GameFolder folder;
    // Latin-1 bytes: a Latin-1 locale lowers 0xC9 to 0xE9; Turkish lowers no ASCII I to i.
    GameFolder::Write("maplistdf.txt",
                      "maps/izmir.bsp\nmaps/\xE9" "a.bsp\nmaps/Istanbul.bsp\nmaps/alpha.bsp\nmaps/\xC9z.bsp\nmaps/beta.bsp\n");
    Entries entries;
    Entries jumps;
    TestKivoDlg dlg;
    dlg.Run({[&](HWND dialog) {
        entries = ChooserEntries(dialog);
        HWND chooser = GetDlgItem(dialog, IDC_MAP_LIST);
        SendMessageA(chooser, CB_SETCURSEL, 0, 0);
        for (const char typed : {'i', 'i', 'I', 'B'}) {
            SendMessageA(chooser, WM_CHAR, static_cast<WPARAM>(typed), 0);
            jumps.push_back(SelectedEntry(dialog));
        }
    }});
    EXPECT_EQ(entries, (Entries{"alpha", "beta", "Istanbul", "izmir", "\xC9z", "\xE9" "a"}));
    EXPECT_EQ(jumps, (Entries{"Istanbul", "izmir", "Istanbul", "beta"}));
}

INSTANTIATE_TEST_SUITE_P(Locales, ChooserLocale, testing::Values("C.UTF-8", "tr_TR.UTF-8", "de_DE.ISO-8859-1"));

}  // namespace
