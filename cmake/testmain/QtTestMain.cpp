// GoogleTest main for tests that need a QApplication: offscreen platform, C locale, the process
// sealed from the user's folders, and every dialog a test shows held to what a dialog of the suite
// is under a window manager.
#include "TestIsolation.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLocale>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A dialog (chooser, name question, message box, file dialog ...) is a dialog window with neither a
// minimise nor a maximise button, and belongs to a window of its program whenever one is shown:
// without that owner a window manager places and stacks it as a window of its own.
class TDialogWindowCheck final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog && dialog->isWindow())
                Check(*dialog);
        }
        return false;
    }

private:
    static void Check(const QDialog& dialog)
    {
        const QString name = QStringLiteral("%1 \"%2\" (%3)")
                                 .arg(QLatin1String(dialog.metaObject()->className()), dialog.objectName(),
                                      dialog.windowTitle());
        const Qt::WindowFlags flags = dialog.windowFlags();
        EXPECT_TRUE(dialog.windowType() == Qt::Dialog || dialog.windowType() == Qt::Tool)
            << name.toStdString() << " is no dialog window";
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint) << name.toStdString() << " can be minimised";
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint) << name.toStdString() << " can be maximised";
        if (dialog.parentWidget())
            return;
        for (const QWidget* other : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = other->windowType();
            const bool window = type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
            if (other != &dialog && window && other->isVisible()) {
                ADD_FAILURE() << name.toStdString() << " has no owner while \"" << other->windowTitle().toStdString()
                              << "\" (" << other->metaObject()->className() << ") is shown";
                return;
            }
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    suite::test::SealTestProcess();
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    TDialogWindowCheck dialogs;
    app.installEventFilter(&dialogs);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
