// Command-line keys of the generator programs, read from the words of the command line.

#include "GeneratorKeys.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Checks how the values of KEY= words are found in a command line given as one string or as a list
// of arguments. The table of TKeyCase feeds one parameterized test, which picks the integer, real
// or name reader by the kind of the case and compares the result with an optional. An empty
// optional means that the reader finds no value, which differs from a value of 0 or an empty name.
// Two further tests check the presence of a key and arguments that hold blanks and quotes.
struct TKeyCase
{
    // Used as the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* Name;
    QString CommandLine;
    // Written with its equals sign, as the readers expect it.
    QString Key;
    enum
    {
        Integer,
        Real,
        // The underscore keeps the enumerator apart from the member Name: an unscoped enum puts
        // its names into the struct itself, where the two would clash.
        Name_
    } Kind;
    // One double serves both kinds, since it holds every int exactly, 2147483647 included.
    std::optional<double> Number; // Integer and Real
    std::optional<QString> Text;  // Name_
};

class KeyCases : public ::testing::TestWithParam<TKeyCase>
{
};

TEST_P(KeyCases, ReadsTheValueOfTheFirstOccurrence)
{
    const TKeyCase& c = GetParam();
    const TCommandLineKeys keys(c.CommandLine);
    switch (c.Kind) {
    case TKeyCase::Integer: {
        const std::optional<int> v = keys.Integer(c.Key);
        // Fatal on purpose: after it, both optionals are filled or both are empty, so testing one
        // is enough before both are dereferenced.
        ASSERT_EQ(v.has_value(), c.Number.has_value());
        if (v) {
            EXPECT_EQ(*v, static_cast<int>(*c.Number));
        }
        break;
    }
    case TKeyCase::Real: {
        const std::optional<double> v = keys.Real(c.Key);
        ASSERT_EQ(v.has_value(), c.Number.has_value());
        if (v) {
            // Compares within a few units in the last place, so the result need not be bit for bit
            // the same.
            EXPECT_DOUBLE_EQ(*v, *c.Number);
        }
        break;
    }
    case TKeyCase::Name_: {
        const std::optional<QString> v = keys.QuotedName(c.Key);
        ASSERT_EQ(v.has_value(), c.Text.has_value());
        if (v) {
            EXPECT_EQ(*v, *c.Text);
        }
        break;
    }
    }
}

// The first word is the program and is not searched for keys, so every command line has to start
// with one.
const QString program = QStringLiteral("/opt/suite/bin/Lumenar");
// Longer than the 299 characters that QuotedName keeps, so the cut shows.
const QString longName(400, u'x');

