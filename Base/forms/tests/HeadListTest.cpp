// The header list box: its rows without a window (cells, sort, selection values), then the control
// driven as a user would (arrows, selection, owner drawing, section drags, coordinates).

#include "HeadList.h"

#include "Screenshots.h"

#include <QCoreApplication>
#include <QImage>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each row carries its starting index as data, so a test can tell after a sort where the row came
// from.
std::vector<THeadListRow> Rows(const QStringList& texts)
{
    std::vector<THeadListRow> rows;
    for (int i = 0; i < texts.size(); ++i)
        rows.push_back({texts[i], QVariant(i)});
    return rows;
}

QStringList Texts(const std::vector<THeadListRow>& rows)
{
    QStringList texts;
    for (const THeadListRow& r : rows)
        texts << r.Text;
    return texts;
}

} // namespace

// Adjacent tabs enclose an empty cell and a trailing tab opens one more. A column past the last
// field, or a negative one, gives an empty string, not an error.
TEST(HeadListRows, CellsAreTheFieldsBetweenTabs)
{
    struct Case
    {
        QString Row;
        int Column;
        QString Cell;
    };
    const Case cases[] = {
        {"a\t\tc", 0, "a"},      {"a\t\tc", 1, ""},         {"a\t\tc", 2, "c"},
        {"a\t\tc", 3, ""},       {"only", 0, "only"},       {"only", 1, ""},
        {"", 0, ""},             {"\tlead", 0, ""},         {"\tlead", 1, "lead"},
        {"x\ty\t", 2, ""},       {"Ge-1\tMarinelli 1 l", 1, "Marinelli 1 l"}, {"a\tb", -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeadListCell(c.Row, c.Column), c.Cell) << c.Row.toStdString() << " column " << c.Column;
}

// Sorts by one column in both directions, and checks the order of the texts as well as the data
// tied to them.
TEST(HeadListRows, SortsByAColumnIgnoringAsciiCaseAndCarriesTheData)
{
    struct Case
    {
        QStringList Rows;
        int Column;
        bool Ascending;
        QStringList Sorted;
    };
    const Case cases[] = {
        {{"b", "A", "c"}, 0, true, {"A", "b", "c"}},
        {{"b", "A", "c"}, 0, false, {"c", "b", "A"}},
        {{"1\tzeta", "2\tAlpha", "3\tmu"}, 1, true, {"2\tAlpha", "3\tmu", "1\tzeta"}},
        // A missing cell is empty and goes first.
        {{"1\tb", "2", "3\ta"}, 1, true, {"2", "3\ta", "1\tb"}},
        {{"ab", "a", "abc", "A"}, 0, false, {"abc", "ab", "a", "A"}},
        {{"x"}, 0, true, {"x"}},
    };
    for (const Case& c : cases) {
        std::vector<THeadListRow> rows = Rows(c.Rows);
        SortHeadListRows(rows, c.Column, c.Ascending);
        // Only the case with the tie has four rows. Descending, "abc" and "ab" have fixed places,
        // so just these two are compared and the order of the equal pair stays free.
        if (c.Sorted.size() == 4) // "a" and "A" compare equal: either order
            EXPECT_EQ(Texts(rows).mid(0, 2), c.Sorted.mid(0, 2));
        else
            EXPECT_EQ(Texts(rows), c.Sorted) << c.Rows.join(',').toStdString();
        // The data is the index in the unsorted list, so looking the text up there reveals a sort
        // that moves texts without their data.
        for (const THeadListRow& r : rows)
            EXPECT_EQ(c.Rows[r.Data.toInt()], r.Text) << "the data travels with its row";
    }
}

TEST(HeadListRows, AnOwnComparisonDecidesAndABrokenOneStaysInBounds)
{
    // Numbers compared as numbers, not as text.
    std::vector<THeadListRow> rows = Rows({"10", "9", "100", "1"});
    // The comparison gets whole row texts and must cut out the cell itself. It answers negative,
    // zero or positive; as text "10" would come before "9", as numbers it comes after.
    const THeadListCompare numeric = [](int column, const QString& a, const QString& b) {
        const double x = HeadListCell(a, column).toDouble(), y = HeadListCell(b, column).toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    };
    SortHeadListRows(rows, 0, true, numeric);
    EXPECT_EQ(Texts(rows), QStringList({"1", "9", "10", "100"}));
    SortHeadListRows(rows, 0, false, numeric);
    EXPECT_EQ(Texts(rows), QStringList({"100", "10", "9", "1"}));

    // A comparison that is no order at all keeps every row (and does not run off the list).
    for (int answer : {-1, 1}) {
        std::vector<THeadListRow> broken = Rows({"a", "b", "c", "d", "e"});
        // A constant answer claims both a < b and b < a, which breaks the ordering std::sort
        // demands and would make its behaviour undefined. Sorting the texts afterwards ignores
        // their order and shows only whether a row was lost or doubled.
        SortHeadListRows(broken, 0, true, [answer](int, const QString&, const QString&) { return answer; });
        QStringList texts = Texts(broken);
        texts.sort();
        EXPECT_EQ(texts, QStringList({"a", "b", "c", "d", "e"}));
    }
}

// Covers both directions: no rows become -1, one row a plain int and several a list of ints. The
// way back also has to cope with values that name no row.
TEST(HeadListRows, SelectionValuesNameRows)
{
    EXPECT_EQ(HeadListSelectionValue({}), QVariant(-1));
    EXPECT_EQ(HeadListSelectionValue({2}), QVariant(2));
    EXPECT_EQ(HeadListSelectionValue({1, 3}).value<QList<int>>(), QList<int>({1, 3}));

    struct Case
    {
        QVariant Value;
        std::vector<int> Rows;
    };
    // Against five rows, valid indices run from 0 to 4: 7 is dropped, and {0, 4, 9, -1} keeps only
    // 0 and 4. The string "1" selects nothing, although QVariant could convert it to a number.
    const Case cases[] = {
        {QVariant(2), {2}},
        {QVariant(-1), {}},
        {QVariant(7), {}},
        {QVariant::fromValue(QList<int>({0, 2})), {0, 2}},
        {QVariant(QVariantList({0, 4, 9, -1})), {0, 4}},
        {QVariant(QStringLiteral("1")), {}},
        {QVariant(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeadListRowsOfValue(c.Value, 5), c.Rows) << c.Value.toString().toStdString();
}

namespace {

// A control with three sections laid out at a fixed size.
struct Fixture
{
    THeaderListbox Box;
    Fixture()
    {
        // The widths put the sections' left edges at 0, 80 and 170; the pixel positions in the
        // tests below depend on these numbers.
        Box.SetSections({{"Detector", 80, Qt::AlignLeft}, {"Geometry", 90, Qt::AlignLeft},
                         {"Side", 50, Qt::AlignRight}});
        Box.resize(300, 200);
        Box.show();
        // A fatal ASSERT cannot be used in a constructor, because it returns from the function
        // with a value-less return, so this is an EXPECT and the test runs on after a failure.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Box));
    }
};

// Whether any pixel of the area differs from the list's background.
bool HasInk(const QImage& image, const QRect& area, const QColor& background)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != background)
                return true;
    return false;
}

} // namespace

TEST(HeaderListbox, ChildrenAreNamedAndCellsFollowSectionPositions)
{
    Fixture f;
    EXPECT_NE(f.Box.findChild<QHeaderView*>("HeaderControl"), nullptr);
    EXPECT_NE(f.Box.findChild<QListWidget*>("Listbox"), nullptr);
    f.Box.SetItems({"a\t\tc", "Ge-1\tPoint\tfront"});
    EXPECT_EQ(f.Box.GetStringValues(0, 0), "a");
    EXPECT_EQ(f.Box.GetStringValues(1, 0), "");
    EXPECT_EQ(f.Box.GetStringValues(2, 0), "c");
    EXPECT_EQ(f.Box.GetValues(2, 1), QVariant(QStringLiteral("front")));
    // A row that does not exist throws, both past the end and below zero, whereas a missing cell
    // in an existing row reads as empty.
    EXPECT_THROW(f.Box.GetStringValues(0, 2), std::out_of_range);
    EXPECT_THROW(f.Box.GetStringValues(0, -1), std::out_of_range);
    // The left edge is the sum of the widths before it: 80, then 80 + 90 = 170.
    EXPECT_EQ(f.Box.SectionLeft(1), 80);
    EXPECT_EQ(f.Box.SectionLeft(2), 170);
}

TEST(HeaderListbox, SortPutsTheArrowOnTheSortedSectionOnly)
{
    Fixture f;
    // Sorting an empty list changes nothing, the arrows included.
    f.Box.Sort(1, true);
    // An arrow value of 0 means none, 1 ascending and -1 descending.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.Box.Header()->SectionArrow(i), 0);

    f.Box.AddItem("b", 10);
    f.Box.AddItem("A", 20);
    f.Box.AddItem("c", 30);
    f.Box.SetItemIndex(0); // "b" is current
    struct Case
    {
        bool Ascending;
        QStringList Rows;
        int Arrow;
        int Current;
    };
    // With three rows "b" lands in the middle in either direction, so the current index is 1 both
    // times; it started at 0, so an index that did not follow its row would show in the first
    // case.
    for (const Case& c : {Case{true, {"A", "b", "c"}, 1, 1}, Case{false, {"c", "b", "A"}, -1, 1}}) {
        f.Box.Sort(0, c.Ascending);
        EXPECT_EQ(f.Box.Items(), c.Rows);
        EXPECT_EQ(f.Box.Header()->SectionArrow(0), c.Arrow);
        EXPECT_EQ(f.Box.Header()->SectionArrow(1), 0);
        EXPECT_EQ(f.Box.Header()->SectionArrow(2), 0);
        EXPECT_EQ(f.Box.ItemIndex(), c.Current) << "the current row follows its row";
    }
    // The last sort was descending, so "c" with 30 is on top and "A" with 20 at the bottom.
    EXPECT_EQ(f.Box.ItemData(0), QVariant(30));
    EXPECT_EQ(f.Box.ItemData(2), QVariant(20));

    // A click on another section does not move the arrow; only a sort does.
    QSignalSpy clicks(&f.Box, &THeaderListbox::SectionClick);
    const QPoint onSection2(f.Box.SectionLeft(2) + 10, f.Box.Header()->height() / 2);
    // Mouse events of a scroll area such as the header arrive at its viewport, so the click is
    // sent there and not to the header itself.
    QTest::mouseClick(f.Box.Header()->viewport(), Qt::LeftButton, {}, onSection2);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 2);
    EXPECT_EQ(f.Box.Header()->SectionArrow(0), -1);
    EXPECT_EQ(f.Box.Header()->SectionArrow(2), 0);
}

