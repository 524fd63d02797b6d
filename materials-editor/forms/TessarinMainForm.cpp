/*
 * Shows the stored materials in a sortable grid, with the composition of the current row beside
 * it, and runs the commands that search, create, edit, copy and delete them. The button commands
 * go through Guarded, which turns an exception into a message. A command that changes the database
 * ends in Reload, which loads the model again and finds the row by material number, since row
 * positions may shift. FSettings is read first in the constructor, follows the column and field
 * list choices as they are made, and takes the remaining values from the widgets in SaveSettings
 * when the window closes.
 */
#include "TessarinMainForm.h"

#include "AttenuationForms.h"
#include "CompoundSearchForm.h"
#include "IniFile.h"
#include "MaterialEditForm.h"
#include "MessageBox.h"
#include "PeriodicTableForm.h"
#include "TessarinTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

// Makes a button without a caption; SetTexts supplies the captions, so that a language switch can
// replace them.
QPushButton* Button(const char* name, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TfrmTessarin::TfrmTessarin(TTessarinSession& session, TIniFile& ini, QWidget* parent)
    : QMainWindow(parent), FSession(session), FIni(ini)
{
    setObjectName(QStringLiteral("frmTessarin"));
    FSettings.Load(FIni);
    FRecent.SetItems(FSettings.RecentConditions);
    // Done before Changed is connected below, so setting the stored language cannot call SetTexts
    // on a window whose widgets do not exist yet.
    TTessarinTexts::Instance().SetLanguage(TTessarinTexts::FromSetting(FSettings.Language));

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    FSplitter = new QSplitter(Qt::Horizontal, central);

    FFieldList = new QGroupBox(FSplitter);
    FFieldList->setObjectName(QStringLiteral("ColumnList"));
    auto* fields = new QVBoxLayout(FFieldList);
    for (int i = 0; i < kMaterialColumns; ++i) {
        auto* check = new QCheckBox(FFieldList);
        check->setObjectName(QStringLiteral("chk") + ColumnSettingKeys()[static_cast<std::size_t>(i)]);
        // The stored state is set before toggled is connected: the handler calls
        // ApplyColumnVisibility, which needs FGrid, and the grid is made after this loop.
        check->setChecked(FSettings.ColumnVisible[static_cast<std::size_t>(i)]);
        connect(check, &QCheckBox::toggled, this, [this, i](bool on) {
            FSettings.ColumnVisible[static_cast<std::size_t>(i)] = on;
            ApplyColumnVisibility();
        });
        fields->addWidget(check);
        FFieldChecks[static_cast<std::size_t>(i)] = check;
    }
    fields->addStretch();

    FGrid = new QTableView(FSplitter);
    FGrid->setObjectName(QStringLiteral("MaterialGrid"));
    FGrid->setModel(&FModel);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
    FGrid->verticalHeader()->hide();
    FGrid->horizontalHeader()->setSectionsClickable(true);
    FGrid->setWordWrap(false);
    connect(FGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { Guarded([this, column] { SortOn(column); }); });
    connect(FGrid, &QTableView::doubleClicked, this, [this] { Guarded([this] { EditMaterial(); }); });

    FCompound = new QGroupBox(FSplitter);
    FCompound->setObjectName(QStringLiteral("CompoundPanel"));
    auto* compound = new QVBoxLayout(FCompound);
    FCompoundList = new QListWidget(FCompound);
    FCompoundList->setObjectName(QStringLiteral("CompoundList"));
    compound->addWidget(FCompoundList);

    FSplitter->setStretchFactor(1, 1);
    // A stored width of 0 or less counts as none, and the composition panel then starts at 190
    // pixels. The stretch factor above gives the grid the extra space when the window grows.
    FSplitter->setSizes({230, 760, FSettings.CompoundWidth > 0 ? FSettings.CompoundWidth : 190});
    outer->addWidget(FSplitter, 1);

    auto* buttons = new QHBoxLayout;
    FSearch = Button("btnSearch", central);
    FSearch2 = Button("btnSearch2", central);
    FNew = Button("btnNew", central);
    FEdit = Button("btnEdit", central);
    FCopy = Button("btnCopy", central);
    FAds = Button("btnAds", central);
    FMendel = Button("btnMendel", central);
    FDelete = Button("btnDelete", central);
    FAbsEnergy = Button("btnAbsEnergy", central);
    FColumnList = Button("btnColumnList", central);
    FLanguage = Button("btnLanguage", central);
    FClose = Button("btnClose", central);
    // As in the original window, delete and the coefficient at one energy have no button shown:
    // delete is the Delete key on the grid.
    FDelete->hide();
    FAbsEnergy->hide();
    for (QPushButton* b : {FSearch, FSearch2, FNew, FEdit, FCopy, FAds, FMendel, FColumnList})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(FLanguage);
    buttons->addWidget(FClose);
    outer->addLayout(buttons);
    setCentralWidget(central);

    // A command that fails on the database says so and leaves the window as it was: an error must
    // not leave a slot (Qt cannot carry it through its event loop; the program would abort).
    const auto command = [this](QPushButton* button, void (TfrmTessarin::*run)()) {
        // The member pointer is captured by value, because run is gone once the constructor
        // returns while the connection lives on.
        connect(button, &QPushButton::clicked, this, [this, run] { Guarded([this, run] { (this->*run)(); }); });
    };
    command(FSearch, &TfrmTessarin::FindText);
    command(FSearch2, &TfrmTessarin::SearchByCompound);
    command(FNew, &TfrmTessarin::NewMaterial);
    command(FEdit, &TfrmTessarin::EditMaterial);
    command(FCopy, &TfrmTessarin::CopyMaterial);
    command(FAds, &TfrmTessarin::ShowAttenuation);
    command(FMendel, &TfrmTessarin::ShowPeriodicTable);
    command(FDelete, &TfrmTessarin::DeleteMaterial);
    command(FAbsEnergy, &TfrmTessarin::ShowCoefficient);
    connect(FClose, &QPushButton::clicked, this, &QWidget::close);
    connect(FColumnList, &QPushButton::clicked, this, [this] {
        // Reads the state the panel is really in, then records the opposite before applying it, so
        // the setting and the panel agree.
        FSettings.FieldListShown = !FFieldList->isVisible();
        FFieldList->setVisible(FSettings.FieldListShown);
    });
    connect(FLanguage, &QPushButton::clicked, this, &TfrmTessarin::SwitchLanguage);
    auto* del = new QShortcut(QKeySequence::Delete, FGrid);
    connect(del, &QShortcut::activated, this, [this] { Guarded([this] { DeleteMaterial(); }); });
    connect(&TTessarinTexts::Instance(), &TTessarinTexts::Changed, this, &TfrmTessarin::SetTexts);

    FFieldList->setVisible(FSettings.FieldListShown);
    // The sort is set before the load, the same order SortOn keeps through Reload.
    FModel.SetSort(FSettings.SortColumn, FSettings.SortAscending);
    FModel.Load(FSession.Materials());
    // The selection model exists only after setModel, so this connection cannot be made earlier;
    // giving the grid another model would also need it made again.
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TfrmTessarin::ShowComposition);
    // Titles come before the widths: resizeColumnsToContents measures the header too, and would
    // otherwise measure it without the titles.
    SetTexts();
    ApplyColumnVisibility();
    FGrid->resizeColumnsToContents();
    for (int i = 0; i < kMaterialColumns; ++i) {
        // A stored width wins over the measured one. Without it, a column measured at 340 is cut
        // to 190, and FitColumnTitles may then widen it again if its title needs more.
        const int w = FSettings.ColumnWidths[static_cast<std::size_t>(i)];
        if (w > 0)
            FGrid->setColumnWidth(i, w);
        else if (FGrid->columnWidth(i) > 190)
            FGrid->setColumnWidth(i, 190); // long descriptions elide; the tooltip shows them whole
    }
    FitColumnTitles();
    if (FSettings.Window.isEmpty())
        resize(1180, 620);
    else
        setGeometry(FSettings.Window);
    // Falls back to the first row when the remembered material is no longer in the table.
    SelectNumber(FSettings.SelectedMaterial);
    FLoader.Start(FSession.Materials().Link());
    // From now on the window shows what the settings hold: what the user changes is saved.
    FKeeper.WatchWindow(this);
    FKeeper.WatchCommands(this);
}

