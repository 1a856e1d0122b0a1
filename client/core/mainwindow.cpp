/*
 * Builds the frameless main window and routes every way of starting a function through one gate.
 * The constructor stacks a title bar, a row of drop-down menus built from MainMenuEntries, side
 * buttons that switch stacked section pages of picture buttons, a strip of report labels and a
 * footer. Each menu entry's QAction is kept in m_actions under its exact caption, and picture
 * buttons and strip labels are mapped to captions in m_entryWidgets so that they follow their
 * action's enabled state. Permissions and titles are applied on the first show, an
 * application-wide event filter handles hot keys, title-bar dragging and strip clicks, and closing
 * confirms, marks the shared closing flag and ends the session.
 */
#include "client/core/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "client/core/datamodule.h"
#include "client/core/inputhelpers.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/mainhooks.h"
#include "client/core/mainicons.h"
#include "client/core/mainmenu.h"
#include "client/core/params.h"
#include "client/core/permissions.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/core/windowregistry.h"
#include "common/dialogs.h"
#include "common/quoting.h"
#include "common/remoteconnection.h"
#include "common/version.h"

namespace client {
namespace {

// Size that restoreWindow gives the window before centring it on the screen's available area.
constexpr int kRestoreWidth = 1060;
constexpr int kRestoreHeight = 716;
// The parameter row holding the shop's own product name.
constexpr int kProductNameParam = 37;
// Default window and title-label text; applyTitles replaces both when parameter row
// kProductNameParam is not empty.
constexpr char kSystemTitle[] = "沃莫会员管理系统";
// Product label text until applyTitles runs; the version text is always appended after it there.
constexpr char kProductName[] = "沃莫会员管理软件";
// Shown as-is in the footer; the keys it lists must stay in step with hotKeyEntry and the Esc case
// in handleHotKey.
constexpr char kHotKeyLine[] =
    "会员档案--Insert  会员卡--Delete  退出系统--Esc  消费结帐--PageDown  快速通道--PageUp  兑换礼品--Home  "
    "交班管理--End";
// The supplier's web page opened by the footer link.
constexpr char kSupplierAddress[] = "https://www.vmsoft.example/";

// Sections: objectName stem, caption, and the picture buttons of the panel
// (caption shown, entry run, picture name).
struct PictureButton {
    // Text under the picture; it may differ from the entry caption, as "会员卡" does from the spaced
    // "会  员  卡".
    const char* caption;
    const char* entry;  // empty: not a menu entry (data backup)
    // Stem of the object name "<name>_Image" and the picture name handed to TileIcon.
    const char* name;
};
// A side section: name is the stem of "<name>_Button" and "<name>_Panel", and the list order
// becomes the stacked page index and m_sectionOrder.
struct Section {
    const char* name;
    const char* caption;
    QList<PictureButton> buttons;
};

const QList<Section>& sections()
{
    // Built once on first call; each non-empty entry must be an exact menu-entry caption, or the
    // button is disabled by followEntries because no action matches it.
    static const QList<Section> list{
        {"qtgl",
         "前台管理",
         {{"消费结帐", "消费结帐", "xfjzh"},
          {"快速通道", "快速通道", "xfjzh_td"},
          {"兑换礼品", "兑换礼品", "thsp"},
          {"交班管理", "交班管理", "jbgl"}}},
        {"hygl", "会员管理", {{"会员档案", "会员档案", "hyxx"}, {"会员卡", kEntryMemberCard, "card_gl"}}},
        {"jxcgl",
         "进销存管理",
         {{"采购收货", "采购收货", "cgsh"},
          {"采购退货", "采购退货", "cgthd"},
          {"销售退货", "销售退货", "xsthd"},
          {"仓库调拨", "仓库调拨", "dbd"},
          {"仓库盘点", "仓库盘点", "pdd"}}},
        {"xtgl",
         "系统管理",
         {{"系统设置", "系统设置", "xtszh"},
          {"数据管理", "数据管理", "data_gl"},
          {"修改密码", "修改密码", "xgmm"},
          {"数据备份", "", "back"}}},
    };
    return list;
}

// The hot keys and the entries they run (Esc closes the window).
QString hotKeyEntry(int key)
{
    // An empty result tells handleHotKey that the key is not a hot key, so it returns false and
    // the key goes on to the focused control.
    switch (key) {
        case Qt::Key_PageUp:
            return QStringLiteral("快速通道");
        case Qt::Key_PageDown:
            return QStringLiteral("消费结帐");
        case Qt::Key_End:
            return QStringLiteral("交班管理");
        case Qt::Key_Home:
            return QStringLiteral("兑换礼品");
        case Qt::Key_Insert:
            return QStringLiteral("会员档案");
        case Qt::Key_Delete:
            // The spaced caption is needed because m_actions is keyed by the exact caption, blanks
            // included.
            return QString::fromUtf8(kEntryMemberCard);
        default:
            return {};
    }
}

// The sub-menu a top-level report sits in; empty for those shown directly.
QString reportGroupOf(const QString& caption)
{
    // The immediately called lambda fills the table once, on the first lookup.
    static const QHash<QString, QString> groups = [] {
        QHash<QString, QString> g;
        const auto put = [&](const char* group, std::initializer_list<const char*> captions) {
            // QHash::insert replaces, so a caption listed under two groups would end up in the one
            // listed last.
            for (const char* c : captions) g.insert(QString::fromUtf8(c), QString::fromUtf8(group));
        };
        put("消费明细报表", {"充值明细表", "收款明细表", "取现明细表", "商品消费明细表", "礼品兑换明细表",
                             "限次商品购买明细表", "限时商品购买明细表"});
        put("消费汇总报表", {"月消费额汇总表", "商品消费汇总表", "区域消费额汇总表", "客户消费汇总表"});
        put("重要节日报表", {"会员重要节日表", "员工重要节日表"});
        put("会员卡余额报表", {"会员卡积分表", "会员卡余额表", "限次商品余表", "限时商品余表"});
        put("会员卡综合报表", {"现金综合明细表", "会员卡变更记录表", "会员卡请假、延时表"});
        return g;
    }();
    // A caption missing from the table yields an empty QString, which buildMenuBar takes to mean
    // "shown directly in the report menu".
    return groups.value(caption);
}

// The selectors rely on the object names set by the build methods and on the "role" property;
// renaming either silently drops the styling.
const char kStyle[] = R"(
#Tfrm_main { background: #f4f7fb; }
#title_Image { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2f6fb5, stop:1 #1d4f8d); }
#title_Label { color: white; font-size: 20px; font-weight: bold; }
#cp_Label { color: #d6e6f8; font-size: 12px; }
#title_Image QToolButton { border: none; border-radius: 3px; background: transparent; }
#title_Image QToolButton:hover { background: rgba(255, 255, 255, 0.22); }
#title_Image QToolButton#gb_Button:hover { background: #d9534f; }
#menu_Panel { background: #dfe9f5; border-bottom: 1px solid #b9cbe0; }
#menu_Panel QToolButton { color: #1d3f66; font-size: 14px; padding: 4px 14px; border: none; border-radius: 3px; }
#menu_Panel QToolButton:hover, #menu_Panel QToolButton:pressed { background: #c4d8ef; }
#menu_Panel QToolButton::menu-indicator { subcontrol-position: right center; }
QMenu { background: white; border: 1px solid #b9cbe0; padding: 4px 0; }
QMenu::item { padding: 5px 28px 5px 22px; color: #243b55; }
QMenu::item:selected { background: #2f6fb5; color: white; }
QMenu::item:disabled { color: #b0b7c0; background: transparent; }
QMenu::separator { height: 1px; background: #e1e8f0; margin: 4px 10px; }
#section_Panel { background: #eaf0f7; border-right: 1px solid #c8d6e6; }
#section_Panel QToolButton { text-align: left; font-size: 14px; color: #1d3f66; padding: 6px 8px;
                             border: none; border-radius: 4px; }
#section_Panel QToolButton:hover { background: #d3e2f3; }
#section_Panel QToolButton:checked { background: white; border-left: 4px solid #2f6fb5; font-weight: bold; }
QStackedWidget { background: white; }
QLabel[role="heading"] { font-size: 18px; font-weight: bold; color: #1d3f66; }
QToolButton[role="picture"] { font-size: 14px; color: #243b55; border: 1px solid transparent; border-radius: 8px; padding: 6px; }
QToolButton[role="picture"]:hover { background: #eef4fb; border: 1px solid #c6d9ee; }
QToolButton[role="picture"]:pressed { background: #dde9f6; }
QToolButton[role="picture"]:disabled { color: #a8b0ba; }
#bb_Panel { background: #f7f9fc; border-left: 1px solid #c8d6e6; }
#bb_Title { font-size: 14px; font-weight: bold; color: #1d3f66; padding: 2px 0 4px 0; }
QLabel[role="strip"] { color: #1f5fa8; font-size: 13px; padding: 1px 2px; }
QLabel[role="strip"]:hover { color: #e0701e; text-decoration: underline; }
QLabel[role="strip"]:disabled { color: #a8b0ba; }
#foot_Panel { background: #dfe9f5; border-top: 1px solid #b9cbe0; }
#foot_Panel QLabel { color: #33506f; font-size: 12px; }
)";

// NoFocus keeps a click on a title button from taking focus away from the control the operator was
// typing in.
QToolButton* titleButton(const QString& name, const QString& caption, const QString& glyph, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(caption);
    button->setIcon(GlyphIcon(glyph, 16));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(34, 28);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

// Permissions and titles are not applied here but in showEvent, so until the first show every
// action keeps QAction's default enabled state.
Tfrm_main::Tfrm_main(int* closingFlag, QWidget* parent) : QMainWindow(parent), m_closingFlag(closingFlag)
{
    setObjectName(QStringLiteral("Tfrm_main"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QString::fromUtf8(kSystemTitle));
    setStyleSheet(QString::fromUtf8(kStyle));
    InstallReadOnlyLook();
    // The task bar height is the full screen height minus the available height, e.g. 1080 − 1040 =
    // 40; it is measured once, here, and maximizeWindow relies on it.
    if (const QScreen* screen = QApplication::primaryScreen())
        m_taskBarHeight = screen->geometry().height() - screen->availableGeometry().height();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The order of these calls is the top-to-bottom order of the window; buildFooter must run
    // before the operator label is filled in below, because it creates m_operatorLabel.
    layout->addWidget(buildTitleBar());
    layout->addWidget(buildMenuBar());
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(buildSectionButtons());
    body->addWidget(buildSectionPanels(), 1);
    body->addWidget(buildShortcutStrip());
    layout->addLayout(body, 1);
    layout->addWidget(buildFooter());
    setCentralWidget(central);

    m_operatorLabel->setText(QStringLiteral("操作员：") + Sysinfo().czymch);
    // The front-desk section is the page shown at start.
    showSection(QStringLiteral("qtgl"));
    restoreWindow();
    // Keys reach the window before the focused control.
    qApp->installEventFilter(this);
    // The hooks receive the fully built window, with its filter already installed.
    RunCreationHooks(*this);
}

Tfrm_main::~Tfrm_main()
{
    // Also reached after closeEvent; endSession's m_sessionEnded check keeps the work from being
    // done twice.
    endSession();
}

QWidget* Tfrm_main::buildTitleBar()
{
    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("title_Image"));
    // Without WA_StyledBackground a plain QWidget does not paint the style sheet background.
    m_titleBar->setAttribute(Qt::WA_StyledBackground);
    m_titleBar->setFixedHeight(64);
    // Lets eventFilter see presses, moves and releases on the bar, for dragging and for closing
    // with a right click.
    m_titleBar->installEventFilter(this);
    auto* bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(14, 6, 8, 6);
    auto* logo = new QLabel(m_titleBar);
    logo->setObjectName(QStringLiteral("logo_Image"));
    logo->setPixmap(LogoPicture(44));
    bar->addWidget(logo);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_titleLabel = new QLabel(QString::fromUtf8(kSystemTitle), m_titleBar);
    m_titleLabel->setObjectName(QStringLiteral("title_Label"));
    m_productLabel = new QLabel(QString::fromUtf8(kProductName), m_titleBar);
    m_productLabel->setObjectName(QStringLiteral("cp_Label"));
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_productLabel);
    bar->addLayout(texts);
    bar->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    auto* minimize =
        titleButton(QStringLiteral("zxh_Button"), QStringLiteral("最小化"), QStringLiteral("min"), m_titleBar);
    auto* maximize =
        titleButton(QStringLiteral("zdh_Button"), QStringLiteral("最大化"), QStringLiteral("max"), m_titleBar);
    auto* restore =
        titleButton(QStringLiteral("hy_Button"), QStringLiteral("还原"), QStringLiteral("restore"), m_titleBar);
    auto* close = titleButton(QStringLiteral("gb_Button"), QStringLiteral("关闭"), QStringLiteral("close"), m_titleBar);
    connect(minimize, &QToolButton::clicked, this, &Tfrm_main::minimizeWindow);
    connect(maximize, &QToolButton::clicked, this, &Tfrm_main::maximizeWindow);
    connect(restore, &QToolButton::clicked, this, &Tfrm_main::restoreWindow);
    // Goes through closeEvent, so the exit question is still asked.
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    for (QToolButton* b : {minimize, maximize, restore, close}) buttons->addWidget(b);
    bar->addLayout(buttons);
    // Keeps the small buttons at the top of the 64-pixel bar instead of centred vertically.
    bar->setAlignment(buttons, Qt::AlignTop);
    return m_titleBar;
}

QWidget* Tfrm_main::buildMenuBar()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("menu_Panel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    QHash<QString, QMenu*> menus;
    // Object-name stems matched to MainMenus by index; the report menu is index 2, "bbgl".
    static const QStringList menuNames{QStringLiteral("qtgl"), QStringLiteral("hygl"), QStringLiteral("bbgl"),
                                       QStringLiteral("jxcgl"), QStringLiteral("xtgl")};
    for (int i = 0; i < MainMenus().size(); ++i) {
        const QString& caption = MainMenus().at(i);
        auto* button = new QToolButton(panel);
        button->setObjectName(menuNames.at(i) + QStringLiteral("_MenuButton"));
        button->setText(caption);
        button->setFocusPolicy(Qt::NoFocus);
        auto* menu = new QMenu(button);
        menu->setObjectName(menuNames.at(i) + QStringLiteral("_Menu"));
        button->setMenu(menu);
        // InstantPopup opens the menu on a plain click instead of needing the arrow.
        button->setPopupMode(QToolButton::InstantPopup);  // drops just below the button
        row->addWidget(button);
        // Keyed by caption, so a top-level entry finds its menu through entry.menu.
        menus.insert(caption, menu);
    }
    row->addStretch(1);

    // Keyed by heading caption; the lookup works because a heading comes before its sub-entries in
    // MainMenuEntries.
    QHash<QString, QMenu*> submenus;
    // The long report menu shows its runs of top-level reports as sub-menus, as it does the
    // commission and stock reports, so that it never covers the screen.
    QHash<QString, QMenu*> groupMenus;
    // The third top menu is the report menu, the only one whose top-level entries are regrouped.
    const QString reports = MainMenus().at(2);
    for (const MenuEntry& entry : MainMenuEntries()) {
        QMenu* menu = entry.parent.isEmpty() ? menus.value(entry.menu) : submenus.value(entry.parent);
        // Only top-level report entries are grouped; entries under a heading stay in that
        // heading's sub-menu.
        const QString grouped = entry.parent.isEmpty() && entry.menu == reports ? reportGroupOf(entry.caption) : QString();
        // The separator goes into the entry's own menu before regrouping, so it lands beside a
        // group sub-menu, not inside it.
        if (entry.separatorBefore) menu->addSeparator();
        if (!grouped.isEmpty()) {
            if (!groupMenus.contains(grouped)) {
                // A group sub-menu appears where its first member would have been; names run
                // bbfz0_Menu, bbfz1_Menu, … in creation order.
                QMenu* sub = menu->addMenu(grouped);
                sub->setObjectName(QStringLiteral("bbfz%1_Menu").arg(groupMenus.size()));
                groupMenus.insert(grouped, sub);
            }
            menu = groupMenus.value(grouped);
        }
        QAction* action = nullptr;
        // A heading becomes a sub-menu; storing its menuAction lets applyPermissions enable or
        // disable the whole sub-menu like any entry.
        if (entry.heading) {
            QMenu* sub = menu->addMenu(entry.caption);
            sub->setObjectName(entry.name + QStringLiteral("_Menu"));
            submenus.insert(entry.caption, sub);
            action = sub->menuAction();
        } else {
            action = menu->addAction(entry.caption);
            const QString caption = entry.caption;
            // The caption is captured by value; runEntry checks the action's enabled state again
            // before opening anything.
            connect(action, &QAction::triggered, this, common::Guard([this, caption] { runEntry(caption); }));
        }
        action->setObjectName(entry.name + QStringLiteral("_Action"));
        // A duplicate caption would overwrite the earlier action here, leaving only the last one
        // governed by permissions.
        m_actions.insert(entry.caption, action);
    }
    return panel;
}

QWidget* Tfrm_main::buildSectionButtons()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("section_Panel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setFixedWidth(150);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(6);
    // A QButtonGroup is exclusive by default, so checking one section button unchecks the others.
    auto* group = new QButtonGroup(panel);
    auto sideButton = [&](const QString& name, const QString& caption, const QString& picture) {
        auto* button = new QToolButton(panel);
        button->setObjectName(name);
        button->setText(caption);
        button->setIcon(TileIcon(picture, SectionColor(picture), 30));
        button->setIconSize(QSize(30, 30));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFocusPolicy(Qt::NoFocus);
        column->addWidget(button);
        return button;
    };
    for (const Section& section : sections()) {
        const QString name = QString::fromUtf8(section.name);
        QToolButton* button = sideButton(name + QStringLiteral("_Button"), QString::fromUtf8(section.caption), name);
        button->setCheckable(true);
        group->addButton(button);
        m_sectionButtons.insert(name, button);
        m_sectionOrder << name;
        // name is captured by value so that each button keeps its own section after the loop moves
        // on.
        connect(button, &QToolButton::clicked, this, [this, name] { showSection(name); });
    }
    column->addStretch(1);
    // The SMS and exit buttons are not checkable and are not in the group, so they never change
    // which section looks selected.
    QToolButton* sms = sideButton(QStringLiteral("dx_Button"), QStringLiteral("短信设置"), QStringLiteral("dx"));
    connect(sms, &QToolButton::clicked, this, common::Guard([this] { smsSettings(); }));
    QToolButton* exit = sideButton(QStringLiteral("tc_Button"), QStringLiteral("退出系统"), QStringLiteral("tc"));
    // Like the exit menu entry, this goes through closeEvent and its confirmation.
    connect(exit, &QToolButton::clicked, this, &QWidget::close);
    return panel;
}

QToolButton* Tfrm_main::pictureButton(const QString& caption, const QString& entry, const QString& name,
                                      const QString& section)
{
    // Created without a parent; adding it to the grid makes the section page its parent.
    auto* button = new QToolButton;
    button->setObjectName(name + QStringLiteral("_Image"));
    button->setProperty("role", QStringLiteral("picture"));
    button->setText(caption);
    button->setIcon(TileIcon(name, SectionColor(section), 72));
    button->setIconSize(QSize(72, 72));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(132, 124);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    // An empty entry is not in m_entryWidgets, so followEntries never disables it.
    if (entry.isEmpty()) {
        // Data backup: opened for every operator, no permission is checked.
        connect(button, &QToolButton::clicked, this,
                common::Guard([this] { OpenWindow(QString::fromUtf8(windownames::kBackup), this); }));
    } else {
        // Registers the button so that followEntries enables it exactly when the action of this
        // caption is enabled.
        m_entryWidgets.insert(button, entry);
        connect(button, &QToolButton::clicked, this, common::Guard([this, entry] { runEntry(entry); }));
    }
    return button;
}

QWidget* Tfrm_main::buildSectionPanels()
{
    m_sections = new QStackedWidget(this);
    m_sections->setObjectName(QStringLiteral("section_Stack"));
    for (const Section& section : sections()) {
        const QString name = QString::fromUtf8(section.name);
        auto* page = new QWidget;
        page->setObjectName(name + QStringLiteral("_Panel"));
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(36, 28, 36, 28);
        column->setSpacing(18);
        auto* heading = new QLabel(QString::fromUtf8(section.caption), page);
        heading->setProperty("role", QStringLiteral("heading"));
        column->addWidget(heading);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(24);
        grid->setVerticalSpacing(20);
        // Button i goes to row i / 4, column i % 4; the fifth stock button (i = 4) starts a second
        // row at column 0.
        constexpr int kColumns = 4;
        for (int i = 0; i < section.buttons.size(); ++i) {
            const PictureButton& b = section.buttons.at(i);
            grid->addWidget(pictureButton(QString::fromUtf8(b.caption), QString::fromUtf8(b.entry),
                                          QString::fromUtf8(b.name), name),
                            i / kColumns, i % kColumns);
        }
        // The stretch on the empty fifth column keeps the buttons packed to the left.
        grid->setColumnStretch(kColumns, 1);
        column->addLayout(grid);
        column->addStretch(1);
        m_sections->addWidget(page);
    }
    return m_sections;
}

QWidget* Tfrm_main::buildShortcutStrip()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("bb_Panel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setFixedWidth(176);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 12, 8, 12);
    column->setSpacing(3);
    auto* title = new QLabel(QStringLiteral("常用报表"), panel);
    title->setObjectName(QStringLiteral("bb_Title"));
    column->addWidget(title);
    for (const QString& caption : ShortcutStripCaptions()) {
        const MenuEntry* entry = FindMenuEntry(caption);
        auto* label = new QLabel(caption, panel);
        // A caption with no menu entry still gets a label, but followEntries leaves it disabled
        // because no action matches it.
        label->setObjectName((entry ? entry->name : caption) + QStringLiteral("_Label"));
        label->setProperty("role", QStringLiteral("strip"));
        label->setAttribute(Qt::WA_Hover);
        label->setCursor(Qt::PointingHandCursor);
        // Clicks are taken on mouse release in eventFilter, since a QLabel has no clicked signal.
        label->installEventFilter(this);
        m_entryWidgets.insert(label, caption);
        column->addWidget(label);
    }
    column->addStretch(1);
    return panel;
}

QWidget* Tfrm_main::buildFooter()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("foot_Panel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setFixedHeight(28);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(24);
    auto* keys = new QLabel(QString::fromUtf8(kHotKeyLine), panel);
    keys->setObjectName(QStringLiteral("rjj_Label"));
    row->addWidget(keys);
    row->addStretch(1);
    // The "#" href only triggers linkActivated; the real page is opened by openSupplierPage.
    auto* link = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:#1f5fa8\">访问沃莫软件网站</a>"), panel);
    link->setObjectName(QStringLiteral("wz_Label"));
    link->setCursor(Qt::PointingHandCursor);
    connect(link, &QLabel::linkActivated, this, common::Guard([this] { openSupplierPage(); }));
    row->addWidget(link);
    m_operatorLabel = new QLabel(panel);
    m_operatorLabel->setObjectName(QStringLiteral("czy_Label"));
    row->addWidget(m_operatorLabel);
    return panel;
}

// Captions of enabled actions, heading sub-menus included, read back from the actions as
// applyPermissions left them.
QSet<QString> Tfrm_main::enabledEntries() const
{
    QSet<QString> enabled;
    for (auto it = m_actions.constBegin(); it != m_actions.constEnd(); ++it)
        if (it.value()->isEnabled()) enabled.insert(it.key());
    return enabled;
}

// Maps the stacked page index back to its section name; empty when no page is current.
QString Tfrm_main::currentSection() const
{
    const int index = m_sections->currentIndex();
    return index >= 0 && index < m_sectionOrder.size() ? m_sectionOrder.at(index) : QString();
}

void Tfrm_main::showSection(const QString& section)
{
    // An unknown section name is ignored.
    const int index = int(m_sectionOrder.indexOf(section));
    if (index < 0) return;
    m_sections->setCurrentIndex(index);
    // Checking through the exclusive group keeps the side button in step with the page.
    m_sectionButtons.value(section)->setChecked(true);
}

void Tfrm_main::minimizeWindow()
{
    showMinimized();
}

void Tfrm_main::maximizeWindow()
{
    // The whole screen but the task bar, measured when the window was created.
    const QScreen* s = screen();
    if (!s) return;
    const QRect area = s->geometry();
    // Fills the screen minus the measured task bar, e.g. 1920×1080 with a 40-pixel bar gives
    // 1920×1040 at the screen origin; this only sets geometry and does not put the window in Qt's
    // maximized state.
    setGeometry(area.x(), area.y(), area.width(), area.height() - m_taskBarHeight);
}

void Tfrm_main::restoreWindow()
{
    // showNormal first so the resize and move act on a normal window, not a minimized one.
    if (isMinimized()) showNormal();
    resize(kRestoreWidth, kRestoreHeight);
    // Centres the window: for 1060×716, rect().center() is (529, 357), so on an available area
    // centred at (960, 520) the window moves to (431, 163).
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void Tfrm_main::runEntry(const QString& caption)
{
    // Every route into a function ends here: an unknown caption or a disabled action does nothing,
    // so disabled entries never open.
    const QAction* action = m_actions.value(caption);
    if (!action || !action->isEnabled()) return;
    if (caption == QString::fromUtf8(kEntryExit)) {
        close();
        return;
    }
    // Upload stays limited to the administrator even when its entry is enabled.
    if (caption == QString::fromUtf8(kEntryUpload) && !Sysinfo().isAdmin()) {
        common::Dialogs::info(QStringLiteral("你无权操作"));
        return;
    }
    // An entry whose window is not registered says so.
    OpenWindow(caption, this);
}

void Tfrm_main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Later shows, e.g. after restoring from minimized, do not reapply titles or permissions.
    if (m_shownOnce) return;
    m_shownOnce = true;
    applyTitles();
    applyPermissions();
}

void Tfrm_main::applyTitles()
{
    QString product = QString::fromUtf8(kProductName);
    common::Guarded([&] {
        // An empty parameter keeps the default title and product text.
        const QString name = ParamText(kProductNameParam);
        if (name.isEmpty()) return;
        const QString title = QStringLiteral("沃莫-") + name;
        m_titleLabel->setText(title);
        setWindowTitle(title);
        // The product label then shows the new title instead of the default product name.
        product = title;
    });
    m_productLabel->setText(product + QString::fromLatin1(common::kVersionText));
}

void Tfrm_main::applyPermissions()
{
    QStringList rows;
    // A failing read reports itself; the operator then works with the fixed entries only.
    if (!Sysinfo().isAdmin()) common::Guarded([&] { rows = ReadPermissionRows(Sysinfo().czy); });
    const QSet<QString> enabled = EnabledEntries(Sysinfo().isAdmin(), rows);
    for (auto it = m_actions.constBegin(); it != m_actions.constEnd(); ++it)
        it.value()->setEnabled(enabled.contains(it.key()));
    // Must follow the action updates, because followEntries copies the actions' state.
    followEntries();
}

void Tfrm_main::followEntries()
{
    // Picture buttons and strip labels are enabled exactly when their entries are.
    for (auto it = m_entryWidgets.constBegin(); it != m_entryWidgets.constEnd(); ++it) {
        // A widget whose caption has no action is disabled.
        const QAction* action = m_actions.value(it.value());
        it.key()->setEnabled(action && action->isEnabled());
    }
}

bool Tfrm_main::handleHotKey(int key)
{
    // Esc closes whatever the permissions are, still through the exit question.
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    const QString entry = hotKeyEntry(key);
    if (entry.isEmpty()) return false;
    // The key is consumed even when runEntry does nothing for a disabled entry.
    common::Guarded([&] { runEntry(entry); });  // nothing while the entry is disabled
    return true;
}

bool Tfrm_main::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
        case QEvent::KeyPress: {
            // Every key of this window passes here before its controls see it.
            auto* widget = qobject_cast<QWidget*>(watched);
            // Keys in other top-level windows, such as those opened by OpenWindow, are left alone.
            if (!widget || widget->window() != this) break;
            auto* key = static_cast<QKeyEvent*>(event);
            // Any modifier except the keypad one lets the key pass, so Shift+Delete is not taken
            // while the keypad Delete still is.
            if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) break;
            if (handleHotKey(key->key())) return true;
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (watched == m_titleBar) {
                // A right click on the title bar asks to close the window.
                if (mouse->button() == Qt::RightButton) {
                    close();
                    return true;
                }
                if (mouse->button() == Qt::LeftButton) {
                    m_dragging = true;
                    // The offset between cursor and frame corner is kept for the whole drag, so
                    // the window moves without jumping under the cursor.
                    m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
                    return true;
                }
            }
            break;
        }
        case QEvent::MouseMove:
            if (watched == m_titleBar && m_dragging) {
                move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (watched == m_titleBar) {
                // Any release on the title bar ends a drag; the event then goes on to the base
                // filter.
                m_dragging = false;
                break;
            }
            auto* label = qobject_cast<QLabel*>(watched);
            if (label && mouse->button() == Qt::LeftButton && m_entryWidgets.contains(label) &&
                label->rect().contains(mouse->position().toPoint())) {
                const QString entry = m_entryWidgets.value(label);
                common::Guarded([&] { runEntry(entry); });
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool Tfrm_main::event(QEvent* event)
{
    // Only the first activation starts the reminder check.
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        // After the activation has been handled, so the reminder opens over a shown window.
        QTimer::singleShot(0, this, common::Guard([this] { firstActivation(); }));
    }
    return QMainWindow::event(event);
}

void Tfrm_main::firstActivation()
{
    // The reminder opens only when the local setting is exactly "True".
    if (ReadLocal(QString::fromLatin1(localkeys::kRshtxbs)) == QLatin1String("True"))
        OpenWindow(QString::fromUtf8(windownames::kStartupReminder), this);
}

void Tfrm_main::smsSettings()
{
    // The SMS module counts as set up only when the local flag is "1" and the server name is not
    // empty.
    const bool inUse = ReadLocal(QString::fromLatin1(localkeys::kDxfwqdl)) == QLatin1String("1") &&
                       !ReadLocal(QString::fromLatin1(localkeys::kDxfwqmch)).isEmpty();
    if (!inUse) {
        common::Dialogs::info(QStringLiteral("对不起，您的短信模块尚未开通，暂时无法使用！"));
        return;
    }
    if (!HasPermission(QStringLiteral("短信服务"))) {
        common::Dialogs::info(QStringLiteral("你无权操作该模块"));
        return;
    }
    // Switches to the system section before opening the settings window.
    showSection(QStringLiteral("xtgl"));
    OpenWindow(QString::fromUtf8(windownames::kSmsSettings), this);
}

void Tfrm_main::openSupplierPage()
{
    // A false result from openUrl is reported as a connection failure.
    if (!QDesktopServices::openUrl(QUrl(QString::fromLatin1(kSupplierAddress))))
        common::Dialogs::message(QStringLiteral("网络故障，无法连接服务器"));
}

void Tfrm_main::closeEvent(QCloseEvent* event)
{
    // Once closing is decided, for example from endSession, the question is not asked again.
    if (!m_closing && !common::Dialogs::askOkCancel(QStringLiteral("确定要退出吗？"), QStringLiteral("提示"))) {
        event->ignore();
        return;
    }
    m_closing = true;
    // The closing flag is shared through a pointer that may be null, in which case it is skipped.
    if (m_closingFlag) *m_closingFlag = 1;
    event->accept();
    endSession();
}

void Tfrm_main::endSession()
{
    // Runs once, whether it is reached from closeEvent or from the destructor.
    if (m_sessionEnded) return;
    m_sessionEnded = true;
    // The flag first: closing the connection below is then an expected end, not a lost one.
    m_closing = true;
    if (m_closingFlag) *m_closingFlag = 1;
    // With no data module or no socket there is nothing to clean up, but the application exit is
    // still queued.
    if (Tfrom_DM::instance() && Tfrom_DM::instance()->SocketCon()) {
        common::RemoteConnection& con = SocketCon();
        if (con.isConnected()) {
            common::Guarded([] {
                // Removes this operator's row from FuWQDLMX, with the operator code quoted by
                // QuoteSql.
                ExecSql(QStringLiteral("delete  from FuWQDLMX where YongHBM=") + common::QuoteSql(Sysinfo().czy));
            });
            con.disconnectFromServer();
        }
    }
    // Queued so that the exit happens after the current close or destruction has returned to the
    // event loop.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace client
