#pragma once
// An editable combo box whose list items the owner may draw while its text stays editable: the
// properties dialog lists the values of the sections in bold above the others. Without a draw
// handler the items below BoldBound are drawn bold, the others regular.

#include <QComboBox>
#include <QStyleOptionViewItem>

#include <functional>

class TComboBoxEdit : public QComboBox
{
    Q_OBJECT
public:
    explicit TComboBoxEdit(QWidget* parent = nullptr);

    int BoldBound() const { return FBoldBound; }
    void SetBoldBound(int bound) { FBoldBound = bound; }

    // Draws one list item (painter, its rectangle and state, index, text); called for every item
    // the list paints.
    std::function<void(QPainter&, const QStyleOptionViewItem&, int, const QString&)> OnDrawItem;

private:
    int FBoldBound = 0;
};
