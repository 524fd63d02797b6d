#include "LanguageSwitch.h"

#include <gtest/gtest.h>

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
