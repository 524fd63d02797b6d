// The values the programs accept for their numeric keys: a number of the key's kind within its
// range, or a line that names the key, the value and what it must be.

#include "KeyRules.h"

#include <gtest/gtest.h>

namespace {

// Checks that numeric keys are refused with a readable line instead of being read loosely or cut
// to a range. Each rule gives a key, its kind and optional bounds; RefusedKeys applies the rules
// to a parsed command line and returns one line per refused key, or an empty list. KeyOrderRefusal
// does the same for a pair of keys that must be in order. The lower bound of PPREC= is lowest(),
// the most negative double, so that only its upper bound is ever mentioned.
const std::vector<TKeyRule> Rules = {
    {"DN=", TKeyKind::Integer},
    {"NP=", TKeyKind::Integer, 1, 10000},
    {"EMAX=", TKeyKind::Real, 1, 20000},
    {"NMIN=", TKeyKind::Integer, 0},
    {"PPREC=", TKeyKind::Real, std::numeric_limits<double>::lowest(), 100},
};

TEST(KeyRules, RefusesWhatIsNoNumberOrOutOfRange)
{
    const struct
    {
        const char* Line;
        TEdition Edition;
        // Keys without a rule, such as XX=, and keys that are not on the line add nothing. A value
        // too large for its type counts as no number: 99999999999 does not fit an int, 1e999 not a
        // double, whereas 1e8 does and is out of range.
        QStringList Refused;
    } cases[] = {
        {"Quillet DN=1 NP=20 EMAX=3000 NMIN=0 PPREC=1.5 XX=abc", TEdition::English, {}},
        {"Quillet NP=+7 EMAX=2e3 PPREC=-1", TEdition::English, {}},
        {"Quillet DN=12abc", TEdition::English, {"Key DN= value \"12abc\" is not a whole number."}},
        {"Quillet DN=99999999999",
         TEdition::English,
         {"Key DN= value \"99999999999\" is not a whole number."}},
        {"Quillet EMAX=abc", TEdition::English, {"Key EMAX= value \"abc\" is not a number."}},
        {"Quillet EMAX=2,5", TEdition::English, {"Key EMAX= value \"2,5\" is not a number."}},
        {"Quillet EMAX=1e999", TEdition::English, {"Key EMAX= value \"1e999\" is not a number."}},
        {"Quillet EMAX=1e8",
         TEdition::English,
         {"Key EMAX= value 1e8 is out of range: it must be from 1 to 20000."}},
        {"Quillet NMIN=-5",
         TEdition::English,
         {"Key NMIN= value -5 is out of range: it must be at least 0."}},
        {"Quillet PPREC=101",
         TEdition::English,
         {"Key PPREC= value 101 is out of range: it must be at most 100."}},
        {"Quillet NP=0 NMIN=x",
         TEdition::English,
         {"Key NP= value 0 is out of range: it must be from 1 to 10000.",
          "Key NMIN= value \"x\" is not a whole number."}},
        {"Quillet NP=0",
         TEdition::Russian,
         {"Значение 0 ключа NP= вне допустимых пределов: оно должно быть от 1 до 10000."}},
        {"Quillet EMAX=abc", TEdition::Russian, {"Значение \"abc\" ключа EMAX= не является числом."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(RefusedKeys(TCommandLineKeys(QString::fromUtf8(c.Line)), Rules, c.Edition), c.Refused);
    }
    // The values are passed as text and appear in the line as typed. The flag is false for the
    // pair that is refused and true for the one in order, which gives an empty string.
    EXPECT_EQ(KeyOrderRefusal("NMIN=", "500", "NMAX=", "100", false, TEdition::English),
              "Key NMIN= value 500 is above key NMAX= value 100.");
    EXPECT_EQ(KeyOrderRefusal("NMIN=", "5", "NMAX=", "100", true, TEdition::English), "");
}

} // namespace
