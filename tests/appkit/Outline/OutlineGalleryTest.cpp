// Renders the tree container with the fixture tree in light and dark, comfortable and compact, and its
// frozen, loading, empty, unavailable and polling-stopped states, to build/default/outline-gallery/ for a person
// to look at.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include "../../design/DesignTestSupport.h"
#include "Environment/AccessibilitySettings.h"
#include "../support/OutlineTestSession.h"
#include "Outline/Cells/NameCellLayout.h"
#include "Outline/ProcessOutlineView.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/Cells/ProcessDataCellDelegate.h"
#include "Outline/ProcessHeaderView.h"
#include "Outline/Cells/ProcessIconCache.h"
#include "Outline/Cells/ProcessNameCellDelegate.h"
#include "Outline/ProcessTreeContainerView.h"
#include "OutlineFixture.h"
#include "Tokens/QlmDensity.h"
#include "Tokens/TypeTokens.h"

namespace quillmoor::appkit {
namespace {

using core::ProcessStatus;
using core::RowPresentationState;
using design::testing::WarningRecorder;
using testing::OutlineTestSession;
using testing::FixtureProcess;

// Paints a process tree through the outline's view, header and delegates, saves the pictures, and
// checks the icon load, column widths, shortened names and spoken labels. A Gallery joins a
// fixture model to the widgets; the rendering tests then set its palette and size, show it, let
// events run and grab the container, and two of them go on to measure rows with the delegates' own
// layout functions. These tests change the shared accessibility settings at the start and set them
// back at the end, where they also expect no recorded warnings. The last test needs no widgets and
// reads the model alone.
QDir galleryFolder() { return design::testing::renderFolder("outline-gallery"); }

// Tests reach these rows by position, so the order matters beyond parents coming first. Under
// systemd, sshd is row 0 and gnome-shell row 1; under gnome-shell, firefox-esr is row 0 and the
// zombie row 3. The descendant figures are typed in, and nothing derives them from the rows listed
// here.
std::vector<FixtureProcess> fixtureProcesses(const QString &iconURI) {
    std::vector<FixtureProcess> out = {
        {.pid = 1, .ppid = 0, .name = "systemd", .path = "/usr/lib/systemd/systemd", .cpu = 0.1, .rssMB = 12,
         .restricted = false, .descendants = 11},
        {.pid = 612, .ppid = 1, .name = "sshd", .path = "/usr/sbin/sshd", .cpu = 0, .rssMB = 8, .restricted = true,
         .descendants = 2},
        {.pid = 640, .ppid = 612, .name = "systemd-journald", .path = "/usr/lib/systemd/systemd-journald", .cpu = 0.3,
         .rssMB = 18},
        {.pid = 1200, .ppid = 1, .name = "gnome-shell", .path = "/usr/bin/gnome-shell", .cpu = 6.2, .rssMB = 310,
         .descendants = 6},
        {.pid = 4100, .ppid = 1200, .name = "firefox-esr", .path = "/usr/lib/firefox-esr/firefox-esr", .cpu = 18.4,
         .rssMB = 720, .pinned = true, .application = "/usr/share/applications/firefox-esr.desktop",
         .iconURI = iconURI, .descendants = 3},
        {.pid = 4180, .ppid = 4100, .name = "Web Content", .path = "/usr/lib/firefox-esr/firefox-esr",
         .status = ProcessStatus::stopped, .cpu = 0, .rssMB = 150},
        {.pid = 4190, .ppid = 4100, .name = "Isolated Web Co <script>%s%n</script>",
         .path = "/usr/lib/firefox-esr/firefox-esr", .cpu = 3.1, .rssMB = 96},
        {.pid = 5200, .ppid = 1200, .name = "make", .path = "/usr/bin/make", .status = ProcessStatus::running,
         .cpu = 1.5, .rssMB = 6, .state = RowPresentationState::pendingSpawned},
        {.pid = 5230, .ppid = 1200, .name = "cc1plus", .path = "/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus", .cpu = 97.0,
         .rssMB = 410, .state = RowPresentationState::staleDead},
        {.pid = 5301, .ppid = 1200, .name = "defunct-helper", .path = "", .status = ProcessStatus::zombie, .cpu = 0,
         .rssMB = 0},
        {.pid = 2, .ppid = 0, .name = "kthreadd", .path = "", .cpu = 0, .rssMB = 0, .descendants = 1},
        {.pid = 88, .ppid = 2, .name = "kworker/u16:3-events_unbound", .path = "", .cpu = 0.2, .rssMB = 0},
    };
    return out;
}

// Owns one window and all it shows. Members are destroyed in reverse order, so the window and its
// child widgets go before the model and the session they were built on; keep the window declared
// after both. The raw pointers are only shortcuts to widgets and must not be deleted through this
// struct.
struct Gallery {
    OutlineTestSession session;
    QStandardItemModel model;
    ProcessOutlineView *view = nullptr;
    ProcessHeaderView *header = nullptr;
    QWidget window;
    ProcessTreeContainerView *container = nullptr;

