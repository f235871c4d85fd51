// The iconic window as a status item of a tray on the session bus, driven
// the way a tray host drives it: the exported menu against the system menu
// it comes from, what a click, the menu's opening and a choice do (also
// while a modal dialog is up), and the tray's watcher and hosts: never
// waited for, retried after growing pauses, a host counted while its name
// is on the bus.
#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QWidget>

#include <cstdlib>
#include <sstream>

#include "fixture.h"
#include "standin_tray.h"
#include "user/menuexport.h"
#include "user/qt.h"
#include "win16/dialog.h"

using namespace usertest;
using win16::user::MenuEvent;
using win16::user::MenuNode;

namespace {

// The program connects to its session bus once: one bus serves every test.
PrivateBus *bus = nullptr;
class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        bus = new PrivateBus;
        setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    }
    void TearDown() override {
        delete bus;
        bus = nullptr;
    }
};
const auto *busEnvironment = ::testing::AddGlobalTestEnvironment(new BusEnvironment);
constexpr UINT kMarker = WM_USER + 7;  // posted to see the queue's earlier work done

class StatusItemTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        if (bus->address().empty()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
        win16::test::UseStatusItems(true);
    }
    void TearDown() override {
        UserTest::TearDown();
        tray_.reset();
        win16::test::UseStatusItems(false);
    }

    // A tray comes up; a program already watching has seen the last one
    // go once it asks this one whether a host is registered.
    void StartTray(StandInTray::Options options) {
        tray_ = std::make_unique<StandInTray>(options);
        if (watching) ASSERT_TRUE(RunUntil([&] { return tray_->Asks() > 0; }, 10000));
        watching = true;
    }
    static inline bool watching = false;  // the program watches the bus (since its first icon)

    HWND MakeIcon() {
        HWND w = Make(WS_OVERLAPPEDWINDOW, nullptr, "Tikora");
        ShowWindow(w, SW_SHOWMINNOACTIVE);
        return w;
    }
    // The small window stands for the program while no tray shows its item.
    static bool SmallWindowShown(HWND w) {
        QWidget *icon = win16::qt::IconWidgetOf(w);
        return icon && icon->isVisible();
    }
    static QString ItemName() {
        return QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(getpid());
    }
    // The item as the tray took it (shown, the small window gone).
    bool ItemShown(HWND w) {
        return RunUntil([&] { return !SmallWindowShown(w) && !Service().isEmpty(); }, 10000);
    }
    QString Service() const {
        for (const QString &name : tray_->HostBus().interface()->registeredServiceNames().value())
            if (name.startsWith(ItemName())) return name;
        return {};
    }
    // A call to the item or its menu as the tray makes it; the answer, once
    // the program's loop has given it.
    QDBusMessage Call(const QString &path, const QString &iface, const QString &member, const QVariantList &args) {
        QDBusMessage m = QDBusMessage::createMethodCall(Service(), path, iface, member);
        m.setArguments(args);
        QDBusPendingCall call = tray_->HostBus().asyncCall(m);
        RunUntil([&] { return call.isFinished(); }, 10000);
        return call.reply();
    }
    QDBusMessage Menu(const QString &member, const QVariantList &args) {
        return Call(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), member, args);
    }
    MenuNode Layout(int parent, int depth) {
        QDBusMessage answer = Menu(QStringLiteral("GetLayout"), {parent, depth, QStringList()});
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
        return qdbus_cast<MenuNode>(answer.arguments().value(1));
    }
    // Lets whatever the calls queued run: a message posted now comes after it.
    void Settle(HWND w) {
        size_t before = Of(kMarker, w).size();
        PostMessage(w, kMarker, 0, 0);
        RunUntil([&] { return Of(kMarker, w).size() > before; });
    }

    std::unique_ptr<StandInTray> tray_;
};

// The exported layout as text: items by label, "~" before a greyed one,
// "*" before a checked one, "-" for a separator, a submenu's items in [].
std::string Describe(const MenuNode &n) {
    std::string out;
    for (const QDBusVariant &v : n.children) {
        MenuNode c = qdbus_cast<MenuNode>(v.variant());
        if (!out.empty()) out += ", ";
        if (c.properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator")) {
            out += "-";
            continue;
        }
        if (!c.properties.value(QStringLiteral("enabled"), true).toBool()) out += "~";
        if (c.properties.value(QStringLiteral("toggle-state")).toInt() == 1) out += "*";
        out += c.properties.value(QStringLiteral("label")).toString().toStdString();
        if (c.properties.value(QStringLiteral("children-display")).toString() == QStringLiteral("submenu"))
            out += "[" + Describe(c) + "]";
    }
    return out;
}

