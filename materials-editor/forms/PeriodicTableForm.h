#pragma once
// The periodic table of the elements, one picture per language (drawn from the database's element
// symbols and names), fitted to the window or, after a click, at full size around the clicked point.

#include <QDialog>

class QLabel;
class QScrollArea;
class TIniFile;
class TTessarinSession;

class TfrmMendeleev : public QDialog {
    Q_OBJECT
public:
    TfrmMendeleev(TTessarinSession& session, TIniFile& ini, QWidget* parent = nullptr);
    bool Fitted() const { return FFitted; }
    // A click at a point of the shown picture (in its own coordinates) toggles the fit.
    void ClickAt(const QPoint& point);

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap Draw(bool russian, TTessarinSession& session) const;
    void ShowPicture();

    TIniFile& FIni;
    QScrollArea* FScroll;
    QLabel *FImgRu, *FImgEn;
    QPixmap FPictureRu, FPictureEn;
    bool FFitted = true;
    double FRelX = 0, FRelY = 0;
};
