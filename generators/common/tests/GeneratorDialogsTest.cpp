// The windows the generator programs share: the record grids (which button is which, Enter and double
// clicks, what an action leaves behind) and the progress frame (a close asks, Finish does not).

#include "GeneratorDialogs.h"

#include "GeneratorWidgets.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Three records; the second refuses the action. ActOn answers Next and counts its calls.
class TTestGrid final : public TRecordGridWindow
{
public:
    TTestGrid(bool enterActs, bool actionFirst, bool refillSelects = false)
        : TRecordGridWindow({.Name = "Form1",
                             .Caption = "Records",
                             .Headers = {"#", "Name"},
                             .Widths = {25, 100},
                             .Action = "Load",
                             .Close = "Close",
                             .EnterActs = enterActs,
                             .ActionFirst = actionFirst,
                             .RefillSelects = refillSelects},
                            nullptr)
    {
        // Called here and not left to the base constructor, because a virtual call from there
        // would not reach this class's Fill. Fills is therefore 1 as soon as the grid exists, and
        // the tests count from that.
        Refresh();
    }

    using TRecordGridWindow::TOutcome;

    int Fills = 0;
    std::vector<int> Acted; // records, 0-based
    // Set by a test before it acts, to choose what the window does after the action: stay, refill
    // or close.
    TOutcome Next = TOutcome::Stay;

protected:
    // Returns the number of records, which is kept apart from the number of rows: the tests select
    // a fourth row and expect it to count as empty.
    int Fill() override
    {
        ++Fills;
        FGrid->setRowCount(RecordGridRows(3));
        for (int i = 0; i < 3; ++i)
            SetGridCell(FGrid, i, 0, QString::number(i + 1));
        return 3;
    }
    // Records are counted from 0 here, so the refused record 1 is the one a test reaches with
    // SelectRow(2).
    bool Actionable(int record) const override { return record != 1; }
    TOutcome ActOn(int record) override
    {
        Acted.push_back(record);
        return Next;
    }
};

// A grid with the texts of an analyzer chooser: a short designed column whose header is longer, and
// a name longer than any column may grow.
class TWideGrid final : public TRecordGridWindow
{
public:
    TWideGrid()
        : TRecordGridWindow({.Name = "Form2",
                             .Caption = "Database Analyzers.mdb",
                             .Headers = {"#", "Name", "FWHM_1332"},
                             .Widths = {25, 120, 40},
                             .Action = "Load",
                             .Close = "Close"},
                            nullptr)
    {
        Refresh();
    }
    // The 45 characters repeated four times make 180, enough to pass the column limit. The text
    // ends in a blank, and the tooltip must match it whole.
    static QString LongName() { return QString("Point source; 25 cm; Lead collimator type 1; ").repeated(4); }

protected:
    int Fill() override
    {
        FGrid->setRowCount(RecordGridRows(2));
        SetGridCell(FGrid, 0, 0, "1");
        SetGridCell(FGrid, 0, 1, "Analyzer 8192 channels");
        SetGridCell(FGrid, 0, 2, "1.85");
        SetGridCell(FGrid, 1, 0, "2");
        SetGridCell(FGrid, 1, 1, LongName());
        SetGridCell(FGrid, 1, 2, "2.10");
        return 2;
    }
    TOutcome ActOn(int) override { return TOutcome::Stay; }
};

