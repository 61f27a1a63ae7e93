// The header diagnostics: on exactly when QLM_TREE_HEADER_DEBUG is "1", each line in its fixed form, and a
// tree's life (columns installed, header taken up, layout, a sort, a scroll, a drifted inset) writes its lines
// to standard error while nothing at all is written with the switch off.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QWidget>

#include <cstdio>
#include <optional>
#include <unistd.h>

#include "../support/OutlineTestSession.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/ProcessTreeHeaderDiagnostics.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
namespace Diagnostics = quillmoor::appkit::ProcessTreeHeaderDiagnostics;

namespace {

// Sets an environment variable for the length of a scope and then puts back its earlier state. An
// empty optional means unset, which is kept apart from set but empty.
class ScopedVariable {
public:
    // The old value is read in the initialiser list, before the body overwrites it.
    ScopedVariable(const char *name, std::optional<QByteArray> value)
        : name_(name), saved_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        set(value);
    }
    ~ScopedVariable() { set(saved_); }

private:
    void set(const std::optional<QByteArray> &value) {
        if (value) {
            qputenv(name_, *value);
        } else {
            qunsetenv(name_);
        }
    }
    // The pointer is kept, not a copy, so the name must outlive the object. The string literals
    // used here do.
    const char *name_;
    std::optional<QByteArray> saved_;
};

// Standard error goes to a file while the capture lives; lines() gives the diagnostic lines written so far.
class StderrCapture {
public:
    StderrCapture() {
        // Text already buffered belongs to the old standard error, so it is pushed out before the
        // switch.
        std::fflush(stderr);
        // A second descriptor keeps the original open, since dup2 closes descriptor 2 when it
        // replaces it. The switch is made on the descriptor, so it also catches writers that
        // bypass stdio.
        saved_ = ::dup(STDERR_FILENO);
        file_ = std::tmpfile();
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() {
        // Flushed while the file is still in place, or late lines would end up on the real
        // standard error.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        // A file from tmpfile is deleted when it is closed.
        std::fclose(file_);
    }
    QStringList lines() {
        std::fflush(stderr);
        QByteArray text;
        char buffer[4096];
        ssize_t n = 0;
        off_t offset = 0;
        // pread takes its own offset and leaves the file position alone. Standard error shares
        // that position, so seeking back to read would make the next line overwrite earlier ones.
        while ((n = ::pread(::fileno(file_), buffer, sizeof buffer, offset)) > 0) {
            text.append(buffer, n);
            offset += n;
        }
        QStringList found;
        // The text is decoded only once it is complete, so a character split between two reads of
        // 4096 bytes stays whole.
        for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
            // The prefix is 16 characters long, counting the brackets and the space after them.
            // Other output on standard error is skipped.
            if (line.startsWith(QLatin1String("[QlmTreeHeader] "))) found.append(line.mid(16));
        }
        return found;
    }

private:
    int saved_ = -1;
    std::FILE *file_ = nullptr;
};

// The second part of the identity is 100 for each process, and the expanded identity set below has
// to use the same number to match the root.
core::ProcessSummary proc(int32_t pid, int32_t ppid) {
    return core::ProcessSummary::make(
        {.identity = {pid, 100}, .ppid = ppid, .uid = 1000, .cpuPercent = 1, .name = QStringLiteral("p%1").arg(pid)});
}

// A tree's life: made, shown with rows, sorted by CPU, scrolled, then a taller header the rows must make room for.
QStringList linesOfATreesLife() {
    // First in the function, so lines written while the host is being built are caught too.
    StderrCapture capture;
    core::ProcessStore store;
    OutlineTestSession session{store};
    FakeHelper helper;
    QWidget window;
    window.resize(700, 200);
    // The window owns the host and is declared after the store, session and helper, so the host is
    // destroyed before they are.
    auto *host = new ProcessOutlineHost(store, session, helper, &window);
    host->view()->setGeometry(0, 0, 700, 200);
    window.show();
    core::ProcessSnapshot snapshot;
    snapshot.version = 1;
    snapshot.processes.push_back(proc(1, 0));
    // 38 children under pid 1, far more rows than a window 200 high can show, so there is
    // something to scroll.
    for (int32_t pid = 2; pid < 40; ++pid) snapshot.processes.push_back(proc(pid, 1));
    store.applySnapshot(snapshot);
    // Without the root expanded there would be one visible row and the scroll below would move
    // nothing.
    store.setExpandedIdentities({{1, 100}});
    settle(*host);
    store.applyColumnSort(core::TreeSortMode::cpu);
    settle(*host);
    host->view()->verticalScrollBar()->setValue(host->view()->verticalScrollBar()->maximum());
    host->view()->configureContentInsets();  // in place: nothing to restore
    // Raises the header from 24 to 30, so the next call finds the top inset out of date and has to
    // correct it.
    host->view()->header()->setMinimumHeight(30);
    host->view()->configureContentInsets();
    // The lines are read before the locals are destroyed, so nothing written during teardown is
    // among them.
    return capture.lines();
}

