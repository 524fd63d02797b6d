/*
 * Searches the materials by composition in a dialog and lets the user go to a found material or
 * delete it. Search picks the method by the open tab: one reads the elements of a typed condition,
 * the other compares the source material with a list that a loader may still be reading. Both put
 * the found numbers into FResult, the model behind the grid, from which Go and Delete take their
 * material. While the second method waits it handles events, so FRunning bars a second search and
 * FStopRequested, set by Stop and by closing, ends the wait.
 */
#include "CompoundSearchForm.h"

#include "CommandGuard.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "TessarinSession.h"
#include "TessarinLimitBox.h"
#include "TessarinSettings.h"
#include "TessarinTexts.h"
#include "ObjectName.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>


// The session, source material, loader, recent conditions and settings are kept as references, so
// they must outlive the dialog. Signals are connected after all widgets exist, because
// UpdateButtons reads the tabs, both input fields and the buttons.
TCompoundSearch::TCompoundSearch(TTessarinSession& session, const TMaterial& source, TMaterialListLoader& loader,
                                 TRecentConditions& recent, TIniFile& ini, QWidget* parent)
    : QDialog(parent), FSession(session), FSource(source), FLoader(loader), FRecent(recent), FIni(ini)
{
    setObjectName(QStringLiteral("CompoundSearch"));
    auto* layout = new QVBoxLayout(this);
    FTabs = Named(new QTabWidget(this), "pgSearch");
    auto* compare = Named(new QWidget(FTabs), "tsCompare");
    auto* cl = new QGridLayout(compare);
    FErrorLabel = new QLabel(compare);
    // A tolerance typed beyond its limit is refused with the limit named, never cut to fit.
    FError = NewTessarinLimitDoubleBox(compare, "edtError", [this](const QWidget&) { return FErrorLabel->text(); },
                                       [this] { return windowTitle(); });
    FError->setDecimals(5);
    FError->setRange(0, 10);
    // Set after the decimals and the range, since a spin box rounds and clamps a value by the
    // settings in force at that moment.
    FError->setValue(ReadDialogFloat(ini, QStringLiteral("SearchError"), 0.05));
    FSourceLabel = Named(new QLabel(compare), "lblSource");
    cl->addWidget(FErrorLabel, 0, 0);
    cl->addWidget(FError, 0, 1);
    cl->addWidget(FSourceLabel, 1, 0, 1, 3);
    cl->setColumnStretch(2, 1);
    cl->setRowStretch(2, 1);
    FTabs->addTab(compare, QString());
    auto* elements = Named(new QWidget(FTabs), "tsElements");
    auto* el = new QGridLayout(elements);
    FElementsLabel = new QLabel(elements);
    FElements = Named(new QComboBox(elements), "cbbElements");
    TNumberedNames symbols;
    FSession.Data().GetElements(symbols);
    for (const TNumberedName& s : symbols)
        FElements->addItem(s.Name, s.Number);
    FAdd = Named(new QPushButton(QStringLiteral(">>"), elements), "btnAddElement");
    FConditionLabel = new QLabel(elements);
    FCondition = Named(new QComboBox(elements), "cbbElementsList");
    FCondition->setEditable(true);
    FCondition->addItems(FRecent.Items());
    // Adding items to an empty combo box selects the first one; this empties the field again so
    // that the dialog opens without a condition.
    FCondition->setCurrentText(QString());
    FClear = Named(new QPushButton(elements), "btnClear");
    el->addWidget(FElementsLabel, 0, 0);
    el->addWidget(FElements, 0, 1);
    el->addWidget(FAdd, 0, 2);
    el->addWidget(FConditionLabel, 1, 0);
    el->addWidget(FCondition, 1, 1);
    el->addWidget(FClear, 1, 2);
    el->setColumnStretch(1, 1);
    el->setRowStretch(2, 1);
    FTabs->addTab(elements, QString());
    // Anything but a stored 1 opens the first tab, so a damaged setting cannot name a tab that
    // does not exist.
    FTabs->setCurrentIndex(ReadDialogInt(ini, QStringLiteral("SearchTabIndex"), 0) == 1 ? 1 : 0);
    layout->addWidget(FTabs);

    auto* actions = new QHBoxLayout;
    FSearch = Named(new QPushButton(this), "btnSearch");
    FStop = Named(new QPushButton(this), "btnStop");
    FDelete = Named(new QPushButton(this), "btnDelete");
    FGo = Named(new QPushButton(this), "btnGo");
    FClose = Named(new QPushButton(this), "btnClose");
    for (QPushButton* b : {FSearch, FStop, FDelete, FGo})
        actions->addWidget(b);
    actions->addStretch();
    actions->addWidget(FClose);
    layout->addLayout(actions);
    FResultLabel = new QLabel(this);
    layout->addWidget(FResultLabel);
    FGrid = Named(new QTableView(this), "SearchMaterialGrid");
    // The view does not take ownership of the model; FResult is a member and lives as long as the
    // dialog.
    FGrid->setModel(&FResult);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->verticalHeader()->hide();
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
    // The colour column is hidden here but still counts as a column, so SetTitles has to supply a
    // heading for it.
    FGrid->setColumnHidden(TMaterialsTableModel::colColor, true);
    layout->addWidget(FGrid, 1);

    CommandGuard::Connect(FAdd, &QPushButton::clicked, this, [this] {
        const QString t = FCondition->currentText().trimmed();
        // Builds the condition symbol by symbol: with an empty field and "Fe" chosen it becomes
        // "Fe", and choosing "C" next makes it "Fe, C".
        FCondition->setCurrentText(t.isEmpty() ? FElements->currentText() : t + QStringLiteral(", ") + FElements->currentText());
    });
    CommandGuard::Connect(FClear, &QPushButton::clicked, this, [this] { FCondition->setCurrentText(QString()); });
    CommandGuard::Connect(FSearch, &QPushButton::clicked, this, &TCompoundSearch::Search);
    CommandGuard::Connect(FStop, &QPushButton::clicked, this, &TCompoundSearch::Stop);
    CommandGuard::Connect(FGo, &QPushButton::clicked, this, &TCompoundSearch::Go);
    CommandGuard::Connect(FDelete, &QPushButton::clicked, this, &TCompoundSearch::Delete);
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
    CommandGuard::Connect(FTabs, &QTabWidget::currentChanged, this, &TCompoundSearch::UpdateButtons);
    CommandGuard::Connect(FCondition, &QComboBox::editTextChanged, this, &TCompoundSearch::UpdateButtons);
    CommandGuard::Connect(FError, &QDoubleSpinBox::valueChanged, this, &TCompoundSearch::UpdateButtons);
    CommandGuard::Connect(FGrid, &QTableView::doubleClicked, this, &TCompoundSearch::Go);
    SetTexts();
    UpdateButtons();
    resize(ReadDialogSize(ini, QStringLiteral("Search"), QSize(820, 520)));
}

