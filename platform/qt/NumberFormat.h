#pragma once
// Number formatting and parsing with the classic runtime's rules, so that files and displays look
// as they always did:
//   FormatFloat   masks: '0' forced digit, '#' optional digit, '.' decimal point, ',' thousands,
//                 "E+0"/"E-0" scientific (up to four '0's give the least exponent digits; '#'s
//                 right after them are optional exponent digits), '...'/"..." literals, and up to
//                 three sections "positive;negative;zero". Decimal halves round away from zero.
//   FloatToStrF   ffGeneral (shortest of fixed and scientific: scientific when the number has more
//                 integer digits than Precision or is below 1e-4; exponent "E" with '-' only),
//                 ffExponent ("d.dddE+ddd": Precision digits, at least Digits exponent digits),
//                 ffFixed and ffNumber (Digits decimals; ffNumber with thousands separators).
//   FloatToStr    ffGeneral with 15 significant digits.
// Digits come from the value's exact binary expansion cut to 18 significant digits, as the
// classic extended-precision conversion did. All take the format settings explicitly.

#include "FormatSettings.h"

#include <QString>
#include <QStringView>

#include <stdexcept>
#include <string>

// A text that is not a number, date or time of the expected form.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings);
QString FloatToStr(double value, const TFormatSettings& settings);
QString FormatFloat(QStringView mask, double value, const TFormatSettings& settings);
// The "%.<n>e" format: n significant digits, an exponent with its sign and at least three digits.
QString FormatScientific(double value, int significantDigits, const TFormatSettings& settings);

// Parsing. Accepted: blanks around, a sign, digits with the settings' decimal separator, an
// exponent "E"/"e" with optional sign. Thousands separators are not accepted. The Try forms leave
// value unchanged on failure; the plain forms throw EConvertError naming the text.
bool TryStrToFloat(QStringView text, double& value, const TFormatSettings& settings);
double StrToFloat(QStringView text, const TFormatSettings& settings);
double StrToFloatDef(QStringView text, double defaultValue, const TFormatSettings& settings);

// Integers: leading blanks, a sign, decimal digits or hexadecimal after "$" or "0x".
bool TryStrToInt(QStringView text, int& value);
bool TryStrToInt64(QStringView text, qint64& value);
int StrToInt(QStringView text);
int StrToIntDef(QStringView text, int defaultValue);

// The decimal digits of a value, rounded as the classic conversion rounds them: value =
// 0.Digits x 10^Exponent; Digits is empty for zero and has no trailing zeros. At most precision
// significant digits are kept, and none beyond `decimals` places after the decimal point.
struct TDecimalDigits {
    bool Negative = false;
    int Exponent = 0;
    std::string Digits;
    bool IsZero() const { return Digits.empty(); }
};
TDecimalDigits FloatToDecimal(double value, int precision, int decimals);