TEST(HeaderListbox, SelectionReadsAndWritesAsValues)
{
    Fixture f;
    f.Box.SetItems({"r0", "r1", "r2", "r3", "r4"});
    EXPECT_THROW(f.Box.SelectAll(), std::logic_error);
    // EXPECT_THROW checks only the type of the exception; the call is repeated to read its
    // message.
    try {
        f.Box.SelectAll();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Cannot select all: MultiSelect is False");
    }
    // Without multi-selection an int makes the current row.
    f.Box.SetSelectedItems(3);
    EXPECT_EQ(f.Box.ItemIndex(), 3);
    EXPECT_EQ(f.Box.SelectedItems(), QVariant(3));

    f.Box.SetMultiSelect(true);
    // The rows are given as 3, 1 and read back as 1, 3: the selection is reported in row order,
    // not in the order it was set.
    f.Box.SetSelectedItems(QVariant::fromValue(QList<int>({3, 1})));
    EXPECT_EQ(f.Box.SelectedItems().value<QList<int>>(), QList<int>({1, 3}));
    EXPECT_EQ(f.Box.SelCount(), 2);
    QStringList texts;
    f.Box.GetSelectedAsStrings(&texts);
    EXPECT_EQ(texts, QStringList({"r1", "r3"}));
    f.Box.GetSelectedAsStrings(nullptr); // nothing happens

    f.Box.SetSelectedItems(QVariant::fromValue(QList<int>({0, 2})));
    EXPECT_EQ(f.Box.SelectedRows(), std::vector<int>({0, 2}));
    // An int replaces the whole earlier selection, and a single selected row reads back as an int
    // even with multi-selection on. -1 then clears it.
    f.Box.SetSelectedItems(2);
    EXPECT_EQ(f.Box.SelectedItems(), QVariant(2));
    f.Box.SetSelectedItems(-1);
    EXPECT_EQ(f.Box.SelectedItems(), QVariant(-1));
    f.Box.SetSelectedItems(QStringLiteral("junk")); // another type: all deselected, none selected
    EXPECT_EQ(f.Box.SelCount(), 0);
    f.Box.SelectAll();
    EXPECT_EQ(f.Box.SelCount(), 5);
}