// Numbers are read as far as they go: 12abc gives 12, 2,5 gives 2, abc gives 0, and an integer too
// large is held at 2147483647. A key counts only at the start of a word outside quotes, so CT="my
// CN=7 set-up" CN=2 gives 2 for CN=. A bare key takes the next word, as DE= 2.5 does, unless that
// word is itself a key: CN= VI=0 then gives 0 as a number, and CT= CN=1 gives no name.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, KeyCases,
    ::testing::Values(
        TKeyCase{"GeodraftStart", program + " CN=12 ON=3 VI=0 CALC=1", "CN=", TKeyCase::Integer, 12, {}},
        TKeyCase{"HiddenFlag", program + " CN=12 ON=3 VI=0 CALC=1", "VI=", TKeyCase::Integer, 0, {}},
        TKeyCase{"AbsentKey", program + " CN=12", "VI=", TKeyCase::Integer, std::nullopt, {}},
        TKeyCase{"TrailingLetters", program + " CN=12abc", "CN=", TKeyCase::Integer, 12, {}},
        TKeyCase{"NoDigitsIsZero", program + " CN=abc", "CN=", TKeyCase::Integer, 0, {}},
        TKeyCase{"BlanksAndSign", program + " NMIN=  -5", "NMIN=", TKeyCase::Integer, -5, {}},
        TKeyCase{"FirstOccurrenceWins", program + " CN=3 CN=4", "CN=", TKeyCase::Integer, 3, {}},
        TKeyCase{"CaseSensitive", program + " cn=3", "CN=", TKeyCase::Integer, std::nullopt, {}},
        TKeyCase{
            "HugeNumberHeld", program + " NMAX=99999999999999", "NMAX=", TKeyCase::Integer, 2147483647, {}},
        TKeyCase{
            "KeyInsideAQuotedName", program + " CT=\"my CN=7 set-up\" CN=2", "CN=", TKeyCase::Integer, 2, {}},
        TKeyCase{"NameHoldingAKey", program + " DN=1 DT=\"XCN=5\"", "CN=", TKeyCase::Integer, std::nullopt, {}},
        TKeyCase{"NameHoldingAKeyReadWhole",
                 program + " DN=1 DT=\"XCN=5\"",
                 "DT=",
                 TKeyCase::Name_,
                 {},
                 QStringLiteral("XCN=5")},
        TKeyCase{"KeyInsideAWord", program + " XCN=5 CN=6", "CN=", TKeyCase::Integer, 6, {}},
        TKeyCase{"ProgramPathHoldsAKey", "/home/DE=5/Lumenar CN=1", "DE=", TKeyCase::Real, std::nullopt, {}},
        TKeyCase{"QuotedProgramPathHoldsAKey", "\"/home/my DE=5/Lumenar\" CN=1", "DE=", TKeyCase::Real, std::nullopt, {}},
        TKeyCase{"ValueInTheNextWord", program + " DE= 2.5 CN=1", "DE=", TKeyCase::Real, 2.5, {}},
        TKeyCase{"BareKeyBeforeAKey", program + " CN= VI=0", "CN=", TKeyCase::Integer, 0, {}},
        TKeyCase{"RealWithExponent", program + " DE=2.5e1x", "DE=", TKeyCase::Real, 25, {}},
        TKeyCase{"RealWithoutLeadingDigit", program + " PPREC=.5", "PPREC=", TKeyCase::Real, 0.5, {}},
        TKeyCase{"NegativeReal", program + " CPREC=-0.25", "CPREC=", TKeyCase::Real, -0.25, {}},
        TKeyCase{"ExponentWithoutDigits", program + " DE=1e", "DE=", TKeyCase::Real, 1, {}},
        TKeyCase{"NoNumberIsZero", program + " DE=abc", "DE=", TKeyCase::Real, 0, {}},
        TKeyCase{"DecimalCommaStops", program + " DE=2,5", "DE=", TKeyCase::Real, 2, {}},
        TKeyCase{"QuotedName",
                 program + " CN=1 CT=\"Point source; 25 cm\"",
                 "CT=",
                 TKeyCase::Name_,
                 {},
                 QStringLiteral("Point source; 25 cm")},
        TKeyCase{"UnquotedNameIsItsWord",
                 program + " CT=abc DT=\"HPGe 1\"",
                 "CT=",
                 TKeyCase::Name_,
                 {},
                 QStringLiteral("abc")},
        TKeyCase{"NameAfterABareKey", program + " CT= \"Point source\"", "CT=", TKeyCase::Name_, {}, QStringLiteral("Point source")},
        TKeyCase{"MissingClosingQuote", program + " CT=\"abc", "CT=", TKeyCase::Name_, {}, std::nullopt},
        TKeyCase{"EmptyUnquotedName", program + " CT= CN=1", "CT=", TKeyCase::Name_, {}, std::nullopt},
        TKeyCase{"LongNameCut",
                 program + " CT=\"" + longName + "\"",
                 "CT=",
                 TKeyCase::Name_,
                 {},
                 QString(299, u'x')},
        TKeyCase{"EmptyName", program + " CT=\"\"", "CT=", TKeyCase::Name_, {}, QString()}),
    [](const ::testing::TestParamInfo<TKeyCase>& info) { return std::string(info.param.Name); });

