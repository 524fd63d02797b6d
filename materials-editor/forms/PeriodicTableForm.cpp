/*
 * Draws the periodic table twice when the dialog is made, once with Russian and once with English
 * element names, and shows the picture of the language in force. Place turns an atomic number into
 * a grid cell, BlockColor turns it into a colour, and Draw paints the cells into a pixmap kept for
 * the dialog's life. After that ShowPicture just scales or scrolls the kept pixmap. A mouse
 * release passes through eventFilter, ClickAt and ShowPicture and flips FFitted; a resize calls
 * ShowPicture again while the picture is fitted.
 */
#include "PeriodicTableForm.h"

#include "IniFile.h"
#include "TessarinSession.h"
#include "TessarinSettings.h"
#include "TessarinTexts.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Row and column (from 1) of an element in the 18-column table; the lanthanides and actinides go
// to rows 9 and 10.
std::pair<int, int> Place(int z)
{
    if (z == 1)
        return {1, 1};
    if (z == 2)
        return {1, 18};
    // First atomic numbers of the periods from 2 on. The loop raises period while z has reached
    // the next start, and offset then counts from 0 within the period. Iron, z = 26, passes 11 and
    // 19 but not 37: period 4, offset 26 - 19 = 7, so row 4, column 8.
    const int starts[] = {3, 11, 19, 37, 55, 87, 119};
    int period = 2;
    while (period < 7 && z >= starts[period - 1])
        ++period;
    // In periods 2 and 3 the third element jumps over columns 3 to 12: carbon, z = 6, has offset 3
    // and goes to column 14.
    const int offset = z - starts[period - 2];
    if (period <= 3)
        return {period, offset < 2 ? offset + 1 : offset + 11};
    if (period <= 5)
        return {period, offset + 1};
    // Periods 6 and 7: two s-block elements, then 14 f-block elements below, then the rest.
    if (offset < 2)
        return {period, offset + 1};
    // z = 57 has offset 2 and goes to row 9, column 3; z = 71 has offset 16 and goes to row 9,
    // column 17.
    if (offset < 17)
        return {period + 3, offset + 1};
    return {period, offset - 14};
}

QColor BlockColor(int z)
{
    // Tested before the column, because these elements lie in columns 3 to 17 of the lower rows
    // and the column tests would split them between two colours: z = 67 sits in column 13.
    if ((z >= 57 && z <= 71) || (z >= 89 && z <= 103))
        return QColor(0xf3, 0xd9, 0xe6);
    const auto [row, column] = Place(z);
    if (column <= 2)
        return QColor(0xf8, 0xd8, 0xb0);
    if (column >= 13)
        return QColor(0xd6, 0xe8, 0xc8);
    return QColor(0xc8, 0xdc, 0xf0);
}

} // namespace

TfrmMendeleev::TfrmMendeleev(TTessarinSession& session, TIniFile& ini, QWidget* parent) : QDialog(parent), FIni(ini)
{
    setObjectName(QStringLiteral("frmMendeleev"));
    setWindowTitle(Tx(103));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("ScrollBox"));
    FScroll->setAlignment(Qt::AlignCenter);
    auto* holder = new QWidget;
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    FImgRu = new QLabel(holder);
    FImgRu->setObjectName(QStringLiteral("imgRu"));
    FImgEn = new QLabel(holder);
    FImgEn->setObjectName(QStringLiteral("imgEn"));
    for (QLabel* l : {FImgRu, FImgEn}) {
        l->installEventFilter(this);
        l->setCursor(Qt::PointingHandCursor);
        hl->addWidget(l);
    }
    // The scroll area takes ownership of holder, which was made without a parent; the holder's
    // layout must be set by then.
    FScroll->setWidget(holder);
    FScroll->setWidgetResizable(true);
    layout->addWidget(FScroll);
    FPictureRu = Draw(true, session);
    FPictureEn = Draw(false, session);
    const bool russian = TTessarinTexts::Instance().Language() == TTessarinLanguage::Russian;
    (russian ? FImgEn : FImgRu)->hide();
    resize(ReadDialogSize(ini, QStringLiteral("Mendelev"), QSize(1000, 600)));
    ShowPicture();
}

