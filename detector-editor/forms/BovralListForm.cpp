/*
 * Shows the records of one kind in a grid and offers one action on them: load, save as or delete.
 * Refresh reads the records into FRows and writes them to the grid in the same order, so grid row
 * r stands for FRows[r]. SelectRow turns a grid row into FRow, counted from 1 with 0 for no
 * record, and UpdateButton derives from FRow, the typed name and the result marks whether the
 * action is open. Act passes the action to the session, and checks the button first.
 */
#include "BovralListForm.h"

#include "CommandGuard.h"
#include "MessageBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace bovral {

namespace {

constexpr TText Mark{"Есть", "Yes"};
constexpr TText Exit{"Выйти", "Exit"};
constexpr TText NameText{"Название :", "Name :"};

// The columns of one grid: Headers and Widths run in parallel, so both need the same number of
// entries.
struct TColumns
{
    std::vector<TText> Headers;
    std::vector<int> Widths;
};

// Gives the columns for a kind. Their order is fixed by the cells that Refresh writes: the
// detector's seven headers match number, name, type and the four marks. A column added here needs
// its cell there. The tables are static, so the returned reference stays valid.
const TColumns& Columns(TRecordKind kind)
{
    static const TColumns detector{{{"№", "No."},
                                    {"Название", "Name"},
                                    {"Тип", "Type"},
                                    {"Отклик", "Response"},
                                    {"ФизСпектр", "Phys. spectrum"},
                                    {"Матрица", "Matrix"},
                                    {"АппСпектр", "Instr. spectrum"}},
                                   {25, 177, 130, 85, 100, 85, 100}};
    static const TColumns collimator{
        {{"№", "No."}, {"Название", "Name"}, {"Тип", "Type"}, {"ФизСпектр", "Phys. spectrum"}, {"АппСпектр", "Instr. spectrum"}},
        {25, 237, 136, 100, 100}};
    static const TColumns analyzer{{{"№", "No."},
                                    {"Название", "Name"},
                                    {"Каналов", "Channels"},
                                    {"кэВ/канал", "keV/channel"},
                                    {"ПШПВ_122", "FWHM_122"},
                                    {"ПШПВ_1332", "FWHM_1332"},
                                    {"Матрица", "Matrix"},
                                    {"АппСпектр", "Instr. spectrum"}},
                                   {25, 162, 74, 80, 80, 80, 77, 100}};
    switch (kind) {
    case TRecordKind::Detector:
        return detector;
    case TRecordKind::Collimator:
        return collimator;
    default:
        return analyzer;
    }
}

// Turns the stored type text into a name in the current language; a text that
// CollimatorTypeFromText does not know gives an empty cell. The index must stay within the three
// names.
QString CollimatorTypeCell(const QString& stored, const TBovralLanguage& language)
{
    const std::optional<int> type = CollimatorTypeFromText(stored);
    if (!type)
        return {};
    static const TText names[] = {{"Тип 1", "Type 1"}, {"Тип 2", "Type 2"}, {"Нет", "None"}};
    return language(names[*type]);
}

// Looks the object name up by kind and then function, both used as numbers: kind 1 with function 2
// gives "Form14". Reordering either enum would shift the names, and likewise the window titles and
// button texts chosen by index below.
const char* FormName(TRecordKind kind, TListFunction function)
{
    static const char* const names[3][3] = {
        {"Form9", "Form10", "Form11"}, {"Form12", "Form13", "Form14"}, {"Form15", "Form16", "Form17"}};
    return names[static_cast<int>(kind)][static_cast<int>(function)];
}

} // namespace

