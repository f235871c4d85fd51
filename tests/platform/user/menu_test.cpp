// Menus: the system menu an icon offers, the program's items below it, and
// changing items by command (also inside popups).
#include "fixture.h"

using namespace usertest;

namespace {

class MenuTest : public UserTest {};

// Reads an item's text into 64 bytes, by command unless flags say MF_BYPOSITION.
std::string Text(HMENU m, UINT id, UINT flags = MF_BYCOMMAND) {
    char buf[64];
    GetMenuString(m, id, buf, sizeof buf, flags);
    return buf;
}

TEST_F(MenuTest, SystemMenuHasTheStandardItemsOfAnIcon) {
    HWND w = Make();
    HMENU sys = GetSystemMenu(w, FALSE);
    ASSERT_NE(sys, nullptr);
    // Each call with FALSE returns the same handle.
    EXPECT_EQ(GetSystemMenu(w, FALSE), sys) << "the same menu every time";
    struct Row {
        UINT id;           // SC_* command, 0 for a separator
        const char *text;  // item text
        bool grayed;       // not available on an icon
    };
    // Nine rows (seven commands and two separators) are compared position by position; Size and
    // Minimize are expected grayed, as on an icon.
    const Row rows[] = {{SC_RESTORE, "&Restore", false},       {SC_MOVE, "&Move", false},
                        {SC_SIZE, "&Size", true},               {SC_MINIMIZE, "Mi&nimize", true},
                        {SC_MAXIMIZE, "Ma&ximize", false},      {0, "", false},
                        {SC_CLOSE, "&Close\tAlt+F4", false},    {0, "", false},
                        {SC_TASKLIST, "S&witch To...\tCtrl+Esc", false}};
    ASSERT_EQ(GetMenuItemCount(sys), int(std::size(rows)));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(i);
        if (rows[i].id == 0) {
            // Separators are checked by position, because their id 0 cannot be looked up by
            // command.
            EXPECT_NE(GetMenuState(sys, UINT(i), MF_BYPOSITION) & MF_SEPARATOR, 0u);
            continue;
        }
        EXPECT_EQ(GetMenuItemID(sys, i), rows[i].id);
        EXPECT_EQ(Text(sys, rows[i].id), rows[i].text);
        EXPECT_EQ((GetMenuState(sys, rows[i].id, MF_BYCOMMAND) & MF_GRAYED) != 0, rows[i].grayed);
    }
}

TEST_F(MenuTest, ProgramItemsGoBelowAndAreFoundInsidePopups) {
    HWND w = Make();
    HMENU sys = GetSystemMenu(w, FALSE);
    HMENU logging = CreatePopupMenu();
    AppendMenu(logging, MF_STRING, 110, "View");
    AppendMenu(logging, MF_STRING, 111, "Print...");
    AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenu(sys, MF_STRING, 113, "Disable Tikora");
    AppendMenu(sys, MF_POPUP, reinterpret_cast<UINT_PTR>(logging), "Logging");
    // The nine standard items plus the three appended ones make 12, so the popup sits at position
    // 11.
    ASSERT_EQ(GetMenuItemCount(sys), 12);
    EXPECT_EQ(GetSubMenu(sys, 11), logging);
    // A popup item has no command id, so GetMenuItemID answers UINT(-1).
    EXPECT_EQ(GetMenuItemID(sys, 11), UINT(-1));
    EXPECT_EQ(Text(sys, 11, MF_BYPOSITION), "Logging");
    // For a popup, the high byte holds the popup's item count, here 2, giving (2 << 8) | MF_POPUP.
    EXPECT_EQ(GetMenuState(sys, 11, MF_BYPOSITION), UINT((2 << 8) | MF_POPUP));

    // By command, the popup's items are reached from the system menu.
    EXPECT_EQ(CheckMenuItem(sys, 110, MF_CHECKED), DWORD(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(logging, 110, MF_BYCOMMAND), UINT(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(sys, 110, MF_UNCHECKED), DWORD(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(sys, 111, MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(sys, 111, MF_BYCOMMAND), UINT(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(sys, 111, MF_ENABLED), MF_GRAYED);
    // An enabled, unchecked string item has state 0.
    EXPECT_EQ(GetMenuState(sys, 111, MF_BYCOMMAND), 0u);
    EXPECT_EQ(Text(sys, 111), "Print...");
}

TEST_F(MenuTest, ModifyMenuByCommandReplacesTextAndId) {
    HWND w = Make();
    HMENU sys = GetSystemMenu(w, FALSE);
    AppendMenu(sys, MF_STRING, 113, "Disable Tikora");
    ASSERT_TRUE(ModifyMenu(sys, 113, MF_BYCOMMAND, 114, "Enable Tikora"));
    // The old id 113 is gone after ModifyMenu, so its state reads UINT(-1), the item keeps its
    // place at the end, and a second modify of 113 fails.
    EXPECT_EQ(GetMenuState(sys, 113, MF_BYCOMMAND), UINT(-1));
    EXPECT_EQ(Text(sys, 114), "Enable Tikora");
    EXPECT_EQ(GetMenuItemID(sys, GetMenuItemCount(sys) - 1), 114u);
    EXPECT_FALSE(ModifyMenu(sys, 113, MF_BYCOMMAND, 114, "Again"));
}

TEST_F(MenuTest, MissingItemsAndMenusAnswerFailure) {
    HWND w = Make();
    HMENU sys = GetSystemMenu(w, FALSE);
    EXPECT_EQ(GetMenuState(sys, 999, MF_BYCOMMAND), UINT(-1));
    EXPECT_EQ(EnableMenuItem(sys, 999, MF_GRAYED), -1);
    EXPECT_EQ(CheckMenuItem(sys, 999, MF_CHECKED), DWORD(-1));
    EXPECT_EQ(GetMenuString(sys, 999, nullptr, 0, MF_BYCOMMAND), 0);
    // A handle that names no menu is refused, both as the menu to append to and as a popup.
    EXPECT_FALSE(AppendMenu(reinterpret_cast<HMENU>(0x1), MF_STRING, 1, "x"));
    EXPECT_FALSE(AppendMenu(sys, MF_POPUP, 0x1, "not a menu"));
    EXPECT_EQ(GetMenuItemCount(nullptr), -1);
}

TEST_F(MenuTest, RevertingGivesTheStandardMenuBack) {
    HWND w = Make();
    AppendMenu(GetSystemMenu(w, FALSE), MF_STRING, 100, "&Tasks...");
    // Passing TRUE reverts the menu and returns null; the next call with FALSE again has only the
    // 9 standard items.
    EXPECT_EQ(GetSystemMenu(w, TRUE), nullptr);
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(w, FALSE)), 9);
}

}  // namespace
