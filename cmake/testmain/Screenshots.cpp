#include "Screenshots.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextStream>
#include <QWidget>

#include <functional>

namespace suite::test {

namespace {

// The screen the programs are made for: a window that does not fit it cannot be used whole.
constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;

// A text that reads English: a Latin word of three letters or more and no Cyrillic letter. Units,
// file types and names that stay Latin in Russian (the programs' own, a language's own "English")
// pass, as do file paths and colour codes, which are data.
bool ReadsEnglish(const QString& text)
{
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    static const QRegularExpression data(QStringLiteral("[/\\\\]|^#[0-9A-Fa-f]{6}$|^[\\w.-]+\\.[A-Za-z]{2,4}$"));
    static const QRegularExpression word(QStringLiteral("(?<![A-Za-z])[A-Za-z]{3,}(?![A-Za-z])"));
    static const QRegularExpression allowed(
        QStringLiteral("^(keV|MeV|eV|OK|XML|JSON|TXT|CSV|ASCII|USB|NIVO|English|Dovazovizi|Srcbook|Tessarin|Bovral|"
                       "Geodraft|Peakview|Quillet|Lumenar|Wendal|Kernmat|Lumivane|Orvella|Isotrove|Kubrand)$"));
    if (text.contains(cyrillic) || text.contains(data))
        return false;
    for (auto it = word.globalMatch(text); it.hasNext();)
        if (!allowed.match(it.next().captured()).hasMatch())
            return true;
    return false;
}

QString Plain(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)"))).simplified();
}

QString Where(const QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className()) +
           (w->objectName().isEmpty() ? QString() : QLatin1Char(' ') + w->objectName());
}

// Calls take(text, where) for every text a reader sees on the window's controls (menus included).
template <typename TTake> void ControlTexts(QWidget& window, TTake take)
{
    take(window.windowTitle(), QStringLiteral("window title"));
    std::function<void(const QMenu*)> menu = [&](const QMenu* m) {
        take(m->title(), QStringLiteral("menu"));
        for (const QAction* a : m->actions()) {
            if (a->menu())
                menu(a->menu());
            else if (!a->isSeparator() && a->isVisible())
                take(a->text(), QStringLiteral("menu item"));
        }
    };
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>())
        for (const QAction* a : bar->actions())
            if (a->menu() && a->isVisible())
                menu(a->menu());
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->textFormat() != Qt::RichText && !Qt::mightBeRichText(label->text()))
                take(label->text(), Where(w)); // links and formatted notes are read in the picture
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            take(button->text(), Where(w));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            take(group->title(), Where(w));
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                take(tabs->tabText(i), Where(w));
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            if (header->model())
                for (int i = 0; i < header->count(); ++i)
                    if (!header->isSectionHidden(i))
                        take(header->model()->headerData(i, header->orientation()).toString(), Where(w));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            take(edit->placeholderText(), Where(w) + QStringLiteral(" placeholder"));
        }
        if (!qobject_cast<QAbstractItemView*>(w)) // a list's tip tells its data
            take(w->toolTip(), Where(w) + QStringLiteral(" tooltip"));
    }
}

// Texts their controls cut (one-line labels, buttons and group titles wider than the control).
QStringList CutTexts(QWidget& window)
{
    QStringList found;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QString text;
        int need = 0;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()) ||
                label->text().contains(QLatin1Char('\n')))
                continue;
            text = Plain(label->text());
            need = label->fontMetrics().horizontalAdvance(text) + (label->width() - label->contentsRect().width());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // The text with the least frame (buttons) or the indicator (check and radio boxes) beside it,
            // not the style's least button width.
            text = Plain(button->text());
            const int frame = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ? 20 : 4;
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width();
            need = text.isEmpty() ? 0 : button->fontMetrics().horizontalAdvance(text) + frame + icon;
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            text = Plain(group->title());
            need = text.isEmpty() ? 0 : group->fontMetrics().horizontalAdvance(text) + 16;
        } else if (auto* header = qobject_cast<QHeaderView*>(w);
                   header && header->orientation() == Qt::Horizontal && header->model()) {
            for (int i = 0; i < header->count(); ++i) {
                const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
                const int width = header->fontMetrics().horizontalAdvance(title) + 8;
                if (!header->isSectionHidden(i) && header->sectionSize(i) > 0 && width > header->sectionSize(i))
                    found << QStringLiteral("cut column title: \"%1\" (%2, %3 of %4 px)")
                                 .arg(title, Where(header->parentWidget() ? header->parentWidget() : w))
                                 .arg(header->sectionSize(i))
                                 .arg(width);
            }
            continue;
        }
        if (need > w->width() + 1)
            found << QStringLiteral("cut: \"%1\" (%2, %3 of %4 px)").arg(text, Where(w)).arg(w->width()).arg(need);
    }
    return found;
}

// The findings of one window: control texts that read English in a Russian picture, texts their
// control cuts, and a window larger than the screen or unable to shrink to it.
QStringList Findings(QWidget& window, bool russian)
{
    QStringList found;
    const QSize size = window.frameGeometry().size();
    if (size.width() > kScreenWidth || size.height() > kScreenHeight)
        found << QStringLiteral("too large: %1x%2").arg(size.width()).arg(size.height());
    // The least size its layout allows, frame not counted.
    const QSize least = window.minimumSize().expandedTo(window.minimumSizeHint());
    if (least.width() > kScreenWidth || least.height() > kScreenHeight)
        found << QStringLiteral("cannot shrink to the screen: at least %1x%2").arg(least.width()).arg(least.height());
    if (russian)
        for (const QString& t : EnglishTexts(window))
            found << QStringLiteral("english: ") + t;
    found << CutTexts(window);
    found.removeDuplicates();
    return found;
}

// Appends the findings of a picture to <dir>/findings.txt, which scripts/screenshots prints.
void Report(const QString& dir, const QString& file, const QStringList& findings)
{
    if (findings.isEmpty())
        return;
    QFile report(QDir(dir).filePath(QStringLiteral("findings.txt")));
    if (!report.open(QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&report);
    for (const QString& f : findings)
        out << QFileInfo(file).fileName() << ": " << f << '\n';
}

} // namespace

QStringList EnglishTexts(QWidget& window)
{
    QStringList found;
    ControlTexts(window, [&found](const QString& text, const QString& where) {
        const QString t = Plain(text);
        if (!t.isEmpty() && ReadsEnglish(t))
            found << QStringLiteral("\"%1\" (%2)").arg(t, where);
    });
    found.removeDuplicates();
    return found;
}

QString ScreenshotsDir()
{
    return qEnvironmentVariable("SUITE_SCREENSHOTS_DIR");
}

QString SaveScreenshot(QWidget& window, const QString& program, const QString& name,
                       const QString& language)
{
    const QString dir = ScreenshotsDir();
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return {};
    if (!window.isVisible())
        window.show();
    window.raise();
    // A few passes of the event loop: layouts settle, charts and views paint.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QString file = QDir(dir).filePath(program + '-' + name + '-' + language + ".png");
    Report(dir, file, Findings(window, language == QLatin1String("ru")));
    return window.grab().save(file) ? file : QString();
}

}  // namespace suite::test
