/*
 * Builds a fixed-size dialog once in its constructor and afterwards changes only whether the
 * history is visible and how tall the window is. The history is read at construction, so the
 * button click needs no file access. The button's flat look doubles as the state: flat means the
 * history is hidden, raised means it is shown. The button and the text box exist together or not
 * at all, so a test of the button covers both.
 */
#include "UAboutForm.h"

#include "CommandGuard.h"
#include "DialogWindow.h"

#include "AboutInfo.h"

#include "ObjectName.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Window heights in pixels with the history hidden and shown; the width stays 420 in both states.
constexpr int kShortHeight = 160;
constexpr int kTallHeight = 444;

} // namespace

TFrmAbout::TFrmAbout(const TGeodraftPaths& paths, bool russian, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmAbout"));
    KeepDialogButtons(*this);
    setWindowTitle(russian ? QStringLiteral("О программе") : QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = Named(new QLabel, "imgIcon");
    // Without an application icon the style's computer icon fills the place, so the label is not
    // left blank.
    icon->setPixmap(QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32)
                                                        : QApplication::windowIcon().pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* name = Named(new QLabel(QStringLiteral("Geodraft")), "lblProgram");
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    name->setFont(bold);
    texts->addWidget(name);
    // The version set on the application wins; the built-in constant serves only when that is
    // empty.
    const QString version = QCoreApplication::applicationVersion().isEmpty() ? QString::fromLatin1(kGeodraftVersion)
                                                                             : QCoreApplication::applicationVersion();
    lblVersion = Named(new QLabel(VersionText(version, russian)), "lblVersion");
    texts->addWidget(lblVersion);
    const QString address = WebAddress(paths.GeodraftIni);
    rxlblURL = Named(new QLabel, "rxlblURL");
    // Escaping keeps a quote or ampersand in the configured address from breaking the markup: &
    // becomes &amp;amp; in both the href and the visible text.
    rxlblURL->setText(QStringLiteral("<a href=\"%1\" style=\"color:blue\">%1</a>").arg(address.toHtmlEscaped()));
    rxlblURL->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // QLabel emits linkActivated only while it does not open links itself, so turning this on
    // would bypass the handler below.
    rxlblURL->setOpenExternalLinks(false);
    CommandGuard::Connect(rxlblURL, &QLabel::linkActivated, this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    rxlblURL->setVisible(!address.isEmpty());
    texts->addWidget(rxlblURL);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout;
    btnVersionsHistory = Named(new QPushButton(russian ? QStringLiteral("История версий") : QStringLiteral("History of versions")),
                               "btnVersionsHistory");
    btnVersionsHistory->setFlat(true);
    CommandGuard::Connect(btnVersionsHistory, &QPushButton::clicked, this, &TFrmAbout::btnVersionsHistoryClick);
    buttons->addWidget(btnVersionsHistory);
    buttons->addStretch();
    auto* close = Named(new QPushButton(QStringLiteral("Ok")), "btnClose");
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    mmoVersionsHistory = Named(new QPlainTextEdit, "mmoVersionsHistory");
    mmoVersionsHistory->setReadOnly(true);
    mmoVersionsHistory->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Hidden explicitly, so showing the dialog does not show it too; this matches the flat button.
    mmoVersionsHistory->hide();
    layout->addWidget(mmoVersionsHistory, 1);

    if (const std::optional<QString> history = ReadVersionsHistory(paths.ProgramFolder, russian)) {
        mmoVersionsHistory->setPlainText(*history);
    } else {
        // Without a history there is nothing to show behind the button.
        delete btnVersionsHistory;
        // The null pointer is what btnVersionsHistoryClick tests, as it is public and can be
        // called without the button.
        btnVersionsHistory = nullptr;
        delete mmoVersionsHistory;
        mmoVersionsHistory = nullptr;
    }
    setFixedSize(420, kShortHeight);
}

void TFrmAbout::btnVersionsHistoryClick()
{
    if (!btnVersionsHistory)
        return;
    // Read before setFlat changes it: a flat button gives show = true, so it is raised and the
    // height goes from 160 to 444; the next click reverses both.
    const bool show = btnVersionsHistory->isFlat();
    btnVersionsHistory->setFlat(!show);
    mmoVersionsHistory->setVisible(show);
    setFixedSize(420, show ? kTallHeight : kShortHeight);
}