int IdOf(const MenuNode &n, const QString &label) {
    for (const QDBusVariant &v : n.children) {
        MenuNode c = qdbus_cast<MenuNode>(v.variant());
        if (c.properties.value(QStringLiteral("label")).toString() == label) return c.id;
        if (int inner = IdOf(c, label)) return inner;
    }
    return 0;
}

HMENU Popup(std::initializer_list<std::pair<UINT, const char *>> items) {
    HMENU m = CreatePopupMenu();
    UINT id = 500;
    for (auto [flags, text] : items) AppendMenu(m, flags, text ? id++ : 0, text);
    return m;
}

const std::string kSystemItems =
    "_Restore, _Move, ~_Size, ~Mi_nimize, Ma_ximize, -, _Close\tAlt+F4, -, S_witch To...\tCtrl+Esc";

// Submenus whose item count has bit 3 set (8, 9, 24) are where a count
// read as flags turned them into separators.
struct LayoutCase {
    const char *name;
    std::function<void(HMENU sys)> add;  // appended to the system menu
    std::string expected;                 // what follows the system menu's own items
    std::string firstSubmenu;             // its first submenu read one level deep
};
const LayoutCase kLayouts[] = {
    {"HelpOfEightItems",
     [](HMENU sys) {
         AppendMenu(sys, MF_POPUP, reinterpret_cast<UINT_PTR>(Popup({{MF_STRING, "&Index"},
                                                                     {MF_STRING, "&Keyboard"},
                                                                     {MF_SEPARATOR, nullptr},
                                                                     {MF_STRING, "&Adding"},
                                                                     {MF_STRING, "&Deleting"},
                                                                     {MF_STRING, "&Options"},
                                                                     {MF_STRING, "&Logging"},
                                                                     {MF_STRING, "&Using Help"}})),
                    "&Help");
     },
     "_Help[_Index, _Keyboard, -, _Adding, _Deleting, _Options, _Logging, _Using Help]",
     "_Index, _Keyboard, -, _Adding, _Deleting, _Options, _Logging, _Using Help"},
    {"GreyedSubmenuWithACheckAndAGreyedItem",
     [](HMENU sys) {
         AppendMenu(sys, MF_POPUP | MF_GRAYED,
                    reinterpret_cast<UINT_PTR>(Popup({{MF_STRING | MF_CHECKED, "&On"}, {MF_STRING | MF_GRAYED, "&Off"}})),
                    "&Logging");
         AppendMenu(sys, MF_STRING | MF_CHECKED, 600, "Save && &Quit");
     },
     "~_Logging[*_On, ~_Off], *Save & _Quit", "*_On, ~_Off"},
    {"NestedSubmenusOfNineAndTwentyFour",
     [](HMENU sys) {
         HMENU big = CreatePopupMenu();
         for (int i = 0; i < 24; ++i) AppendMenu(big, MF_STRING, 700 + i, std::to_string(i).c_str());
         HMENU nine = Popup({{MF_STRING, "a"}, {MF_STRING, "b"}, {MF_STRING, "c"}, {MF_STRING, "d"},
                             {MF_STRING, "e"}, {MF_STRING, "f"}, {MF_STRING, "g"}, {MF_STRING, "h"}});
         AppendMenu(nine, MF_POPUP, reinterpret_cast<UINT_PTR>(big), "&Big");
         AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
         AppendMenu(sys, MF_POPUP, reinterpret_cast<UINT_PTR>(nine), "&Nine");
     },
     "-, _Nine[a, b, c, d, e, f, g, h, _Big[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "
     "20, 21, 22, 23]]",
     "a, b, c, d, e, f, g, h, _Big[]"},
};

class ExportedLayout : public StatusItemTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ExportedLayout, HoldsEveryItemSubmenuGreyingAndCheck) {
    StartTray({});
    HWND w = MakeIcon();
    GetParam().add(GetSystemMenu(w, FALSE));
    ASSERT_TRUE(ItemShown(w));
    MenuNode root = Layout(0, -1);
    EXPECT_EQ(Describe(root), kSystemItems + ", " + GetParam().expected);
    // A tray reads a submenu by itself when it opens, one level at a time.
    QString first = QString::fromStdString(GetParam().expected.substr(GetParam().expected.find_first_not_of("~-, ")));
    first = first.left(first.indexOf('['));
    int sub = IdOf(root, first);
    ASSERT_NE(sub, 0) << first.toStdString();
    MenuNode part = Layout(sub, 1);
    EXPECT_EQ(part.id, sub);
    EXPECT_EQ(Describe(part), GetParam().firstSubmenu);
    EXPECT_EQ(Menu(QStringLiteral("GetLayout"), {9999, -1, QStringList()}).type(), QDBusMessage::ErrorMessage);
}