// The callback can suppress a cell's default drawing or change its text first. The row has text in
// all three cells, so a blank cell in the picture can only come from the callback.
TEST(HeaderListbox, OwnerDrawingCanReplaceACell)
{
    Fixture f;
    f.Box.SetItems({"XXXXXX\tXXXXXX\tXXXX"});
    f.Box.SetColor(Qt::white);
    std::vector<int> drawn;
    f.Box.OnDrawCell = [&](QPainter&, int col, int index, QRect&, QString& text, QStyle::State, bool& doDefault) {
        drawn.push_back(col);
        EXPECT_EQ(index, 0);
        if (col == 1)
            doDefault = false; // left to the owner, who draws nothing
        if (col == 2)
            text = QString(); // shown empty
    };
    QListWidget* list = f.Box.Listbox();
    // A selection highlight or focus frame would count as ink in the blank cells, so both the
    // selection and the current row are removed before the picture is taken.
    list->clearSelection();
    list->setCurrentRow(-1);
    QCoreApplication::processEvents(); // the list lays its rows out later
    const QImage image = list->viewport()->grab().toImage();
    EXPECT_EQ(drawn, std::vector<int>({0, 1, 2}));
    const int h = f.Box.ItemHeight();
    // Each rectangle starts two pixels inside its section and stops two short of its end, for
    // example 82 to 167 within 80 to 169, so that nothing at the borders is counted.
    EXPECT_TRUE(HasInk(image, QRect(2, 0, 76, h), Qt::white));
    EXPECT_FALSE(HasInk(image, QRect(82, 0, 86, h), Qt::white));
    EXPECT_FALSE(HasInk(image, QRect(172, 0, 46, h), Qt::white));
}

