/*
 * Fills an editable combo box without disturbing what the user has typed. SetEntries clears the
 * list and hands the work to AddEntries, and SetNuclides builds on SetEntries and then warns about
 * nuclides the library left out.
 */
#include "ComboBoxEdit.h"

#include "MessageBox.h"
#include "SrcbookLanguage.h"

#include <QFont>

namespace srcbook {

namespace {
const TText kLibraryLeftOut{"The nuclide library %1 leaves out nuclides whose half-life it cannot read:\n%2",
                            "Библиотека нуклидов %1 не включает нуклиды, период полураспада которых не прочитан:\n%2"};
const TText kLibraryCaption{"Warning!", "Внимание!"};
} // namespace

TComboBoxEdit::TComboBoxEdit(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
}

void TComboBoxEdit::AddEntries(const std::vector<TComboEntry>& entries)
{
    const QString text = currentText();
    QFont bold = font();
    bold.setBold(true);
    for (const TComboEntry& e : entries) {
        addItem(e.Text, e.Tag);
        if (e.Tag != 1)
            setItemData(count() - 1, bold, Qt::FontRole);
    }
    // addItem on an empty combo selects that first item and overwrites the text, so the index is
    // cleared and the saved text put back.
    setCurrentIndex(-1);
    setEditText(text);
}

void TComboBoxEdit::SetEntries(const std::vector<TComboEntry>& entries)
{
    // Saved before clear(), which also empties the edit text.
    const QString text = currentText();
    clear();
    AddEntries(entries);
    setEditText(text);
}

int TComboBoxEdit::Tag(int i) const
{
    return itemData(i).toInt();
}

void TComboBoxEdit::SetNuclides(TReferenceData& data, QStringList& names, const QString& libraryFile)
{
    names.clear();
    SetEntries(data.FillNuclides(names, libraryFile));
    if (const QStringList leftOut = data.TakeLibraryLeftOut(); !leftOut.isEmpty())
        MessageBox::Warning(Tr(kLibraryCaption), Tr(kLibraryLeftOut).arg(libraryFile, leftOut.join(u'\n')));
}

} // namespace srcbook
