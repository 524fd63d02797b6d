/*
 * Makes a combo box editable without adding typed text to its list, and draws the list rows
 * through a delegate that asks the owning box how each row should look.
 */
#include "LComboBoxEdit.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class TComboBoxEditDelegate : public QStyledItemDelegate
{
public:
    explicit TComboBoxEditDelegate(TComboBoxEdit* owner) : QStyledItemDelegate(owner), FOwner(owner) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (FOwner->OnDrawItem) {
            // Saving the painter keeps the pen, font or clipping set by the hook from leaking into
            // the next row.
            painter->save();
            FOwner->OnDrawItem(*painter, option, index.row(), text);
            painter->restore();
            return;
        }
        QStyleOptionViewItem o = option;
        // With a bound of 3, rows 0 to 2 are bold.
        o.font.setBold(index.row() < FOwner->BoldBound());
        QStyledItemDelegate::paint(painter, o, index);
    }

private:
    TComboBoxEdit* FOwner;
};

} // namespace

TComboBoxEdit::TComboBoxEdit(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setItemDelegate(new TComboBoxEditDelegate(this));
}