QPixmap TfrmMendeleev::Draw(bool russian, TTessarinSession& session) const
{
    // The picture is 18 * 96 + 32 = 1760 pixels wide and 10 * 96 + 32 + 32 = 1024 high; the last
    // 32 is the gap that sets rows 8 and below apart.
    constexpr int cell = 96, margin = 16;
    QPixmap picture(18 * cell + 2 * margin, 10 * cell + 2 * margin + cell / 3);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QFont symbolFont = p.font();
    symbolFont.setPixelSize(30);
    symbolFont.setBold(true);
    QFont small = p.font();
    small.setPixelSize(12);
    QSqlQuery q = session.Materials().Query(QStringLiteral("SELECT Number, SymbolicName, NameRu, NameEn, AtomicMass FROM Elements ORDER BY Number"));
    while (q.next()) {
        const int z = q.value(0).toInt();
        if (z < 1 || z > 118)
            continue;
        const auto [row, column] = Place(z);
        const QRect r(margin + (column - 1) * cell, margin + (row - 1) * cell + (row >= 8 ? cell / 3 : 0), cell - 4, cell - 4);
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        p.setBrush(BlockColor(z));
        p.drawRoundedRect(r, 4, 4);
        p.setPen(Qt::black);
        p.setFont(small);
        p.drawText(r.adjusted(5, 3, -5, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(z));
        p.drawText(r.adjusted(5, 3, -5, 0), Qt::AlignRight | Qt::AlignTop, QString::number(q.value(4).toDouble(), 'g', 5));
        p.setFont(symbolFont);
        p.drawText(r.adjusted(0, 16, 0, -24), Qt::AlignCenter, q.value(1).toString());
        p.setFont(small);
        const QString name = q.value(russian ? 2 : 3).toString();
        p.drawText(r.adjusted(2, 0, -2, -6), Qt::AlignHCenter | Qt::AlignBottom,
                   p.fontMetrics().elidedText(name, Qt::ElideRight, r.width() - 4));
    }
    return picture;
}

void TfrmMendeleev::ShowPicture()
{
    const bool russian = !FImgRu->isHidden();
    QLabel* shown = russian ? FImgRu : FImgEn;
    const QPixmap& picture = russian ? FPictureRu : FPictureEn;
    // Scaling starts from the full-size pixmap, not from the one on the label, so repeated
    // resizing adds no blur.
    if (FFitted) {
        const QSize area = FScroll->viewport()->size();
        shown->setPixmap(picture.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        FScroll->setWidgetResizable(true);
    } else {
        shown->setPixmap(picture);
        // The order matters: with resizing off, adjustSize lets the holder grow to the picture,
        // which gives the scroll bars their range. FRelX and FRelY are shares of that range: 0.4
        // of a maximum of 800 scrolls to 320.
        FScroll->setWidgetResizable(false);
        FScroll->widget()->adjustSize();
        FScroll->horizontalScrollBar()->setValue(qRound(FScroll->horizontalScrollBar()->maximum() * FRelX));
        FScroll->verticalScrollBar()->setValue(qRound(FScroll->verticalScrollBar()->maximum() * FRelY));
    }
}

void TfrmMendeleev::ClickAt(const QPoint& point)
{
    QLabel* shown = FImgRu->isHidden() ? FImgEn : FImgRu;
    const QSize size = shown->pixmap().size();
    // An empty pixmap would mean a division by zero, so the shares then stay as they were. The
    // size is read before the toggle because point belongs to the picture now shown: x = 500 of
    // 1000 gives 0.4, while x = 50 gives -0.05 and is held at 0.
    if (size.width() > 0 && size.height() > 0) {
        // The area just above and left of the clicked point comes into view.
        FRelY = std::clamp(point.y() / double(size.height()) - 0.1, 0.0, 1.0);
        FRelX = std::clamp(point.x() / double(size.width()) - 0.1, 0.0, 1.0);
    }
    FFitted = !FFitted;
    ShowPicture();
}

bool TfrmMendeleev::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == FImgRu || watched == FImgEn) && event->type() == QEvent::MouseButtonRelease) {
        auto* label = static_cast<QLabel*>(watched);
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        // The pixmap is centred in the label.
        const QSize size = label->pixmap().size();
        ClickAt(pos - QPoint((label->width() - size.width()) / 2, (label->height() - size.height()) / 2));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmMendeleev::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The viewport takes its size once the layout has run.
    if (FFitted)
        QTimer::singleShot(0, this, [this] {
            // A click may have switched to full size before this queued call runs.
            if (FFitted)
                ShowPicture();
        });
}

void TfrmMendeleev::done(int result)
{
    // Accepting, rejecting and closing the dialog all end in done, so the size is stored whichever
    // way it closes, under the key the constructor reads.
    WriteDialogSize(FIni, QStringLiteral("Mendelev"), size());
    QDialog::done(result);
}
