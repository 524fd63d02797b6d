/*
 * Keeps the window's placement in a file and puts the session's guard before Reset and closing. A
 * question does not block: the Warning window is opened and the handler returns, and an accepted
 * answer arrives later by signal. For closing, that answer calls close() again, so closeEvent runs
 * a second time with the question already settled.
 */
#include "GeneratorMainForm.h"

#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QDialog>
#include <QTimer>

TGeneratorMainForm::TGeneratorMainForm(TGeneratorSession& session, QString placementFile, QWidget* parent)
    : QMainWindow(parent), FFrameSession(session), FPlacementFile(std::move(placementFile)),
      FKeeper([this] { WritePlacementFile(FPlacementFile, WWindowPlacement(*this)); })
{
}

void TGeneratorMainForm::RestorePlacement()
{
    WWindowPlacement placement;
    if (ReadPlacementFile(FPlacementFile, placement))
        placement.ApplyTo(*this);
}

void TGeneratorMainForm::ClickReset()
{
    switch (FFrameSession.QueryReset()) {
    case TGuard::Proceed:
        Reset();
        break;
    case TGuard::Ask:
        OpenWarning(false);
        break;
    case TGuard::Refuse:
        break;
    }
}

void TGeneratorMainForm::OpenWarning(bool closing)
{
    QDialog* warning = NewWarning();
    connect(warning, &QDialog::accepted, this, [this, closing] {
        if (closing)
            CloseAccepted();
        else
            Reset();
    });
    warning->open();
}

void TGeneratorMainForm::CloseAccepted()
{
    // Set before close(), which runs closeEvent at once and reads the flag there.
    FCloseAccepted = true;
    close();
}

void TGeneratorMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window can be shown many times; the keeper and the first activation belong to the first
    // show only.
    if (FActivated)
        return;
    FActivated = true;
    if (!FPlacementFile.isEmpty())
        FKeeper.WatchWindow(this);
    // The zero timer lets the show finish and the event loop run before the keyed start is
    // handled.
    QTimer::singleShot(0, this, [this] { FirstActivation(); });
}

void TGeneratorMainForm::closeEvent(QCloseEvent* event)
{
    // A close the Warning window accepted goes on without asking again while no work runs.
    const TGuard guard = FCloseAccepted && !FFrameSession.Busy() ? TGuard::Proceed : FFrameSession.QueryClose();
    if (guard == TGuard::Refuse) {
        event->ignore();
        return;
    }
    if (guard == TGuard::Ask) {
        event->ignore();
        OpenWarning(true);
        return;
    }
    CloseSession();
    WritePlacementFile(FPlacementFile, WWindowPlacement(*this));
    event->accept();
    emit Closed();
}