TBovralListForm::TBovralListForm(TBovralSession& session, TRecordKind kind, TListFunction function, QWidget* parent)
    : QDialog(parent), FSession(session), FKind(kind), FFunction(function)
{
    setObjectName(QString::fromLatin1(FormName(kind, function)));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    static const char* const bases[] = {"Detectors", "Collimators", "Analyzers"};
    setWindowTitle(T({"База данных %1", "Database %1"}).arg(QLatin1String(bases[static_cast<int>(kind)])));

    FGrid = new QTableWidget(this);
    FGrid->setObjectName(QStringLiteral("StringGrid1"));
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->verticalHeader()->setVisible(false);
    FGrid->verticalHeader()->setDefaultSectionSize(20);
    FGrid->setStyleSheet(QStringLiteral("QHeaderView::section { background: #a6caf0; }"));
    const TColumns& columns = Columns(kind);
    FGrid->setColumnCount(static_cast<int>(columns.Headers.size()));
    QStringList headers;
    for (const TText& h : columns.Headers)
        headers << T(h);
    FGrid->setHorizontalHeaderLabels(headers);
    // The widths of the original layout, widened where a header needs more.
    int width = 0;
    // Each column gets the larger of its listed width and the header's need plus 8 pixels: a
    // listed 25 with a header that needs 30 becomes 38. The headers must already be set, as their
    // texts decide the hint.
    for (std::size_t c = 0; c < columns.Widths.size(); ++c) {
        const int column = static_cast<int>(c);
        const int w = std::max(columns.Widths[c], FGrid->horizontalHeader()->sectionSizeHint(column) + 8);
        FGrid->setColumnWidth(column, w);
        width += w;
    }
    FGrid->setMinimumSize(width + 24, 260);

    FAction = new QPushButton(this);
    FAction->setObjectName(QStringLiteral("Button1"));
    static const TText actions[] = {{"Загрузить", "Load"}, {"Сохранить", "Save"}, {"Удалить", "Delete"}};
    FAction->setText(T(actions[static_cast<int>(function)]));
    FAction->setEnabled(false);
    FExit = new QPushButton(T(Exit), this);
    FExit->setObjectName(QStringLiteral("Button2"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FGrid, 1);
    auto* buttons = new QHBoxLayout;
    // The name field exists in the save form alone. In the other two FName and FNameLabel stay
    // null, so code shared by the three has to test FName first.
    if (function == TListFunction::SaveAs) {
        FNameLabel = new QLabel(T(NameText), this);
        FNameLabel->setObjectName(QStringLiteral("Label1"));
        FName = new QLineEdit(this);
        FName->setObjectName(QStringLiteral("Edit1"));
        buttons->addWidget(FNameLabel);
        buttons->addWidget(FName, 1);
        CommandGuard::Connect(FName, &QLineEdit::textChanged, this, [this] { UpdateButton(); });
        // Enter in the name field saves if the button is open; the key itself then reaches the
        // dialog, where keyPressEvent drops it.
        CommandGuard::Connect(FName, &QLineEdit::returnPressed, this, [this] {
            if (FAction->isEnabled())
                Act();
        });
    }
    if (function == TListFunction::Delete) {
        buttons->addWidget(FAction);
        buttons->addStretch(1);
        buttons->addWidget(FExit);
    } else {
        if (function == TListFunction::Load)
            buttons->addStretch(1);
        buttons->addWidget(FAction);
        buttons->addWidget(FExit);
    }
    layout->addLayout(buttons);

    connect(FExit, &QPushButton::clicked, this, &QDialog::close);
    CommandGuard::Connect(FAction, &QPushButton::clicked, this, &TBovralListForm::Act);
    // Qt counts rows from 0 and gives -1 for none; SelectRow counts from 1, so -1 becomes 0, which
    // means no record.
    CommandGuard::Connect(FGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { SelectRow(row + 1); });
    // A double click selects and acts at once, but not in the delete form, where it just selects.
    CommandGuard::Connect(FGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        SelectRow(row + 1);
        if (FFunction != TListFunction::Delete && FAction->isEnabled())
            Act();
    });
    // The records have to be read before the first selection, because SelectRow measures the row
    // against FRows.
    Refresh();
    // A save selects the empty row below the records; a load or delete the first record.
    SelectRow(FFunction == TListFunction::SaveAs ? static_cast<int>(FRows.size()) + 1 : 1);
}

