/*
 * Sends both reading and formatting of numbers through one shared, default-constructed
 * TFormatSettings, so the two directions agree on the decimal point.
 */
#include "SrcbookNumbers.h"

namespace srcbook {

const TFormatSettings& Numbers()
{
    static const TFormatSettings settings;
    return settings;
}

bool ReadNumber(const QString& text, double& value)
{
    return TryStrToFloat(QStringView(text).trimmed(), value, Numbers());
}

QString General(double value, int digits)
{
    return FloatToStrF(value, TFloatFormat::ffGeneral, digits, 0, Numbers());
}

} // namespace srcbook