TfrmTessarin::~TfrmTessarin() = default;

// Titles in the order of the model's columns. SetTexts takes entries 2 to 5 from here for its
// check boxes, so a column moved here must move there, in FFieldChecks and in the settings arrays
// as well.
QStringList TfrmTessarin::ColumnTitles() const
{
    const QString of = Tx(138);
    const QString ru = QStringLiteral("(") + Tx(134) + QStringLiteral(")");
    const QString en = QStringLiteral("(") + Tx(133) + QStringLiteral(")");
    return {QStringLiteral("№"),
            Tx(144),
            Tx(149) + ' ' + of + ' ' + ru,
            Tx(148) + ' ' + of + ' ' + ru,
            Tx(149) + ' ' + of + ' ' + en,
            Tx(148) + ' ' + of + ' ' + en,
            Tx(147) + QStringLiteral(" [") + Tx(135) + QStringLiteral("]"),
            Tx(145),
            Tx(146) + ' ' + of};
}

// Runs once from the constructor and again on Changed, so whatever depends on the language has to
// be set here. It does not load the materials again; it renews the titles and captions around
// them.
void TfrmTessarin::SetTexts()
{
    setWindowTitle(Tx(150));
    FModel.SetTitles(ColumnTitles());
    const QStringList titles = ColumnTitles();
    const QString of = Tx(138);
    const QStringList checks{Tx(140) + ' ' + of, Tx(144) + ' ' + of, titles[2], titles[3], titles[4], titles[5],
                             Tx(147), Tx(145), Tx(146) + ' ' + of};
    for (int i = 0; i < kMaterialColumns; ++i)
        FFieldChecks[static_cast<std::size_t>(i)]->setText(checks[i]);
    FFieldList->setTitle(Tx(132));
    FSearch->setText(Tx(107));
    FSearch2->setText(Tx(106));
    FNew->setText(Tx(115));
    FEdit->setText(Tx(114));
    FCopy->setText(Tx(109));
    FAds->setText(Tx(105));
    FMendel->setText(Tx(103));
    FClose->setText(Tx(110));
    FDelete->setText(Tx(113));
    FAbsEnergy->setText(Tx(104));
    FColumnList->setText(Tx(132));
    // The button names the language in force, not the one a click switches to.
    FLanguage->setText(TTessarinTexts::Instance().Language() == TTessarinLanguage::Russian ? QStringLiteral("RU")
                                                                                            : QStringLiteral("EN"));
    FLanguage->setToolTip(TTessarinTexts::Instance().Language() == TTessarinLanguage::Russian ? QStringLiteral("Русский")
                                                                                               : QStringLiteral("English"));
    // The panel title holds the material's short name in the current language, and new titles may
    // need wider columns, so both are renewed last.
    ShowComposition();
    FitColumnTitles();
}