TEST(ProcessTreeHeaderDiagnostics, OnOnlyWhenTheVariableIsExactlyOne) {
    // The near misses matter: "1 " would pass if the value were trimmed, and "01" if it were read
    // as a number.
    const struct {
        std::optional<QByteArray> value;
        bool on;
    } cases[] = {{std::nullopt, false}, {"", false},  {"true", false}, {"0", false},
                 {"1 ", false},          {"01", false}, {"1", true}};
    for (const auto &c : cases) {
        const ScopedVariable variable("QLM_TREE_HEADER_DEBUG", c.value);
        // Quotes keep an empty value apart from an unset one in the failure message.
        const std::string shown = c.value ? "\"" + c.value->toStdString() + "\"" : "unset";
        EXPECT_EQ(Diagnostics::enabled(), c.on) << shown;
        const QStringList lines = linesOfATreesLife();
        // Only whether anything was written is compared here. The content of the lines is checked
        // in the last test.
        EXPECT_EQ(lines.isEmpty(), !c.on) << shown << ": " << lines.join(QLatin1Char('|')).toStdString();
    }
}

TEST(ProcessTreeHeaderDiagnostics, PartsAreWrittenInTheirFixedForms) {
    EXPECT_EQ(Diagnostics::describe(nullptr), QStringLiteral("nil"));
    QWidget parent;
    auto *child = new QWidget(&parent);
    child->setGeometry(10, 20, 30, 40);
    child->hide();
    EXPECT_EQ(Diagnostics::describe(child),
              QStringLiteral("QWidget frame=(10.0, 20.0, 30.0, 40.0) hidden=true alpha=1.0 superview=QWidget"));
    // Only the end is compared, because the parent was never given a geometry to expect.
    EXPECT_TRUE(Diagnostics::describe(&parent).endsWith(QLatin1String(" superview=nil")));
    EXPECT_EQ(Diagnostics::number(24), QStringLiteral("24.0"));
    EXPECT_EQ(Diagnostics::number(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(Diagnostics::number(-3), QStringLiteral("-3.0"));
    // QMargins takes left, top, right, bottom, while the text gives top, left, bottom, right. So
    // 1, 24, 3, 4 is written as 24, 1, 4, 3.
    EXPECT_EQ(Diagnostics::insets(QMargins(1, 24, 3, 4)), QStringLiteral("(24.0, 1.0, 4.0, 3.0)"));
    EXPECT_EQ(Diagnostics::list({QStringLiteral("name:240.0"), QStringLiteral("pid:70.0")}),
              QStringLiteral("[\"name:240.0\", \"pid:70.0\"]"));
    EXPECT_EQ(Diagnostics::list({}), QStringLiteral("[]"));
}

TEST(ProcessTreeHeaderDiagnostics, ATreesLifeWritesEachLineInItsPlace) {
    const ScopedVariable variable("QLM_TREE_HEADER_DEBUG", QByteArray("1"));
    const QStringList lines = linesOfATreesLife();
    // Only the first line with a prefix counts, so a layout or title update repeated later does
    // not upset the order.
    const auto firstIndexOf = [&](const QString &prefix) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(prefix)) return i;
        }
        return -1;
    };
    const QString header = QStringLiteral(" header=ProcessHeaderView frame=(");
    const QString geometry = QStringLiteral(" scrollFrame=(0.0, 0.0, 700.0, 200.0) clipFrame=(");
    // In the order a tree is built, laid out, sorted, scrolled and corrected.
    const QStringList expected = {
        QStringLiteral("installColumns columns=[\"name:"),
        QStringLiteral("attachStickyHeader before header=ProcessHeaderView frame=("),
        QStringLiteral("setPinnedHeader using AppKit table header height=24.0 scrollFrame=("),
        QStringLiteral("attachStickyHeader after header=ProcessHeaderView frame=("),
        QStringLiteral("layout") + geometry,
        QStringLiteral("updateHeaderTitles sort=cpu direction=descending") + header,
        QStringLiteral("boundsDidChange") + geometry,
        QStringLiteral("configureContentInsets restored top inset to 30.0 from 24.0"),
    };
    // Only the taller header needed a correction.
    EXPECT_EQ(lines.filter(QStringLiteral("configureContentInsets")).size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    // Starts at -1, the same value a missing line gives, so the strict comparison fails even if
    // the very first line is absent.
    int previous = -1;
    for (const QString &prefix : expected) {
        const int at = firstIndexOf(prefix);
        EXPECT_GT(at, previous) << prefix.toStdString() << "\n" << lines.join(QLatin1Char('\n')).toStdString();
        // A missing line leaves the mark where it was, so the lines after it are still checked
        // against the last one found.
        if (at >= 0) previous = at;
    }
    // value() gives an empty string for an index of -1, so a missing line fails the checks below
    // instead of reading out of range.
    const QString &columns = lines.value(firstIndexOf(expected[0]));
    EXPECT_TRUE(columns.contains(QLatin1String("\", \"pid:"))) << columns.toStdString();
    EXPECT_TRUE(columns.contains(QLatin1String("] outlineFrame=("))) << columns.toStdString();
    const QString &titles = lines.value(firstIndexOf(expected[5]));
    EXPECT_TRUE(titles.contains(QLatin1String(" superview=ProcessOutlineView titles=[\""))) << titles.toStdString();
    // The first scroll comes before the header grows, so the top inset here is still 24 and not
    // 30.
    const QString &scrolled = lines.value(firstIndexOf(expected[6]));
    EXPECT_TRUE(scrolled.contains(QLatin1String(" insets=(24.0, 0.0, 0.0, 0.0) header=ProcessHeaderView")))
        << scrolled.toStdString();
}

}  // namespace