// Checks the widths the grid works out from its texts against the designed ones (25, 120, 40),
// which are too narrow for some of them. Fonts are measured at run time, so the expectations hold
// whatever font the platform supplies.
TEST(RecordGridWindow, ColumnsFitTheirTextsAndLongNamesElideWithATooltip)
{
    QPointer<TWideGrid> window = new TWideGrid;
    window->show();
    QTableWidget* grid = window->Grid();
    const QFontMetrics header(grid->horizontalHeader()->font());
    const QFontMetrics cells(grid->font());
    EXPECT_GT(grid->columnWidth(2), header.horizontalAdvance("FWHM_1332")) << "the header is not clipped";
    EXPECT_GT(grid->columnWidth(1), cells.horizontalAdvance("Analyzer 8192 channels"));
    // The 180-character name would need far more room, so the column must stop exactly at the
    // limit, and the full text moves to the tooltip.
    EXPECT_EQ(grid->columnWidth(1), MaxGridColumnWidth) << "a very long name stops the column";
    EXPECT_EQ(grid->item(1, 1)->toolTip(), TWideGrid::LongName());
    EXPECT_TRUE(grid->item(0, 1)->toolTip().isEmpty()) << "a name that fits needs no tooltip";
    EXPECT_EQ(grid->textElideMode(), Qt::ElideRight);
    int columns = 0;
    for (int c = 0; c < grid->columnCount(); ++c)
        columns += grid->columnWidth(c);
    // The viewport leaves out the frame and any vertical scroll bar, so this compares the columns
    // with the room really left for them.
    EXPECT_GE(grid->viewport()->width(), columns) << "the window shows every column";
    EXPECT_LE(window->width(), 1366);
    delete window.data();
}

// The choosers and the other modal windows of the generators: a title bar with the close button
// only, never minimised or maximised, modal over the whole program.
TEST(RecordGridWindow, ChoosersAndModalWindowsKeepOnlyTheCloseButton)
{
    QPointer<TTestGrid> chooser = new TTestGrid(true, true);
    QPointer<QDialog> parameters = new QDialog;
    MakeModalWindow(parameters, "Form7", "Parameters");
    // The cast gives both windows the common type QDialog, so one loop can check a record grid and
    // a plain dialog set up by MakeModalWindow.
    for (QDialog* window : {static_cast<QDialog*>(chooser), parameters.data()}) {
        SCOPED_TRACE(window->objectName().toStdString());
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    }
    // Neither window was shown or closed, so deletion on close never comes into play and the test
    // frees both itself.
    delete chooser.data();
    delete parameters.data();
}

// Runs the three layouts through the same steps. ActionFirst decides whether Button1 is the action
// or Close, and EnterActs decides whether Enter and a double click act at all.
TEST(RecordGridWindow, ButtonsEnterAndDoubleClicksFollowTheLayout)
{
    struct
    {
        const char* Name;
        bool EnterActs, ActionFirst;
    } cases[] = {{"Chooser", true, true}, {"Browser", false, true}, {"BrowserCloseFirst", false, false}};
    for (const auto& c : cases) {
        QPointer<TTestGrid> grid = new TTestGrid(c.EnterActs, c.ActionFirst);
        grid->show();
        EXPECT_EQ(grid->objectName(), "Form1") << c.Name;
        const auto* first = grid->findChild<QPushButton*>("Button1");
        ASSERT_NE(first, nullptr) << c.Name;
        EXPECT_EQ(first->text(), c.ActionFirst ? "Load" : "Close") << c.Name;
        EXPECT_EQ(grid->ActionButton()->objectName(), c.ActionFirst ? "Button1" : "Button2") << c.Name;
        EXPECT_TRUE(grid->ActionButton()->isEnabled()) << c.Name << ": the first row is selected";

        QTest::keyClick(grid->Grid(), Qt::Key_Return);
        // The signal is sent without moving the current cell first, so the expected record 2 has
        // to come from the row the signal carries.
        emit grid->Grid()->cellDoubleClicked(2, 0);
        // In the chooser, Enter acts on the selected first row and the double click on the third,
        // giving {0, 2}. Next is Stay, so the window is still open for the second action. The
        // other two layouts must record nothing.
        EXPECT_EQ(grid->Acted, c.EnterActs ? std::vector<int>({0, 2}) : std::vector<int>{}) << c.Name;
        delete grid.data();
    }
}

TEST(RecordGridWindow, ActsOnlyOnListedRecordsThatAllowIt)
{
    // The grid can live on the stack because nothing here closes it; these windows delete
    // themselves on close.
    TTestGrid grid(true, true);
    grid.show();
    // SelectRow counts from 1: row 2 is the refused record, row 4 lies past the three records, and
    // 0 selects none.
    for (int row : {2, 4, 0}) {
        grid.SelectRow(row);
        EXPECT_FALSE(grid.ActionButton()->isEnabled()) << row;
        // Act is called directly, past the disabled button, so the refusal has to hold in Act as
        // well.
        grid.Act();
    }
    EXPECT_TRUE(grid.Acted.empty()) << "a refused, an empty and no row are never acted on";
    // Row 3 is record 2 counted from 0, the value Acted must hold.
    grid.SelectRow(3);
    grid.Act();
    EXPECT_EQ(grid.Acted, std::vector<int>{2});
    EXPECT_EQ(grid.Fills, 1) << "Stay leaves the grid as it is";
    EXPECT_TRUE(grid.isVisible());
}