void TCompoundSearch::SetTexts()
{
    const QString of = Tx(138);
    setWindowTitle(Tx(106) + ' ' + of);
    FTabs->setTabText(0, Tx(20));
    FTabs->setTabText(1, Tx(14));
    FErrorLabel->setText(Tx(19));
    const bool russian = TTessarinTexts::Instance().Language() == TTessarinLanguage::Russian;
    FSourceLabel->setText(Tx(18) + QStringLiteral(": ") + FSource.ShortName(russian));
    FElementsLabel->setText(Tx(102) + QStringLiteral(":"));
    FConditionLabel->setText(Tx(13) + QStringLiteral(":"));
    FClear->setText(Tx(91));
    FSearch->setText(Tx(107));
    FStop->setText(Tx(17));
    FDelete->setText(Tx(113));
    FGo->setText(Tx(15));
    FClose->setText(Tx(110));
    FResultLabel->setText(Tx(16) + QStringLiteral(":"));
    const QString ru = QStringLiteral("(") + Tx(134) + QStringLiteral(")");
    const QString en = QStringLiteral("(") + Tx(133) + QStringLiteral(")");
    // The titles go by position and must follow the model's column order: number, colour, the
    // Russian name and description, the English pair, density, molecular weight, formula.
    FResult.SetTitles({QStringLiteral("№"), Tx(144), Tx(149) + ' ' + of + ' ' + ru, Tx(148) + ' ' + of + ' ' + ru,
                       Tx(149) + ' ' + of + ' ' + en, Tx(148) + ' ' + of + ' ' + en,
                       Tx(147) + QStringLiteral(" [") + Tx(135) + QStringLiteral("]"), Tx(145), Tx(146) + ' ' + of});
}

// Brings the buttons in line with the state, and has to be called after each change of FRunning or
// of the result. The element tab needs a condition that is not blank, the comparison tab a
// tolerance other than 0. Go and Delete depend on there being rows.
void TCompoundSearch::UpdateButtons()
{
    const bool ready = FTabs->currentIndex() == 1 ? !FCondition->currentText().trimmed().isEmpty() : FError->value() != 0;
    FSearch->setEnabled(ready && !FRunning);
    FStop->setEnabled(FRunning);
    FGo->setEnabled(FResult.rowCount() > 0);
    FDelete->setEnabled(FResult.rowCount() > 0);
}