void TfrmTessarin::ApplyColumnVisibility()
{
    for (int i = 0; i < kMaterialColumns; ++i)
        FGrid->setColumnHidden(i, !FSettings.ColumnVisible[static_cast<std::size_t>(i)]);
    // FitColumnTitles passes over hidden columns, so a column just shown again may still be
    // narrower than its title.
    FitColumnTitles();
}

void TfrmTessarin::FitColumnTitles()
{
    // Descriptions may elide in their cells, titles never: the 190-pixel cap of a long column and
    // a width saved under the other language both cut "Description of material (rus)".
    // The header's hint leaves a short bold title such as "Цвет" touching the section's edges: a few
    // pixels more keep it clear of them.
    constexpr int Room = 4;
    const QHeaderView* header = FGrid->horizontalHeader();
    // Columns are widened here, not narrowed: with a hint of 60 a width of 50 becomes 64, while a
    // width of 80 stays.
    for (int i = 0; i < kMaterialColumns; ++i)
        if (!FGrid->isColumnHidden(i) && FGrid->columnWidth(i) < header->sectionSizeHint(i) + Room)
            FGrid->setColumnWidth(i, header->sectionSizeHint(i) + Room);
}

// Without a current cell the row is -1. Callers treat a negative number as no material and leave
// before they use it.
int TfrmTessarin::CurrentNumber() const
{
    return FModel.MaterialNumber(FGrid->currentIndex().row());
}

// Makes the row of the given material current, or the first row when the number is not found, as
// after a delete. An empty table gets no selection, but its composition panel is still refreshed.
void TfrmTessarin::SelectNumber(int number)
{
    int row = FModel.RowOfNumber(number);
    if (row < 0 && FModel.rowCount() > 0)
        row = 0;
    if (row >= 0) {
        FGrid->selectRow(row);
        FGrid->setCurrentIndex(FModel.index(row, 0));
        FGrid->scrollTo(FGrid->currentIndex());
        FGrid->horizontalScrollBar()->setValue(0);
    }
    // Called directly because currentRowChanged stays silent when the row is already current or
    // the table is empty.
    ShowComposition();
}

// Loading replaces the rows, so the selection is carried over by number. The caller must take that
// number from the model before the load, as an argument or a local.
void TfrmTessarin::Reload(int selectNumber)
{
    FModel.Load(FSession.Materials());
    SelectNumber(selectNumber);
}