// Reads the records again and rebuilds all cells. If the database cannot be read, the error is
// shown and the form goes on with an empty list.
void TBovralListForm::Refresh()
{
    try {
        FRows = ListRecords(FSession.Databases(), FKind);
    } catch (const std::exception& e) {
        FRows.clear();
        MessageBox::Error(T(Msg::CaptionError), QString::fromUtf8(e.what()));
    }
    FGrid->clearContents();
    const int n = static_cast<int>(FRows.size());
    // There is at least one empty row below the records, which the save form uses for a new one,
    // and at least 19 rows in all: 5 records give 19 rows, 30 give 31.
    FGrid->setRowCount(std::max(n + 1, 19));
    const QString mark = T(Mark);
    for (int r = 0; r < n; ++r) {
        const TRecordRow& row = FRows[static_cast<std::size_t>(r)];
        QStringList cells{QString::number(r + 1), row.Name};
        switch (FKind) {
        case TRecordKind::Detector:
            cells << row.Type << (row.Marks.Response ? mark : QString()) << (row.Marks.Physical ? mark : QString())
                  << (row.Marks.Matrix ? mark : QString()) << (row.Marks.Instrument ? mark : QString());
            break;
        case TRecordKind::Collimator:
            cells << CollimatorTypeCell(row.Type, FSession.Language()) << (row.Marks.Physical ? mark : QString())
                  << (row.Marks.Instrument ? mark : QString());
            break;
        case TRecordKind::Analyzer:
            // Up to 15 significant digits without trailing zeros: 0.5 appears as 0.5, and digits
            // that a shorter format would round away stay visible.
            cells << QString::number(row.N_Ch) << QString::number(row.keV_per_Ch, 'g', 15)
                  << QString::number(row.FWHM_122, 'g', 15) << QString::number(row.FWHM_1332, 'g', 15)
                  << (row.Marks.Matrix ? mark : QString()) << (row.Marks.Instrument ? mark : QString());
            break;
        }
        for (int c = 0; c < cells.size(); ++c)
            FGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    UpdateButton();
}

// Takes a grid row counted from 1. A row outside the records is allowed and means "none": with 5
// records, row 6 gives FRow 0, while the grid still moves to that row if it has it.
void TBovralListForm::SelectRow(int row)
{
    FRow = row >= 1 && row <= static_cast<int>(FRows.size()) ? row : 0;
    if (row >= 1 && row <= FGrid->rowCount() && FGrid->currentRow() != row - 1) {
        // Moving the current cell would raise currentCellChanged and call this method again from
        // within itself.
        const QSignalBlocker block(FGrid);
        FGrid->setCurrentCell(row - 1, 0);
    }
    if (FName) {
        // On an empty row a new name can be typed. On a record its name is shown but locked, as
        // the save form stores new records and does not overwrite old ones.
        if (FRow == 0) {
            FName->setEnabled(true);
            FName->clear();
            FName->setFocus();
        } else {
            // This raises textChanged and so UpdateButton, which reads FRow; FRow therefore has to
            // be set before the name is.
            FName->setText(FRows[static_cast<std::size_t>(FRow - 1)].Name);
            FName->setEnabled(false);
        }
    }
    UpdateButton();
}

// Load needs a record, delete needs a record without results, and save needs an empty row and a
// new name.
void TBovralListForm::UpdateButton()
{
    switch (FFunction) {
    case TListFunction::Load:
        FAction->setEnabled(FRow != 0);
        break;
    case TListFunction::Delete:
        FAction->setEnabled(FRow != 0 && !FRows[static_cast<std::size_t>(FRow - 1)].Marks.Any());
        break;
    case TListFunction::SaveAs: {
        // The name must be non-empty and differ from all the names listed. The comparison is
        // exact, so "Ge1" and "ge1" count as two names, and spaces count too.
        const QString name = FName->text();
        bool free = !name.isEmpty();
        for (const TRecordRow& r : FRows)
            free = free && r.Name != name;
        FAction->setEnabled(FRow == 0 && free);
        break;
    }
    }
}

void TBovralListForm::Act()
{
    // Act is public and is also reached from the keyboard, so it relies on the button's state
    // rather than on having been clicked.
    if (!FAction->isEnabled())
        return;
    switch (FFunction) {
    case TListFunction::Load:
        // The session is given the record's own number and not its place in the grid. If loading
        // fails, the form stays open for another choice.
        if (FRow != 0 && FSession.LoadFromList(FKind, FRows[static_cast<std::size_t>(FRow - 1)].Number))
            close();
        break;
    case TListFunction::SaveAs:
        if (FSession.SaveAs(FKind, FName->text()))
            close();
        break;
    case TListFunction::Delete: {
        if (FRow == 0)
            return;
        const TRecordRow row = FRows[static_cast<std::size_t>(FRow - 1)];
        const int selected = FRow;
        // The grid is read anew when the session reports the deletion; if it does not, the list on
        // screen is kept.
        if (FSession.DeleteFromList(FKind, row.Number, row.Name))
            Refresh();
        SelectRow(selected);
        break;
    }
    }
}

void TBovralListForm::keyPressEvent(QKeyEvent* event)
{
    // In the load form Enter acts wherever the key reaches the dialog, for instance from the grid.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && FFunction == TListFunction::Load) {
        CommandGuard::Run(this, [this] { Act(); });
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return; // a dialog's default button must not close a save or delete form
    QDialog::keyPressEvent(event);
}

} // namespace bovral
