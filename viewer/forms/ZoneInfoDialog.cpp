/*
 * Lists the zones of a spectrum in a modal window and writes the same table to a text file or a
 * workbook. The window works on its own copy of the table, so the list and both exports draw on
 * the same rows however long it stays open. Each save button builds a file dialog and gives it to
 * AskAndSave, which picks SaveText or SaveExcel by a flag. Those two turn exceptions into a
 * message box and a false result, so a failed export leaves the window open for another try.
 */
#include "ZoneInfoDialog.h"

#include "HeadList.h"
#include "MessageBox.h"
#include "ObjectName.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

TZoneInfo::TZoneInfo(const TZoneTable& Table, const QString& RecentDir, QWidget* Parent)
    : QDialog(Parent), FTable(Table), FRecentDir(RecentDir)
{
    setObjectName(QStringLiteral("ZoneInfo"));
    setWindowTitle(QStringLiteral("Zones information"));
    FList = Named(new THeaderListbox, "HeaderListbox1");
    const int widths[5] = {50, 60, 60, 100, 124};
    std::vector<THeadListSection> sections;
    const QStringList captions = ZoneListCaptions(FTable);
    // The widths suit a font in which "Count rate" takes 60 pixels. At 90 pixels the scale is 1.5
    // and the first column grows from 50 to 75; a smaller font leaves the widths as they are.
    const double scale = std::max(1.0, fontMetrics().horizontalAdvance(QStringLiteral("Count rate")) / 60.0);
    for (int i = 0; i < 5; ++i) {
        // Every title whole, in whatever font the desktop uses.
        const int title = fontMetrics().horizontalAdvance(captions.value(i)) + 16;
        sections.push_back({captions.value(i), std::max(int(widths[i] * scale), title), Qt::AlignCenter});
    }
    FList->SetSections(sections);
    FList->Header()->setSectionsClickable(false);
    FList->SetItemHeight(std::max(16, fontMetrics().height() + 2));
    FList->SetMultiSelect(false);
    const TFormatSettings formats = ViewerFormats();
    for (const TZoneRow& row : FTable.Rows)
        FList->AddItem(ZoneRowText(row, formats));
    int total = 0;
    for (const auto& s : sections)
        total += s.Width;
    // Summed from the widths after scaling, because SetFixedSize below leaves the user no way to
    // widen a window with cut columns.
    FList->setMinimumSize(total + 6, 220);

    auto* excel = Named(new QPushButton(QStringLiteral("Save to Excel")), "ExcelBtn");
    auto* text = Named(new QPushButton(QStringLiteral("Save to text")), "TextBtn");
    auto* ok = Named(new QPushButton(QStringLiteral("OK")), "OKBtn");
    ok->setDefault(true);
    connect(excel, &QPushButton::clicked, this, [this] { AskAndSave(MakeExcelDialog(), true); });
    connect(text, &QPushButton::clicked, this, [this] { AskAndSave(MakeTextDialog(), false); });
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(excel);
    buttons->addWidget(text);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FList);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

namespace {

// Sets up a save dialog without running it; the parent owns it until AskAndSave disposes of it.
// The default suffix completes a name typed without one, so "zones" becomes "zones.txt" in the
// text export.
QFileDialog* SaveDialog(QWidget* Parent, const char* Name, const QString& Title, const QString& Folder,
                        const QString& Filter, const QString& Suffix)
{
    auto* dialog = new QFileDialog(Parent, Title, Folder);
    dialog->setObjectName(QString::fromLatin1(Name));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters({Filter, QStringLiteral("All files (*)")});
    dialog->setDefaultSuffix(Suffix);
    dialog->selectFile(QStringLiteral("zoneinfo.") + Suffix);
    return dialog;
}

} // namespace

QFileDialog* TZoneInfo::MakeTextDialog()
{
    return SaveDialog(this, "SaveTextDialog", QStringLiteral("Save zones as text"), FRecentDir,
                      QStringLiteral("Text files (*.txt)"), QStringLiteral("txt"));
}

QFileDialog* TZoneInfo::MakeExcelDialog()
{
    return SaveDialog(this, "SaveExcelDialog", QStringLiteral("Save zones as an Excel workbook"), FRecentDir,
                      QStringLiteral("Microsoft Excel files (*.xlsx)"), QStringLiteral("xlsx"));
}

void TZoneInfo::AskAndSave(QFileDialog* Dialog, bool Excel)
{
    // The chosen file is read after exec returns, so the dialog must outlive its own closing;
    // deleteLater below removes it, after a cancel too.
    Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    if (Dialog->exec() == QDialog::Accepted && !Dialog->selectedFiles().isEmpty()) {
        const QString file = Dialog->selectedFiles().constFirst();
        if (Excel ? SaveExcel(file) : SaveText(file))
            activateWindow();
    }
    Dialog->deleteLater();
}

bool TZoneInfo::SaveText(const QString& FileName)
{
    // The call comes from a button's slot, and an exception must not pass from there into Qt's
    // event loop.
    try {
        SaveTextLines(FileName, ZoneTableLines(FTable, ViewerFormats()));
        return true;
    } catch (const std::exception& e) {
        MessageBox::Error(QStringLiteral("Peakview error"), QString::fromUtf8(e.what()));
        return false;
    }
}

bool TZoneInfo::SaveExcel(const QString& FileName)
{
    try {
        // Takes the table itself, where the text export takes lines already formatted with
        // ViewerFormats.
        ExportZonesToExcel(FileName, FTable);
        return true;
    } catch (const std::exception& e) {
        MessageBox::Error(QStringLiteral("Peakview error"),
                          QStringLiteral("Error saving to Excel format!\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

void ShowZoneInfo(const TZoneTable& Table, const QString& RecentDir, QWidget* Parent)
{
    TZoneInfo dialog(Table, RecentDir, Parent);
    dialog.exec();
}