void TfrmTessarin::ShowComposition()
{
    const int row = FGrid->currentIndex().row();
    const bool russian = TTessarinTexts::Instance().Language() == TTessarinLanguage::Russian;
    // The title and the clearing come before the test for a material, so that the previous
    // composition does not stay on view when no row is current.
    FCompound->setTitle(Tx(143) + ' ' + Tx(138) + ' ' + FModel.ShortName(row, russian));
    FCompoundList->clear();
    const int number = FModel.MaterialNumber(row);
    if (number < 0)
        return;
    QSqlQuery q = FSession.Materials().Query(
        QStringLiteral("SELECT SymbolicName, ElementFraction FROM Compounds JOIN Elements ON Elements.Number = "
                       "Compounds.ElementNumber WHERE MaterialNumber = ? ORDER BY Compounds.rowid"),
        {number});
    // Five decimals, then trailing zeros and a bare point are cut: 0.50000 shows as 0.5, 0.11190
    // as 0.1119 and 1.00000 as 1. A positive fraction below 0.000005 shows as 0.
    while (q.next())
        FCompoundList->addItem(q.value(0).toString() + QStringLiteral("  -  ") +
                               QString::number(q.value(1).toDouble(), 'f', 5).remove(QRegularExpression(QStringLiteral("\\.?0+$"))));
}

// A click on the column already sorted flips the direction; a click on another column keeps it, so
// a descending list stays descending. The current material stays selected at its new row.
void TfrmTessarin::SortOn(int column)
{
    const bool ascending = column == FModel.SortColumn() ? !FModel.SortAscending() : FModel.SortAscending();
    const int number = CurrentNumber();
    FModel.SetSort(column, ascending);
    Reload(number);
}

TAddStatus TfrmTessarin::AddFromCommandLine(const QString& material, QString& message)
{
    const TAddStatus status = FSession.Add(material, message);
    // The grid is loaded again only when something was stored; the selection stays on the material
    // that was current, not on the added one. The status and the message go back to the caller.
    if (status == asStored)
        Reload(CurrentNumber());
    return status;
}

void TfrmTessarin::NewMaterial()
{
    TMaterial material;
    TEditMaterialForm form(FSession, material, FIni, this);
    const int before = CurrentNumber();
    // The form writes to material only on a save, so its number is meaningful only after Accepted.
    // Otherwise the selection returns to the material that was current before the form opened.
    Reload(form.exec() == QDialog::Accepted ? material.Number() : before);
}

void TfrmTessarin::EditMaterial()
{
    const int number = CurrentNumber();
    if (number < 0)
        return;
    TMaterial material;
    if (!material.LoadFromDB(number, FSession.Materials(), FSession.Data().absConnection(), false))
        return;
    TEditMaterialForm form(FSession, material, FIni, this);
    form.exec();
    // Reloaded whatever the form returned, with the same material selected; its row may have moved
    // if a sorted value changed.
    Reload(number);
}

void TfrmTessarin::CopyMaterial()
{
    const int number = CurrentNumber();
    TMaterial material;
    if (number < 0 || !material.LoadFromDB(number, FSession.Materials(), nullptr, false))
        return;
    // SaveCopyToDB returns a number, and that becomes the selected material, so the user lands on
    // the copy.
    Reload(material.SaveCopyToDB(FSession.Materials()));
}

void TfrmTessarin::DeleteMaterial()
{
    const int row = FGrid->currentIndex().row();
    const int number = FModel.MaterialNumber(row);
    if (number < 0)
        return;
    QString text = Tx(10);
    text.replace(QStringLiteral("%s"), FModel.ShortName(row, TTessarinTexts::Instance().Russian()));
    if (!MessageBox::Confirm(Tx(12), text))
        return;
    // Caught here rather than in Guarded, so that a refused delete shows its reason and returns
    // without a reload, leaving the selection alone.
    try {
        FSession.Store().Delete(number);
    } catch (const std::exception& e) {
        MessageBox::Error(Tx(150), QString::fromStdString(e.what()));
        return;
    }
    // The model still holds the rows from before the delete, so the neighbour can be looked up by
    // position. With 5 rows, deleting row 1 selects the material of row 2, and deleting row 4, the
    // last, selects that of row 3.
    Reload(FModel.MaterialNumber(row + 1 < FModel.rowCount() ? row + 1 : row - 1));
}

void TfrmTessarin::SearchByCompound()
{
    const int number = CurrentNumber();
    TMaterial source;
    if (number < 0 || !source.LoadFromDB(number, FSession.Materials(), nullptr, false))
        return;
    TCompoundSearch search(FSession, source, FLoader, FRecent, FIni, this);
    const int chosen = search.exec() == QDialog::Accepted ? search.ChosenNumber() : -1;
    // A cancelled search, or one without a chosen material, returns to the material it started
    // from.
    Reload(chosen >= 0 ? chosen : number);
}