// Acts on the third record with Refill as the answer, which calls Fill a second time after the
// constructor's call. With RefillSelects the current row becomes 0 and the button is enabled;
// without it the current row is -1 and the button is disabled.
TEST(RecordGridWindow, RefillSelectsTheFirstRowOnlyWhenTheLayoutAsks)
{
    for (bool selects : {false, true}) {
        TTestGrid grid(false, true, selects);
        grid.show();
        grid.Grid()->setCurrentCell(2, 0);
        grid.Next = TTestGrid::TOutcome::Refill;
        grid.Act();
        EXPECT_EQ(grid.Acted, std::vector<int>{2}) << selects;
        EXPECT_EQ(grid.Fills, 2) << selects;
        EXPECT_EQ(grid.Grid()->currentRow(), selects ? 0 : -1) << selects;
        EXPECT_EQ(grid.ActionButton()->isEnabled(), selects) << selects;
    }
}

TEST(RecordGridWindow, CloseOutcomeAcceptsTheWindow)
{
    // Allocated on the heap because the window deletes itself when it closes; the QPointer turns
    // null at that moment, which is what the last check reads.
    QPointer<TTestGrid> grid = new TTestGrid(true, true);
    bool accepted = false;
    QObject::connect(grid, &QDialog::accepted, [&] { accepted = true; });
    grid->show();
    grid->Next = TTestGrid::TOutcome::Close;
    grid->Act();
    EXPECT_TRUE(accepted);
    QTest::qWait(0);
    // Deletion on close is a posted event, so the window outlives Act. Delivering the deferred
    // deletions here makes the null check independent of when an event loop would do so.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(grid.isNull()) << "the window is freed when it closes";
}

class TTestProgress final : public TGeneratorProgressForm
{
public:
    TTestProgress() : TGeneratorProgressForm("Form9", "Calculation", nullptr) {}
    // Allow is the answer CloseAllowed gives, and Asked counts how often the form wanted one.
    bool Allow = false;
    int Asked = 0;

protected:
    bool CloseAllowed() override
    {
        ++Asked;
        return Allow;
    }
};

// Escape asks and is refused (Asked is 1), close() asks and is allowed (Asked is 2), and Finish
// must leave the count at 2. The form is shown again after closing, so it must survive a close.
TEST(GeneratorProgressForm, ClosingAsksUnlessFinished)
{
    TTestProgress progress;
    progress.show();
    EXPECT_EQ(progress.objectName(), "Form9");
    EXPECT_EQ(progress.windowTitle(), "Calculation");
    QTest::keyClick(&progress, Qt::Key_Escape);
    EXPECT_TRUE(progress.isVisible()) << "Escape asks, and the answer was no";
    progress.Allow = true;
    progress.close();
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(progress.Asked, 2);

    progress.show();
    // With the answer set back to no, a Finish that asked would leave the form visible.
    progress.Allow = false;
    progress.Finish();
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(progress.Asked, 2) << "Finish closes without asking";
}

// The mark goes before the first letter, not the first character: "1:1 view" skips the digits and
// colon and marks the v. An ampersand already in the text is doubled so that the menu shows it,
// and an empty text stays empty.
TEST(GeneratorWidgets, MenuTextsGetAMnemonicOnTheirFirstLetter)
{
    const struct
    {
        const char* Text;
        const char* Menu;
    } cases[] = {
        {"File", "&File"},
        {"О программе", "&О программе"},
        {"Save & close", "&Save && close"},
        {"1:1 view", "1:1 &view"},
        {"", ""},
    };
    // Both sides are decoded from UTF-8, so the Cyrillic case is compared by letters and not by
    // bytes.
    for (const auto& c : cases)
        EXPECT_EQ(Mnemonic(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Menu)) << c.Text;
}

} // namespace
