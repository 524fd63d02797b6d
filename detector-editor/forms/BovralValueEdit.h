#pragma once
// One value of the editor: a text edit with its up-down buttons. The form commits the typed text
// when the edit is left or Enter is pressed, steps on the arrows and the buttons, and puts the stored
// value back on Esc. A refused value is not kept: the form puts the stored value back and says why.
// A shortcut (Ctrl+S) or a click on a control that takes no focus (a tool button) acts while the
// edit keeps the focus: the typed text is committed before either acts, so that it sees the value.

#include <QLineEdit>
#include <QWidget>

class QToolButton;

namespace bovral {

class TValueEdit final : public QLineEdit
{
    Q_OBJECT
public:
    explicit TValueEdit(const QString& name, QWidget* parent = nullptr);

signals:
    void CommitRequested();    // left or Enter
    void StepRequested(int direction);
    void RestoreRequested();   // Esc

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A turn of the wheel over the edit steps its value, as the arrow keys do.
    void wheelEvent(QWheelEvent* event) override;
};

// The two small buttons beside an edit.
class TUpDown final : public QWidget
{
    Q_OBJECT
public:
    explicit TUpDown(const QString& name, QWidget* parent = nullptr);

signals:
    void StepRequested(int direction);

private:
    QToolButton* FUp;
    QToolButton* FDown;
};

} // namespace bovral