void TfrmTessarin::ShowAttenuation()
{
    const int row = FGrid->currentIndex().row();
    TAdsForm(FSession, FModel.ShortName(row, true), FIni, this).exec();
}

void TfrmTessarin::ShowCoefficient()
{
    TfrmSectionByEn(FSession, CurrentNumber(), FIni, this).exec();
}

// Runs a command and returns true if it ended without an exception. After a failure other than a
// lost database, the grid is loaded again, because part of the command may already have taken
// effect.
bool TfrmTessarin::Guarded(const std::function<void()>& run)
{
    try {
        run();
        return true;
    } catch (const EDatabaseUnreachable& e) {
        // Nothing was kept, and nothing could be read again: the window stays as it was.
        MessageBox::Error(Tx(150), QString::fromUtf8(e.what()));
        return false;
    } catch (const std::exception& e) {
        MessageBox::Error(Tx(150), QString::fromUtf8(e.what()));
    }
    // What the failed command changed before it failed is shown as the database holds it.
    try {
        // A second failure here is swallowed, since the user has already been told of the first
        // one.
        Reload(CurrentNumber());
    } catch (const std::exception&) {
        // the database itself is gone; the message above said why
    }
    return false;
}

void TfrmTessarin::ShowPeriodicTable()
{
    TfrmMendeleev(FSession, FIni, this).exec();
}

void TfrmTessarin::FindText()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, Tx(107), Tx(149), QLineEdit::Normal, QString(), &ok).trimmed();
    if (!ok || text.isEmpty())
        return;
    // The search begins below the current row, wraps round and tests the current row last: with 5
    // rows and row 3 current, the order is 4, 0, 1, 2, 3. Without a current row start is -1 and
    // the search begins at row 0. An empty table skips the loop, so the remainder is not taken by
    // zero.
    const int start = FGrid->currentIndex().row();
    for (int k = 1; k <= FModel.rowCount(); ++k) {
        const int row = (start + k) % FModel.rowCount();
        // Hidden columns are searched as well, so the match may be in a column the user does not
        // see.
        for (int c = 0; c < TMaterialsTableModel::colCount; ++c)
            if (FModel.data(FModel.index(row, c), Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive)) {
                SelectNumber(FModel.MaterialNumber(row));
                return;
            }
    }
}

void TfrmTessarin::SwitchLanguage()
{
    auto& texts = TTessarinTexts::Instance();
    // Setting the language is enough: the Changed signal leads to SetTexts, and SaveSettings reads
    // the language back from the texts when it stores it.
    texts.SetLanguage(texts.Language() == TTessarinLanguage::Russian ? TTessarinLanguage::English : TTessarinLanguage::Russian);
}

void TfrmTessarin::closeEvent(QCloseEvent* event)
{
    // The load started in the constructor must end before the window goes away; the wait blocks,
    // hence the wait cursor.
    if (FLoader.IsLoading()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FLoader.Wait();
        QApplication::restoreOverrideCursor();
    }
    // Settings that cannot be written cause a warning, but the window still closes.
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        MessageBox::Warning(Tx(150), QString::fromStdString(e.what()));
    }
    event->accept();
}

void TfrmTessarin::SaveSettings()
{
    // With no current row, as in an empty table, the number remembered earlier is kept.
    FSettings.SelectedMaterial = CurrentNumber() >= 0 ? CurrentNumber() : FSettings.SelectedMaterial;
    if (isVisible())
        FSettings.Window = geometry();
    // A hidden column reports a width of 0, so its stored width is kept: a column of 120 pixels
    // that is hidden at closing is stored as 120 and gets that width back when shown later.
    for (int i = 0; i < kMaterialColumns; ++i)
        FSettings.ColumnWidths[static_cast<std::size_t>(i)] = FGrid->isColumnHidden(i) ? FSettings.ColumnWidths[static_cast<std::size_t>(i)]
                                                                                         : FGrid->columnWidth(i);
    FSettings.CompoundWidth = FCompound->width();
    FSettings.SortColumn = FModel.SortColumn();
    FSettings.SortAscending = FModel.SortAscending();
    FSettings.Language = TTessarinTexts::ToSetting(TTessarinTexts::Instance().Language());
    FSettings.RecentConditions = FRecent.Items();
    TIniBatch batch(FIni);
    FSettings.Save(FIni);
    batch.Save();
}
