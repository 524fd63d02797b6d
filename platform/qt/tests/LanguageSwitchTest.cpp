#include "LanguageSwitch.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The two programs that keep their pairs in opposite orders both read through the switch.
struct TEnFirst
{
    const char* En;
    const char* Ru;
};
struct TRuFirst
{
    const char* Ru;
    const char* En;
};

TEST(LanguageSwitch, PicksTheCurrentSideOfEitherPairOrder)
{
    TLanguageSwitch language(TFormLanguage::English);
    const TEnFirst density{"Density", "Плотность"};
    const TRuFirst exit{"Выход", "Exit"};
    EXPECT_EQ(language(density), QStringLiteral("Density"));
    EXPECT_EQ(language(exit), QStringLiteral("Exit"));
    language.SetLanguage(TFormLanguage::Russian);
    EXPECT_TRUE(language.Russian());
    EXPECT_EQ(language(density), QStringLiteral("Плотность"));
    EXPECT_EQ(language(exit), QStringLiteral("Выход"));
}

TEST(LanguageSwitch, TellsTheWindowsOnlyWhenTheLanguageChanges)
{
    TLanguageSwitch language(TFormLanguage::Russian);
    int told = 0;
    QObject::connect(&language, &TLanguageSwitch::Changed, [&] { ++told; });
    language.SetLanguage(TFormLanguage::Russian);
    EXPECT_EQ(told, 0);
    language.SetLanguage(TFormLanguage::English);
    language.SetLanguage(TFormLanguage::English);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(language.Language(), TFormLanguage::English);
}

// Qt's own texts follow the switch: a button box already on the screen reads Russian after a switch
// to Russian and English again after the switch back, also when two language objects live at once.
TEST(LanguageSwitch, QtsOwnTextsFollowTheLanguage)
{
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
    if (!QFileInfo::exists(file))
        GTEST_SKIP() << "Qt's Russian translation is not installed (" << file.toStdString()
                     << "; Debian package qt6-translations-l10n)";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box.show();
    const auto texts = [&box] {
        QCoreApplication::sendPostedEvents(); // Qt posts the change of language to the windows
        return std::pair{box.button(QDialogButtonBox::Ok)->text().remove(u'&'),
                         box.button(QDialogButtonBox::Cancel)->text().remove(u'&')};
    };
    const std::pair english{QStringLiteral("OK"), QStringLiteral("Cancel")};
    const std::pair russian{QStringLiteral("OK"), QStringLiteral("Отмена")}; // Qt's Russian keeps "OK"
    ASSERT_EQ(texts(), english);

    TLanguageSwitch language(TFormLanguage::English);
    language.SetLanguage(TFormLanguage::Russian);
    EXPECT_EQ(texts(), russian);
    // A second object (a window's) showing Russian too, and the same choice again, change nothing.
    auto other = std::make_unique<TLanguageSwitch>(TFormLanguage::Russian);
    language.SetLanguage(TFormLanguage::Russian);
    EXPECT_EQ(texts(), russian);
    // Built while Russian is shown, a line edit's context menu is Russian too.
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_FALSE(menu->actions().front()->text().contains(QStringLiteral("Undo"))) << menu->actions().front()->text().toStdString();

    language.SetLanguage(TFormLanguage::English);
    EXPECT_EQ(texts(), english);
    other.reset();
    EXPECT_EQ(texts(), english);
    // A program whose language is fixed at start takes the same translation.
    EXPECT_TRUE(TLanguageSwitch::ShowQtTextsIn(TFormLanguage::Russian));
    EXPECT_EQ(texts(), russian);
    EXPECT_TRUE(TLanguageSwitch::ShowQtTextsIn(TFormLanguage::English));
    EXPECT_EQ(texts(), english);
}

TEST(LanguageSwitch, ReadsAndWritesTheSettingsWord)
{
    const struct
    {
        const char* word;
        std::optional<TFormLanguage> language;
    } cases[] = {
        {"English", TFormLanguage::English}, {"russian", TFormLanguage::Russian},
        {"  RUSSIAN ", TFormLanguage::Russian}, {"", std::nullopt},
        {"Deutsch", std::nullopt}, {"Sb_Russian", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLanguageSwitch::FromName(QString::fromUtf8(c.word)), c.language) << c.word;
    for (TFormLanguage language : {TFormLanguage::English, TFormLanguage::Russian})
        EXPECT_EQ(TLanguageSwitch::FromName(TLanguageSwitch::Name(language)), language);
    EXPECT_EQ(TLanguageSwitch::Name(TFormLanguage::Russian), QStringLiteral("Russian"));
}

} // namespace