// Has follows the same word rules as the readers. A tab parts words like a blank, the program's
// path is passed over, and a quote that is never closed takes in the rest of the line, so the VI=0
// behind it is not a key.
TEST(CommandLineKeys, AKeyIsPresentOnlyAtTheStartOfAWord)
{
    struct
    {
        QString CommandLine;
        QString Key;
        bool Present;
    } cases[] = {
        {"/opt/suite/bin/Kernmat DN=1 AN=1 VI=0", "VI=", true},
        {"/opt/VI=0/Kernmat DN=1", "VI=", false},
        {"Kernmat DT=\"VI=0\"", "VI=", false},
        {"Kernmat DT=\"a b VI=0\"", "VI=", false},
        {"Kernmat DT=\"unclosed VI=0", "VI=", false},
        {"Kernmat\tVI=0", "VI=", true},
        {"Kernmat CALC=1", "CALC=", true},
        {"Kernmat XCALC=1", "CALC=", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCommandLineKeys(c.CommandLine).Has(c.Key), c.Present) << c.CommandLine.toStdString();
}

// With a list, each argument is one word whatever blanks it holds, so CT=Point source needs no
// quotes. Joining the arguments into one string first would lose that border, and the name would
// end at Point.
TEST(CommandLineKeys, ArgumentsHandedOverWholeKeepTheirNames)
{
    // A name with quotes of its own, the last one at its very end. Only a pair around the whole
    // value may be stripped; stopping at the first inner quote would leave HPGe 3.
    const QString quoteInch = QStringLiteral("HPGe 3\" x 3\"");
    struct
    {
        const char* Name;
        QStringList Arguments;
        QString Key;
        // Empty when there is no usable value: the key is absent, it is bare before another key,
        // or its value has an opening quote and no closing one. A closed pair with nothing between
        // gives an empty name instead.
        std::optional<QString> Text;
    } cases[] = {
        {"Blanks", {"/opt/suite/bin/Lumenar", "CN=1", "CT=Point source"}, "CT=", QStringLiteral("Point source")},
        {"BlanksAndQuotes", {"/opt/suite/bin/Kernmat", "DN=1", "DT=" + quoteInch, "VI=0"}, "DT=", quoteInch},
        {"QuotedWithQuotesInside", {"/opt/suite/bin/Kernmat", "DT=\"" + quoteInch + "\""}, "DT=", quoteInch},
        {"QuotedAsTyped", {"/opt/suite/bin/Lumenar", "CT=\"Point source\""}, "CT=", QStringLiteral("Point source")},
        {"EmptyQuoted", {"/opt/suite/bin/Quillet", "DN=1", "DT=\"\"", "VI=1"}, "DT=", QString()},
        {"OpeningQuoteOnly", {"/opt/suite/bin/Quillet", "DT=\"HPGe 1"}, "DT=", std::nullopt},
        {"NameInTheNextArgument", {"/opt/suite/bin/Quillet", "DT=", "HPGe 1"}, "DT=", QStringLiteral("HPGe 1")},
        {"BareKeyBeforeAKey", {"/opt/suite/bin/Quillet", "DT=", "VI=0"}, "DT=", std::nullopt},
        {"KeyInsideAName", {"/opt/suite/bin/Lumenar", "CT=my CN=7 set-up", "CN=2"}, "CN=", QStringLiteral("2")},
        {"KeyInsideTheProgramPath", {"/opt/my DE=5 suite/Lumenar", "CN=1"}, "DE=", std::nullopt},
        {"FolderWithBlanks", {"/opt/suite/bin/Wendal", "EFFDIR=/data/my \"eff\" set"}, "EFFDIR=",
         QStringLiteral("/data/my \"eff\" set")},
    };
    // Text hands back the value as written for any key, so CN=2 gives the string 2 and not a
    // number.
    for (const auto& c : cases)
        EXPECT_EQ(TCommandLineKeys(c.Arguments).Text(c.Key), c.Text) << c.Name;

    // Names are cut where the programs store them; folders are not.
    const QStringList longName{"/opt/suite/bin/Lumenar", "CT=" + QString(400, u'x')};
    // The name longName here is the local list, which hides the string of the same name above.
    EXPECT_EQ(TCommandLineKeys(longName).QuotedName("CT="), QString(299, u'x'));
    EXPECT_EQ(TCommandLineKeys(longName).Text("CT=")->size(), 400);
}

} // namespace
