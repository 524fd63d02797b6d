/*
 * Builds the about box in code: the logo is painted at run time, so no picture file is needed, and
 * the version string passed in is reduced to four numbers once, before the widgets are made. The
 * label and VersionText() then use that one stored string. The suite's version reaches the box
 * through PeakviewFileVersion(), which the caller passes to the constructor.
 */
#include "AboutDialog.h"

#include "ObjectName.h"
#include "SuiteVersion.h"
#include "VersionText.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>


namespace {

const QString kAddress = QStringLiteral("https://gammasuite.example.org/peakview");

// The logo: a spectrum with two peaks over an axis.
QPixmap Logo()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 0, 96));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(0, 0, 64, 64, 8, 8);
    QPainterPath path;
    path.moveTo(6, 54);
    // y grows downwards in a pixmap, so heights are subtracted from the base line at 54. At x = 24
    // the background gives about 4 and the first peak 30, so the curve reaches y = 20; at x = 42
    // they are about 1.7 and 18, giving y = 34.
    for (int x = 6; x <= 58; ++x) {
        const double peak1 = 30 * std::exp(-0.5 * std::pow((x - 24) / 2.5, 2));
        const double peak2 = 18 * std::exp(-0.5 * std::pow((x - 42) / 2.5, 2));
        path.lineTo(x, 54 - 10 * std::exp(-(x - 6) / 20.0) - peak1 - peak2);
    }
    p.setPen(QPen(QColor(255, 255, 0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(6, 56, 58, 56);
    return pixmap;
}

} // namespace

QString PeakviewFileVersion()
{
    return QString::fromLatin1(kSuiteVersion);
}

TfrmAbout::TfrmAbout(const QString& FileVersion, QWidget* Parent)
    : QDialog(Parent), FVersion(VersionNumbers(FileVersion))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Peakview"));
    auto* logo = Named(new QLabel, "ProgramIcon");
    logo->setPixmap(Logo());
    auto* name = Named(new QLabel(QStringLiteral("Peakview")), "ProductName");
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    auto* subtitle = new QLabel(QStringLiteral("Gamma-ray spectrum viewer and acquisition"));
    auto* versionLabel = Named(new QLabel(QStringLiteral("Version:")), "VersionLabel");
    auto* version = Named(new QLabel(FVersion), "Version");
    auto* address = Named(new QLabel(QStringLiteral("<a href=\"%1\" style=\"color:blue\">%1</a>").arg(kAddress)), "WebAddress");
    address->setTextFormat(Qt::RichText);
    address->setCursor(Qt::PointingHandCursor);
    // A QLabel does not open links by itself unless told to; it reports the click, and the address
    // goes to the system's browser here.
    connect(address, &QLabel::linkActivated, this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(subtitle);
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(versionLabel);
    versionRow->addWidget(version);
    versionRow->addStretch();
    text->addLayout(versionRow);
    text->addWidget(address);
    auto* top = new QHBoxLayout;
    top->addWidget(logo, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(text);
    auto* buttons = new QDialogButtonBox;
    auto* ok = Named(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), "OKButton");
    // Ends exec() with 1, the same number as QDialog::Accepted.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // The box takes the size its contents ask for and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TfrmAbout::VersionText() const
{
    return FVersion;
}