void TCompoundSearch::Search()
{
    // The wait in SearchByComposition handles events, so a further call can arrive while a search
    // is under way; it is ignored.
    if (FRunning)
        return;
    FRunning = true;
    // Cleared at each start, or a Stop from an earlier search would end this one at once.
    FStopRequested = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    UpdateButtons();
    // The exception is caught here so that the lines after it still run: each override cursor
    // needs its matching restore, and FRunning left true would block later searches.
    try {
        if (FTabs->currentIndex() == 1)
            SearchByElements();
        else
            SearchByComposition();
    } catch (const std::exception& e) {
        MessageBox::Error(Tx(106), QString::fromStdString(e.what()));
    }
    QApplication::restoreOverrideCursor();
    FRunning = false;
    UpdateButtons();
    FGrid->resizeColumnsToContents();
}

// Searches by the condition as it was understood, not as typed: ConditionElements reports the
// pieces it recognised, and their normalised form replaces the text before the search and the
// recent list use it.
void TCompoundSearch::SearchByElements()
{
    QStringList known;
    const std::vector<int> elements = ConditionElements(FCondition->currentText(), FSession.Materials(), known);
    FCondition->setCurrentText(NormalisedCondition(known));
    FResult.LoadNumbers(FSession.Materials(), MaterialsWithElements(FSession.Materials(), elements));
    // The text is split at semicolons and each part is remembered as a condition of its own; empty
    // parts are skipped.
    for (const QString& piece : FCondition->currentText().split(QLatin1Char(';'), Qt::SkipEmptyParts))
        FRecent.Add(piece);
    // Clearing the combo box also clears its edit field, so the condition is set aside and put
    // back once the list has been refilled.
    const QString text = FCondition->currentText();
    FCondition->clear();
    FCondition->addItems(FRecent.Items());
    FCondition->setCurrentText(text);
}

void TCompoundSearch::SearchByComposition()
{
    // The list is read only once its loading has ended; Stop ends the wait and the search.
    while (FLoader.IsLoading() && !FStopRequested) {
        // Handling events keeps the window alive, so that a click on Stop or Close can set the
        // flag this loop tests. The short sleep keeps the loop from occupying the processor.
        QApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(20);
    }
    const auto list = FLoader.List();
    // Tested again after the loop, which ends either because the loading finished or because a
    // stop was asked for. Without a list there is nothing to compare, and the former result stays.
    if (FStopRequested || !list)
        return;
    const std::vector<int> found = MaterialsWithSameComposition(*list, FSource, FError->value());
    if (!found.empty())
        FResult.LoadNumbers(FSession.Materials(), found);
}

void TCompoundSearch::Go()
{
    // With no current row the first one is taken, so Go works straight after a search without a
    // click in the grid.
    const int row = FGrid->currentIndex().isValid() ? FGrid->currentIndex().row() : 0;
    if (FResult.rowCount() == 0)
        return;
    FChosen = FResult.MaterialNumber(row);
    accept();
}

// Deletes the current material, or the first when no row is current, from the database and then
// from the result. The user is asked first, and if the store reports an error the list stays as it
// is.
void TCompoundSearch::Delete()
{
    const int row = FGrid->currentIndex().isValid() ? FGrid->currentIndex().row() : 0;
    const int number = FResult.MaterialNumber(row);
    // A negative number means that the row holds no material.
    if (number < 0)
        return;
    const bool russian = TTessarinTexts::Instance().Language() == TTessarinLanguage::Russian;
    QString text = Tx(10);
    text.replace(QStringLiteral("%s"), FResult.ShortName(row, russian));
    if (!MessageBox::Confirm(Tx(12), text))
        return;
    try {
        FSession.Store().Delete(number);
    } catch (const std::exception& e) {
        MessageBox::Error(Tx(106), QString::fromStdString(e.what()));
        return;
    }
    // The list is rebuilt from the remaining numbers instead of searching again: with 3, 7 and 9
    // found, deleting 7 leaves 3 and 9 in their order.
    std::vector<int> rest;
    for (int r = 0; r < FResult.rowCount(); ++r)
        if (FResult.MaterialNumber(r) != number)
            rest.push_back(FResult.MaterialNumber(r));
    FResult.LoadNumbers(FSession.Materials(), rest);
    UpdateButtons();
}

void TCompoundSearch::done(int result)
{
    // The dialog can be closed while SearchByComposition is waiting; without this flag its loop
    // would go on until the loading ended.
    FStopRequested = true;
    try {
        WriteDialogSize(FIni, QStringLiteral("Search"), size());
        WriteDialogInt(FIni, QStringLiteral("SearchTabIndex"), FTabs->currentIndex());
        WriteDialogFloat(FIni, QStringLiteral("SearchError"), FError->value());
    } catch (const std::exception&) {
        // Settings that cannot be written keep their old values.
    }
    QDialog::done(result);
}
