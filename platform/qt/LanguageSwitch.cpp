#include "LanguageSwitch.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {

// Qt's Russian texts: loaded once per application and owned by it (a later application in the same
// process, as in tests, loads its own), installed at most once. Holds an empty translator when the
// translation file is not installed.
class TQtRussianTexts final : public QTranslator
{
public:
    static TQtRussianTexts* Of(QCoreApplication* application)
    {
        static QPointer<TQtRussianTexts> texts;
        if (!texts) {
            texts = new TQtRussianTexts(application);
            if (!texts->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
                qInfo("Qt's Russian translation (qtbase_ru.qm) is not installed: Qt's own texts stay English");
        }
        return texts;
    }

    bool Show(bool russian)
    {
        if (russian == FInstalled)
            return true;
        if (russian && isEmpty())
            return false;
        // Either way Qt tells every widget, and the shown ones retranslate their standard texts.
        FInstalled = russian ? QCoreApplication::installTranslator(this) : !QCoreApplication::removeTranslator(this);
        return russian == FInstalled;
    }

private:
    using QTranslator::QTranslator;
    bool FInstalled = false;
};

} // namespace

TLanguageSwitch::TLanguageSwitch(TFormLanguage language, QObject* parent) : QObject(parent), FLanguage(language)
{
    ShowQtTextsIn(language);
}

void TLanguageSwitch::SetLanguage(TFormLanguage language)
{
    // Also when the language stays: an object made before the application (a program's static
    // one) had no translator to install yet.
    ShowQtTextsIn(language);
    if (language == FLanguage)
        return;
    FLanguage = language;
    emit Changed();
}

bool TLanguageSwitch::ShowQtTextsIn(TFormLanguage language)
{
    const bool russian = language == TFormLanguage::Russian;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return !russian;
    return TQtRussianTexts::Of(application)->Show(russian);
}

QString TLanguageSwitch::Name(TFormLanguage language)
{
    return language == TFormLanguage::Russian ? QStringLiteral("Russian") : QStringLiteral("English");
}

std::optional<TFormLanguage> TLanguageSwitch::FromName(const QString& name)
{
    const QString word = name.trimmed();
    if (word.compare(QLatin1String("English"), Qt::CaseInsensitive) == 0)
        return TFormLanguage::English;
    if (word.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0)
        return TFormLanguage::Russian;
    return std::nullopt;
}