    // `fontSize` in pixels, or in points when `points` is set; 0: Qt's own text. `processes`: the fixture's
    // rows when empty.
    Gallery(ProcessIconCache &icons, const QString &iconURI, int rowHeight, const ProcessTreeContainerState &state,
            double fontSize, bool network = false, std::vector<FixtureProcess> processes = {}, bool points = false) {
        session.network = network;
        session.zebra = true;  // the gallery shows the stripes
        // An empty list stands for the fixture's rows, except when the state says that no roots
        // are visible. Then the model stays empty, so that rows and state agree, as in the
        // no-matches picture.
        if (processes.empty() && !state.visibleRootsEmpty) processes = fixtureProcesses(iconURI);
        fillModel(model, processes,
                  {.activityGutter = true, .showSubprocessCount = true, .networkThroughputEnabled = network});
        // The outline's own view, with its header and row chrome, over the fixture model.
        view = new ProcessOutlineView;
        header = view->processHeader();
        // With size 0 no font is set, whatever `points` says, which lets a caller pass 0 points
        // for the default text.
        if (fontSize > 0) {
            // A desktop with larger text, as some dark themes bring, or a GTK desktop's point sizes.
            QFont font = window.font();
            // Point sizes keep their fraction, while pixel sizes are cut to whole numbers because
            // Qt takes only an integer there.
            if (points) {
                font.setPointSizeF(fontSize);
            } else {
                font.setPixelSize(static_cast<int>(fontSize));
            }
            window.setFont(font);
            view->setFont(font);
            header->setFont(font);
        }
        view->setModel(&model);
        view->setZebraStriping(true);
        // The view does not take ownership of delegates, so both get it as their parent and are
        // deleted with it. The icon cache is passed by address and has to outlive the gallery; the
        // tests create it first for that reason.
        auto *names = new ProcessNameCellDelegate(view, &icons);
        names->setRowHeight(rowHeight);
        auto *figures = new ProcessDataCellDelegate(view);
        figures->setRowHeight(rowHeight);
        view->setItemDelegate(figures);
        // A delegate set for a column wins over the view's general one, so column 0 is painted as
        // a name and the other columns as figures.
        view->setItemDelegateForColumn(0, names);
        header->setActivityGutterEnabled(true);
        // The same network flag has to reach the session, the cell texts and the column choice
        // here; otherwise the columns shown would not match the values prepared for them.
        header->applyColumns(ProcessColumnLayout::resolvedColumns(false, network, {}, {}));
        header->updateTitles(core::TreeSortMode::treeCPU, core::TreeSortDirection::descending);
        // Expanding has to come after the model is set and filled. Rows under a collapsed parent
        // have an empty visual rectangle, and the tests below measure rows many levels down.
        view->expandAll();
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // A constrained top-level window makes the offscreen platform warn that it cannot pass size hints on.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        container = new ProcessTreeContainerView(view, state, &window);
        layout->addWidget(container);
    }
};

TEST(OutlineGalleryTest, RendersEveryStateInBothAppearancesAndDensities) {
    // Created before anything else in the test, so that warnings raised while the widgets are set
    // up count in the final check too.
    WarningRecorder warnings;
    design::AccessibilitySettings::shared().setReduceMotion(true);

    QTemporaryDir iconRoot;
    ASSERT_TRUE(iconRoot.isValid());
    ASSERT_TRUE(QDir(iconRoot.path()).mkpath(QStringLiteral("v1")));
    // The icon is drawn here instead of being taken from the machine, so the picture does not
    // depend on which applications are installed. The temporary folder is removed when the test
    // ends, so its object has to stay in scope while icons load.
    const QString iconPath = iconRoot.path() + QStringLiteral("/v1/firefox.png");
    {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(230, 96, 0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(2, 2, 28, 28);
        p.setBrush(QColor(40, 60, 170));
        p.drawEllipse(9, 9, 14, 14);
        // The painter has to finish before the image is saved. Its destructor would do this only
        // at the end of the block, after the save.
        p.end();
        ASSERT_TRUE(image.save(iconPath, "PNG"));
    }
    ProcessIconCache icons({iconRoot.path() + QStringLiteral("/v1"), [] { return qint64(0); }, 30'000});
    const QString iconURI = QUrl::fromLocalFile(iconPath).toString();

    ProcessTreeContainerState live{.isLiveTreeReady = true, .liveProcessesEmpty = false, .visibleRootsEmpty = false,
                                   .isReorderHeldForPointer = true};
    // The variants start as copies of the live state, so each differs from it only in the fields
    // set below. The loading, unavailable and polling-stopped states start from the type's
    // defaults instead.
    ProcessTreeContainerState frozen = live;
    frozen.isFrozen = true;
    ProcessTreeContainerState loading;
    ProcessTreeContainerState noMatches = live;
    noMatches.visibleRootsEmpty = true;
    noMatches.isReorderHeldForPointer = false;
    noMatches.searchQuery = QStringLiteral("postgres");
    ProcessTreeContainerState unavailable;
    unavailable.lastPollError = QStringLiteral("The process list could not be read.");
    ProcessTreeContainerState pollingStopped;
    pollingStopped.isPollingStopped = true;

    // One picture per appearance. The name becomes the first part of the file name, so two shots
    // with the same name would overwrite each other. A font size of 0 keeps the default text; only
    // the large-text shot sets one, in pixels.
    struct Shot {
        const char *name;
        ProcessTreeContainerState state;
        design::QlmDensity density;
        bool loadingRevealed;
        int fontPixels = 0;
    };
    const std::vector<Shot> shots = {
        {"tree-comfortable", live, design::QlmDensity::comfortable, false},
        {"tree-compact", live, design::QlmDensity::compact, false},
        {"tree-large-text", live, design::QlmDensity::comfortable, false, 16},
        {"frozen", frozen, design::QlmDensity::comfortable, false},
        {"loading", loading, design::QlmDensity::comfortable, true},
        {"no-matches", noMatches, design::QlmDensity::comfortable, false},
        {"unavailable", unavailable, design::QlmDensity::comfortable, false},
        {"polling-stopped", pollingStopped, design::QlmDensity::comfortable, false},
    };

    for (const auto &appearance : design::testing::appearances()) {
        for (const Shot &shot : shots) {
            const int rowHeight = design::rowHeight(shot.density);
            // Each picture gets a fresh window and model, so selection, hover and expansion cannot
            // carry over from the shot before. Only the icon cache is shared.
            Gallery gallery(icons, iconURI, rowHeight, shot.state, shot.fontPixels);
            ProcessTreeContainerView &container = *gallery.container;
            gallery.window.setPalette(appearance.palette);
            gallery.window.resize(1000, 430);
            gallery.window.show();
            QApplication::setActiveWindow(&gallery.window);
            // Called directly so that the loading picture does not have to wait for real time to
            // pass.
            if (shot.loadingRevealed) container.revealDelayElapsed();
            // Let the application icon load, then select and hover rows as a user would.
            gallery.view->grab();
            // The grab above is thrown away: it makes the rows paint, and so ask for their icons,
            // before the wait. Events then run so that updates from finished loads reach the view
            // before the picture that is kept.
            icons.waitForLoads();
            QApplication::processEvents();
            // Row 1 under the first root is gnome-shell, and its row 0 is firefox-esr. In the
            // no-matches shot the model has no rows, so these indexes are invalid and the
            // selecting and hovering below change nothing.
            const QModelIndex shell = gallery.model.index(1, 0, gallery.model.index(0, 0));
            const QModelIndex firefox = gallery.model.index(0, 0, shell);
            gallery.view->setFocus();
            gallery.view->selectionModel()->setCurrentIndex(
                firefox, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            gallery.model.setData(gallery.model.index(3, 0, shell), true, HoveredRole);  // the zombie row
            QApplication::processEvents();

            const QImage image = container.grab().toImage();
            const QString file = galleryFolder().filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(shot.name),
                                                                                         QString::fromLatin1(appearance.name)));
            ASSERT_TRUE(image.save(file)) << file.toStdString();
            EXPECT_FALSE(image.isNull());
            // Limited to states with a live tree, as the others need not paint the row that asks
            // for the icon. The cache's key is the URI with a prefix, not the bare URI.
            if (shot.state.isLiveTreeReady) {
                EXPECT_TRUE(icons.hasIcon(QStringLiteral("icon:") + iconURI));
            }
        }
    }
    // The settings object is shared by the whole process, so the value set at the start would
    // otherwise reach tests that run later.
    design::AccessibilitySettings::shared().setReduceMotion(false);
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join(QLatin1Char('\n')).toStdString();
}

// The tree's share of the main window at its default size (1200 × 720, sidebar and inspector shown) with the
// network columns and the activity gutter on: a name two levels down reads whole, every figure reads whole,
// and what does not fit scrolls sideways. The name column once shrank to "…" on every row here.
TEST(OutlineGalleryTest, RendersTheNetworkColumnsAtTheDefaultWindowsTreeWidth) {
    WarningRecorder warnings;
    design::AccessibilitySettings::shared().setReduceMotion(true);
    ProcessIconCache icons({QDir::tempPath(), [] { return qint64(0); }, 30'000});
    const ProcessTreeContainerState live{.isLiveTreeReady = true, .liveProcessesEmpty = false, .visibleRootsEmpty = false};
    for (const auto &appearance : design::testing::appearances()) {
        Gallery gallery(icons, QString(), design::rowHeight(design::QlmDensity::comfortable), live, 0, true);
        gallery.window.setPalette(appearance.palette);
        gallery.window.resize(680, 640);
        gallery.window.show();
        // Showing the window only queues part of the layout work. Events have to run before the
        // header's section sizes and the rows' rectangles are read below.
        QApplication::processEvents();
        const QImage image = gallery.container->grab().toImage();
        const QString file = galleryFolder().filePath(
            QStringLiteral("network-columns-default-window-%1.png").arg(QString::fromLatin1(appearance.name)));
        ASSERT_TRUE(image.save(file)) << file.toStdString();

        ProcessHeaderView &header = *gallery.header;
        const int name = header.sectionSize(ProcessColumnLayout::logicalIndex(ProcessColumn::name));
        EXPECT_GE(name, header.usableNameWidth());
        // systemd-journald, two levels down: its name's box holds the whole name.
        const QModelIndex journald = gallery.model.index(0, 0, gallery.model.index(0, 0, gallery.model.index(0, 0)));
        // Follows first children from systemd through sshd. If the fixture's order changes, the
        // test stops here rather than measuring another row against this name.
        ASSERT_EQ(journald.data().toString(), QStringLiteral("systemd-journald"));
        QStyleOptionViewItem option;
        option.initFrom(gallery.view);
        option.rect = gallery.view->visualRect(journald);
        // Asks the delegate's own layout function for the boxes, with an option filled from the
        // view and the row's real rectangle, so that the indentation at this depth is part of the
        // measurement.
        const NameCellLayout box = ProcessNameCellDelegate::layout(option, ProcessNameCellDelegate::content(journald));
        QFont nameFont = design::TypeTokens::font(design::TypeTokens::body, gallery.view->font());
        nameFont.setWeight(QFont::Medium);
        EXPECT_GE(box.name.width(), QFontMetricsF(nameFont).horizontalAdvance(QStringLiteral("systemd-journald")));
        // Every figure of every row reads whole in its column.
        std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
            for (int row = 0; row < gallery.model.rowCount(parent); ++row) {
                for (ProcessColumn column : header.visibleColumns()) {
                    if (column == ProcessColumn::name) continue;
                    const QString text = gallery.model.index(row, ProcessColumnLayout::logicalIndex(column), parent)
                                             .data()
                                             .toString();
                    const int width = header.sectionSize(ProcessColumnLayout::logicalIndex(column));
                    // shownText gives the text as it fits the width, so equality means nothing was
                    // cut. Comparing standard strings makes a failure print readable text.
                    EXPECT_EQ(ProcessDataCellDelegate::shownText(column, text, gallery.view->font(), width).toStdString(),
                              text.toStdString())
                        << ProcessColumnLayout::identifier(column).toStdString() << " " << text.toStdString();
                }
                // Children hang off column 0 only; an index from another column would report no
                // rows and end the walk early.
                visit(gallery.model.index(row, 0, parent));
            }
        };
        visit({});
    }
    design::AccessibilitySettings::shared().setReduceMotion(false);
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join(QLatin1Char('\n')).toStdString();
}

// A build twelve levels deep in the tree's share of the default window, with the network columns and the
// activity gutter on, in Qt's own text and in the 10 and 11 point text a GTK desktop gives: every row shows
// the start of its name (at least its first six letters) and an ellipsis, every title reads whole with its
// arrow, and the tree scrolls sideways for the rest. The rows eight to ten levels down once showed no name.
TEST(OutlineGalleryTest, RendersATwelveLevelBuildAtTheDefaultWindowsTreeWidth) {
    WarningRecorder warnings;
    design::AccessibilitySettings::shared().setReduceMotion(true);
    ProcessIconCache icons({QDir::tempPath(), [] { return qint64(0); }, 30'000});
    const char *chain[] = {"systemd", "systemd", "gnome-terminal-server", "bash", "make", "make",
                           "sh", "ninja", "ccache", "x86_64-linux-gnu-g++-12", "cc1plus", "as"};
    std::vector<FixtureProcess> processes;
    int32_t parent = 0;
    // Builds one chain in which each process is the parent of the next: pids 1, 101, 201 and so on
    // to 1101. The loop bound has to match the number of names in the chain.
    for (int level = 0; level < 12; ++level) {
        const int32_t pid = 1 + level * 100;
        // Descendants are the levels below plus one for collect2 wherever it is underneath. Level
        // 0 gets 11 + 1 = 12, level 9 gets 2 + 1 = 3, and level 10 gets 1.
        processes.push_back({.pid = pid, .ppid = parent, .name = chain[level], .path = "/usr/bin/tool",
                             .cpu = level >= 9 ? 97.0 - level : 0.5, .rssMB = 40,
                             .descendants = 11 - level + (level < 10 ? 1 : 0)});
        // Adds pid 951 beside the chain. It is pushed before level 10, so under the compiler
        // driver collect2 is row 0 and cc1plus, which carries the chain on, is row 1.
        if (level == 9) {
            processes.push_back({.pid = pid + 50, .ppid = pid, .name = "collect2", .path = "/usr/bin/tool",
                                 .cpu = 2.0, .rssMB = 12});
        }
        parent = pid;
    }
    const ProcessTreeContainerState live{.isLiveTreeReady = true, .liveProcessesEmpty = false,
                                         .visibleRootsEmpty = false, .isReorderHeldForPointer = true};
    for (const double points : {0.0, 10.0, 11.0}) {
        for (const auto &appearance : design::testing::appearances()) {
            SCOPED_TRACE(::testing::Message() << points << " pt, " << appearance.name);
            Gallery gallery(icons, QString(), design::rowHeight(design::QlmDensity::comfortable), live, points, true,
                            processes, true);
            gallery.window.setPalette(appearance.palette);
            gallery.window.resize(680, 460);
            gallery.window.show();
            QApplication::processEvents();
            const QImage image = gallery.container->grab().toImage();
            const QString file = galleryFolder().filePath(QStringLiteral("twelve-levels-%1-%2.png")
                                                              .arg(points > 0 ? QString::number(points) + QStringLiteral("pt")
                                                                              : QStringLiteral("default"),
                                                                   QString::fromLatin1(appearance.name)));
            ASSERT_TRUE(image.save(file)) << file.toStdString();

            ProcessHeaderView &header = *gallery.header;
            // Levels count from 0 here, so twelve nested rows end at level 11.
            EXPECT_EQ(header.deepestShownLevel(), 11);
            // Columns wider in total than the viewport are what make the tree scroll sideways
            // instead of squeezing the names.
            EXPECT_GT(header.length(), gallery.view->viewport()->width());
            for (ProcessColumn column : header.visibleColumns()) {
                EXPECT_EQ(header.shownTitle(column).toStdString(), header.title(column).toStdString());
            }
            // A std::function lets the lambda call itself by name. The walk starts from the
            // invalid index, which stands for the model's top level, and ends at rows without
            // children.
            std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parentIndex) {
                for (int row = 0; row < gallery.model.rowCount(parentIndex); ++row) {
                    const QModelIndex index = gallery.model.index(row, 0, parentIndex);
                    QStyleOptionViewItem option;
                    option.initFrom(gallery.view);
                    option.rect = gallery.view->visualRect(index);
                    const NameCellLayout box =
                        ProcessNameCellDelegate::layout(option, ProcessNameCellDelegate::content(index));
                    QFont nameFont = design::TypeTokens::font(design::TypeTokens::body, gallery.view->font());
                    nameFont.setWeight(QFont::Medium);
                    const QString name = index.data().toString();
                    // The name box has fractional edges, and toAlignedRect widens it to whole
                    // pixels: from 10.5 with width 80.2 it runs from 10 to 91, which gives 81. The
                    // font has to match the one names are painted with, or the shortened text
                    // checked here would not be the one on screen.
                    const QString shown =
                        ProcessNameCellDelegate::shownName(name, nameFont, box.name.toAlignedRect().width());
                    // Taking off the last character, the ellipsis, must leave a true beginning of
                    // the name. For example, "gnome-t…" has 8 characters and passes with 7
                    // letters. A name shorter than six letters, such as "make", can pass only when
                    // shown whole.
                    if (shown != name) {
                        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
                        EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
                        EXPECT_GE(shown.size() - 1, 6) << name.toStdString() << " shows " << shown.toStdString();
                    }
                    visit(index);
                }
            };
            visit({});
        }
    }
    design::AccessibilitySettings::shared().setReduceMotion(false);
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join(QLatin1Char('\n')).toStdString();
}

TEST(OutlineGalleryTest, EveryRowHasASpokenDescription) {
    QStandardItemModel model;
    fillModel(model, fixtureProcesses(QString()), {});
    std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex name = model.index(row, 0, parent);
            EXPECT_FALSE(name.data(Qt::AccessibleTextRole).toString().isEmpty()) << row;
            // The label may add state and figures but has to contain the displayed name unchanged,
            // which includes the fixture name with tags and percent signs.
            EXPECT_TRUE(name.data(Qt::AccessibleTextRole).toString().contains(name.data(Qt::DisplayRole).toString()));
            visit(name);
        }
    };
    visit({});
}

}  // namespace
}  // namespace quillmoor::appkit
