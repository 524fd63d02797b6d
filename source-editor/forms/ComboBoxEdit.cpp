#include "ComboBoxEdit.h"

#include <QFont>

namespace srcbook {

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
    setCurrentIndex(-1);
    setEditText(text);
}

void TComboBoxEdit::SetEntries(const std::vector<TComboEntry>& entries)
{
    const QString text = currentText();
    clear();
    AddEntries(entries);
    setEditText(text);
}

int TComboBoxEdit::Tag(int i) const
{
    return itemData(i).toInt();
}

} // namespace srcbook