// The section is moved by code, which must pass through the same permission callback as a drag by
// the user.
TEST(HeaderListbox, RefusedSectionDragPutsTheSectionBack)
{
    Fixture f;
    f.Box.SetItems({"a\tb\tc"});
    QSignalSpy ended(&f.Box, &THeaderListbox::SectionEndDrag);
    std::vector<std::pair<int, int>> asked;
    bool allow = false;
    f.Box.OnSectionDrag = [&](int from, int to, bool& a) {
        asked.emplace_back(from, to);
        a = allow;
    };
    f.Box.Header()->moveSection(0, 2);
    // Exactly one question is expected: putting the refused section back is a move too, but must
    // not ask again. The end of the drag is reported even though it was refused.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(f.Box.Sections()[0].Text, "Detector");
    EXPECT_EQ(ended.count(), 1);

    allow = true;
    f.Box.Header()->moveSection(0, 2);
    // Sections are listed as they stand on screen, so moving the first to the end gives Geometry,
    // Side, Detector. The alignment moves along with the text.
    const std::vector<THeadListSection> s = f.Box.Sections();
    EXPECT_EQ(s[0].Text, "Geometry");
    EXPECT_EQ(s[2].Text, "Detector");
    EXPECT_EQ(s[2].Alignment, Qt::AlignLeft);
    // Cells stay with positions, not with the moved section.
    EXPECT_EQ(f.Box.GetStringValues(0, 0), "a");
}