INSTANTIATE_TEST_SUITE_P(Menus, ExportedLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

// A tray that calls Activate on a left click is told the item has no such
// action, and shows the exported menu; nothing of the program's own opens.
TEST_F(StatusItemTest, ActivateAnswersAnErrorAndOpensNothing) {
    StartTray({});
    HWND w = MakeIcon();
    ASSERT_TRUE(ItemShown(w));
    QDBusMessage answer = Call(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                               QStringLiteral("Activate"), {10, 10});
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(answer.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    Settle(w);
    EXPECT_FALSE(win16::test::SystemMenuShown(w));
    EXPECT_TRUE(Of(WM_NCLBUTTONDOWN, w).empty());
}

struct OpenCase {
    const char *name;
    const char *member;                  // what the tray sends to the menu
    std::function<QVariantList()> args;  // with these arguments
    size_t clicks;                       // WM_NCLBUTTONDOWN it makes
};

QVariantList Opened(int id) { return {id, QStringLiteral("opened"), QVariant::fromValue(QDBusVariant(0)), 0u}; }

const OpenCase kOpenings[] = {
    {"OpenedEventOnTheRoot", "Event", [] { return Opened(0); }, 1},
    {"OpenedInAnEventGroup", "EventGroup",
     [] {
         QList<MenuEvent> events{{0, QStringLiteral("opened"), QDBusVariant(0), 0u}};
         return QVariantList{QVariant::fromValue(events)};
     },
     1},
    // GNOME's tray asks this of a menu as soon as it takes the item.
    {"AboutToShowAlone", "AboutToShow", [] { return QVariantList{0}; }, 0},
    {"ASubmenuOpened", "Event", [] { return Opened(1); }, 0},
};

class MenuOpening : public StatusItemTest, public ::testing::WithParamInterface<OpenCase> {};

// Opening the exported menu is the click on the icon, which stops the
// flashing (the window's WM_NCLBUTTONDOWN).
TEST_P(MenuOpening, CountsAsTheClickOnTheIconOnlyForTheWholeMenu) {
    StartTray({});
    HWND w = MakeIcon();
    ASSERT_TRUE(ItemShown(w));
    QDBusMessage answer = Menu(QString::fromLatin1(GetParam().member), GetParam().args());
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    Settle(w);
    EXPECT_EQ(Of(WM_NCLBUTTONDOWN, w).size(), GetParam().clicks);
    EXPECT_FALSE(win16::test::SystemMenuShown(w));
}

INSTANTIATE_TEST_SUITE_P(Trays, MenuOpening, ::testing::ValuesIn(kOpenings),
                         [](const auto &info) { return std::string(info.param.name); });

const DLGITEM kOkItems[] = {{1, DI_DEFPUSHBUTTON, "OK", 10, 10, 40, 14, WS_TABSTOP}};
const DLGTEMPLATE kModal = {"Modal", "Helv", 8, 10, 10, 80, 40, DS_MODALFRAME | WS_POPUP | WS_CAPTION, kOkItems, 1};
BOOL CALLBACK ModalProc(HWND d, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_COMMAND && wParam == IDOK) EndDialog(d, IDOK);
    return msg == WM_INITDIALOG;
}

class ModalUp : public StatusItemTest, public ::testing::WithParamInterface<bool> {};

// While a modal dialog is up (owned by the window, which it disables, or
// by none), the tray's menu shows nothing to choose, and opening it,
// choosing from it or clicking the icon brings the dialog forward instead of
// opening another.
TEST_P(ModalUp, TheTrayBringsTheDialogForwardAndOpensNothing) {
    RegisterDialogTemplate("dlgModal", &kModal);
    StartTray({});
    HWND w = MakeIcon();
    ASSERT_TRUE(ItemShown(w));
    int closeId = IdOf(Layout(0, -1), QStringLiteral("_Close\tAlt+F4"));
    ASSERT_NE(closeId, 0);
    // Another window of the program takes the activation from the dialog.
    HWND other = Make(WS_OVERLAPPEDWINDOW, nullptr, "Other");
    ShowWindow(other, SW_SHOWNORMAL);
    auto elsewhere = [&] {
        win16::qt::WidgetOf(other)->activateWindow();
        return RunUntil([&] { return QApplication::activeWindow() == win16::qt::WidgetOf(other); });
    };
    bool checked = false;
    win16::test::OnDialogShown([&](HWND dialog) {
        QWidget *box = win16::qt::WidgetOf(dialog);
        EXPECT_EQ(Describe(Layout(0, -1)),
                  "~_Restore, ~_Move, ~_Size, ~Mi_nimize, ~Ma_ximize, -, ~_Close\tAlt+F4, -, ~S_witch To...\tCtrl+Esc");
        EXPECT_TRUE(elsewhere());
        EXPECT_EQ(Menu(QStringLiteral("Event"), Opened(0)).type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(RunUntil([&] { return QApplication::activeWindow() == box; })) << "opening the menu";
        EXPECT_TRUE(elsewhere());
        Menu(QStringLiteral("Event"), {closeId, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        EXPECT_TRUE(RunUntil([&] { return QApplication::activeWindow() == box; })) << "a choice";
        Settle(w);
        EXPECT_TRUE(Of(WM_SYSCOMMAND, w).empty());
        EXPECT_TRUE(Of(WM_NCLBUTTONDOWN, w).empty());
        checked = true;
        EndDialog(dialog, IDOK);
    });
    DialogBox(win16::OwnInstance(), "dlgModal", GetParam() ? w : nullptr, ModalProc);
    EXPECT_TRUE(checked);
    Settle(w);
    EXPECT_TRUE(Of(WM_SYSCOMMAND, w).empty()) << "the choice ran after the dialog";
}

INSTANTIATE_TEST_SUITE_P(Owners, ModalUp, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "Owned" : "Unowned"); });

// A watcher that holds the registration unanswered holds up nothing: the
// program's loop goes on (a posted message is handled while the call is
// out), the small window stands meanwhile, and the one answer, when it
// comes, puts the item up without a second call.
TEST_F(StatusItemTest, AWatcherThatDoesNotAnswerHoldsUpNothing) {
    StartTray({.hold = true});
    handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT *) {
        if (msg == kMarker) tray_->Release();
        return false;
    };
    HWND w = MakeIcon();
    ASSERT_TRUE(RunUntil([&] { return tray_->Registers() == 1; }, 10000));
    EXPECT_TRUE(SmallWindowShown(w));
    PostMessage(w, kMarker, 0, 0);
    EXPECT_TRUE(ItemShown(w));
    EXPECT_EQ(tray_->Registers(), 1);
}

// A watcher that never answers is asked again and again, one call at a
// time, after pauses that grow; the small window stays all along.
TEST_F(StatusItemTest, RetriesComeAfterGrowingPauses) {
    StartTray({.hold = true});
    HWND w = MakeIcon();
    ASSERT_TRUE(RunUntil([&] { return tray_->Registers() >= 4; }, 60000));
    std::vector<double> at = tray_->RegisterTimes();
    double first = at[1] - at[0], third = at[3] - at[2];
    EXPECT_GE(first, 1.0);
    // The pause doubles (a second, two, four): the third gap is the first's
    // and three seconds more.
    EXPECT_GE(third, first + 1.5) << "the pause did not grow: " << first << " s, then " << at[2] - at[1]
                                  << " s, then " << third << " s";
    EXPECT_TRUE(SmallWindowShown(w));
}

struct HostCase {
    const char *name;
    StandInTray::Options tray;
    bool shownAtFirst;  // the tray takes the item at the start
};
const HostCase kHosts[] = {
    {"PanelBesideKdesDaemon", {.inDaemon = true, .host = true}, true},
    {"KdesDaemonWithoutAPanel", {.inDaemon = true, .host = false}, false},
    // GNOME's extension: the watcher is the host and takes no host name.
    {"WatcherThatIsItsOwnHost", {.inDaemon = false, .host = false}, true},
};

class Hosts : public StatusItemTest, public ::testing::WithParamInterface<HostCase> {};

// A host counts while its name is on the bus: when the panel goes, the
// small window comes, although the watcher still says a host is registered;
// when a panel comes back, the item is all there is again.
TEST_P(Hosts, CountWhileTheirNameIsOnTheBus) {
    StartTray(GetParam().tray);
    HWND w = MakeIcon();
    if (GetParam().shownAtFirst) {
        ASSERT_TRUE(ItemShown(w));
    } else {
        // Once the watcher has had its say, the small window stands.
        ASSERT_TRUE(RunUntil([&] { return tray_->Asks() > 0; }));
        Settle(w);
        EXPECT_TRUE(SmallWindowShown(w));
        EXPECT_EQ(tray_->Registers(), 0);
    }
    if (!GetParam().tray.inDaemon) return;
    tray_->AddHost();
    tray_->RemoveHost();
    EXPECT_TRUE(RunUntil([&] { return SmallWindowShown(w); })) << "the panel went";
    tray_->AddHost();
    EXPECT_TRUE(ItemShown(w)) << "a panel came";
}

INSTANTIATE_TEST_SUITE_P(Trays, Hosts, ::testing::ValuesIn(kHosts),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
