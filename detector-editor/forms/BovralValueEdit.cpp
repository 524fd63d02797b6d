/*
 * Turns keys, wheel turns and button clicks into commit, step and restore requests, leaving the
 * value itself to whoever receives the signals. The edit's modified flag marks typed text that is
 * still pending; setText clears it, so text filled in by code causes no commit on leaving.
 */
#include "BovralValueEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace bovral {

TValueEdit::TValueEdit(const QString& name, QWidget* parent) : QLineEdit(parent)
{
    setObjectName(name);
    setMaximumWidth(90);
    setMinimumWidth(70);
}

void TValueEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        emit StepRequested(+1);
        return;
    case Qt::Key_Down:
        emit StepRequested(-1);
        return;
    // Not passed to QLineEdit, so returnPressed and editingFinished aren't emitted for Enter.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit CommitRequested();
        return;
    case Qt::Key_Escape:
        emit RestoreRequested();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void TValueEdit::focusInEvent(QFocusEvent* event)
{
    // The filter sits on the application only while this edit has focus, to see events bound for
    // other widgets before they arrive.
    qApp->installEventFilter(this);
    QLineEdit::focusInEvent(event);
}

void TValueEdit::focusOutEvent(QFocusEvent* event)
{
    qApp->removeEventFilter(this);
    QLineEdit::focusOutEvent(event);
    if (isModified())
        emit CommitRequested();
}

bool TValueEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (!isModified() || !hasFocus())
        return false;
    bool acts = event->type() == QEvent::Shortcut;
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Clicks in the edit itself only move its cursor, and clicks in other windows are left
        // alone.
        acts = widget != this && widget->window() == window();
    }
    if (acts)
        emit CommitRequested();
    // The event always travels on, so the shortcut or click still acts after the commit.
    return false;
}

void TValueEdit::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0 || !isEnabled()) {
        QLineEdit::wheelEvent(event);
        return;
    }
    // One step per event whatever its size: 120 gives +1 and -240 gives -1.
    emit StepRequested(delta > 0 ? +1 : -1);
    event->accept();
}

TUpDown::TUpDown(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FUp = new QToolButton(this);
    FDown = new QToolButton(this);
    FUp->setArrowType(Qt::UpArrow);
    FDown->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {FUp, FDown}) {
        b->setFixedSize(18, 11);
        b->setAutoRepeat(true);
        // Clicking a button leaves the focus in the edit.
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
    }
    connect(FUp, &QToolButton::clicked, this, [this] { emit StepRequested(+1); });
    connect(FDown, &QToolButton::clicked, this, [this] { emit StepRequested(-1); });
}

} // namespace bovral