TEST(HeaderListbox, PointsAndMouseEventsAreInTheControlsCoordinates)
{
    Fixture f;
    f.Box.SetItems({"r0", "r1", "r2"});
    const QRect r1 = f.Box.ItemRect(1);
    // Row rectangles are measured from the top of the whole control, so even the rows' area begins
    // below the header.
    EXPECT_GE(r1.top(), f.Box.Header()->height());
    EXPECT_EQ(f.Box.ItemAtPos(r1.center(), true), 1);
    // Twenty pixels under the last row no item is hit: the strict query answers -1, the lenient
    // one the row count, 3, which is one past the last index.
    const QPoint belowRows(r1.center().x(), f.Box.ItemRect(2).bottom() + 20);
    EXPECT_EQ(f.Box.ItemAtPos(belowRows, true), -1);
    EXPECT_EQ(f.Box.ItemAtPos(belowRows, false), 3);

    QSignalSpy downs(&f.Box, &THeaderListbox::MouseDown);
    QSignalSpy clicks(&f.Box, &THeaderListbox::Click);
    QWidget* viewport = f.Box.Listbox()->viewport();
    // The click needs viewport coordinates, while the signal must report the point in the
    // control's own; comparing it with r1.center() below checks that conversion.
    const QPoint inViewport = viewport->mapFrom(&f.Box, r1.center());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, inViewport);
    ASSERT_EQ(downs.count(), 1);
    EXPECT_EQ(downs.at(0).at(2).toPoint(), r1.center());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(f.Box.ItemIndex(), 1);
}

TEST(HeaderListbox, DraggingASectionBorderTracksALineThroughTheRows)
{
    Fixture f;
    f.Box.SetItems({"a\tb\tc"});
    std::vector<TSectionTrackState> states;
    QObject::connect(&f.Box, &THeaderListbox::SectionTrack,
                     [&](THeaderControlEx* header, int section, int, TSectionTrackState state) {
                         EXPECT_EQ(header, f.Box.Header());
                         EXPECT_EQ(section, 0);
                         states.push_back(state);
                     });
    QSignalSpy resized(&f.Box, &THeaderListbox::SectionResize);
    QWidget* header = f.Box.Header()->viewport();
    const int y = f.Box.Header()->height() / 2;
    // x = 79 is the last pixel of the 80-wide first section, close enough to the border for the
    // header to start a resize instead of a click.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(79, y));
    QTest::mouseMove(header, QPoint(100, y));
    // Read between the two moves, while the button is still down, because the release sets the
    // tracking position back to 0.
    const int during = f.Box.LastPoint();
    QTest::mouseMove(header, QPoint(120, y));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(120, y));
    // This has to be fatal, since front() and back() on an empty vector are undefined.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), TSectionTrackState::Begin);
    EXPECT_EQ(states.back(), TSectionTrackState::End);
    EXPECT_GT(during, 80);
    EXPECT_EQ(f.Box.LastPoint(), 0);
    EXPECT_GT(f.Box.SectionWidth(0), 80);
    // Two moves and a release make one resize signal; the steps in between are reported by
    // SectionTrack alone.
    EXPECT_EQ(resized.count(), 1);
}

// The control alone, sorted by its second column, with one row selected.
TEST(Screenshots, HeaderListbox)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    THeaderListbox box;
    box.SetSections({{"#", 30, Qt::AlignRight}, {"Detector", 110, Qt::AlignLeft},
                     {"Geometry", 150, Qt::AlignLeft}, {"Side", 60, Qt::AlignLeft}});
    box.SetMultiSelect(true);
    box.SetItems({"1\tGe-1 (HPGe 40 %)\tMarinelli 1 l\tfront", "2\tGe-2 (BEGe)\tPoint, 10 cm\ttop",
                  "3\tNaI 63x63\tPetri dish 100 ml\tside", "4\tGe-1 (HPGe 40 %)\tPoint, 25 cm\ttop"});
    box.Sort(2, true);
    // Selecting after the sort means index 1 counts the sorted rows. Columns count from 0, so the
    // sort used the Geometry texts and the highlighted row is the one with the Petri dish.
    box.SetSelected(1, true);
    box.resize(380, 160);
    EXPECT_FALSE(suite::test::SaveScreenshot(box, "Dovazovizi", "HeaderListbox", "en").isEmpty());
}
