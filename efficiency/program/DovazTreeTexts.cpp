/*
 * Turns sections, lines, sources and nuclides into the texts the trees and the manual list show,
 * and works out which manual rows are listed and how a section's box is checked. The functions
 * change none of the objects passed in; the only thing kept between calls is the constant format
 * settings behind Format(). Tree cells are chosen by column number, and a column without a text of
 * its own, such as tcColor, gives an empty string. SectionTitle builds on SectionCellText, while
 * ManualLineShown interprets the texts offered by ManualFilterItems.
 */
#include "DovazTreeTexts.h"

#include "DateTimeFormat.h"
#include "DovazFilters.h"
#include "LCommon.h"
#include "LEfficiency.h"
#include "LFormatNIVO.h"
#include "NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace dovaz {

namespace {

// One set of format settings for every cell: making them is dearer than formatting a number.
const TFormatSettings& Format()
{
    static const TFormatSettings fs;
    return fs;
}

QString Shortest(double v) { return FloatToStr(v, Format()); }

} // namespace

// Tries the short title, then the longer one, and stops at the first that no other section shares.
// Each attempt scans the whole document.
QString SectionTitle(const effreg::TEffEngine& doc, const effreg::TSection& s)
{
    const auto same = [&](auto text) {
        // The section is told apart from the others by address, so s must be the object held in
        // doc. A copy would find its original as a namesake and get a longer title.
        return std::any_of(doc.EffNuclideList.begin(), doc.EffNuclideList.end(),
                           [&](const auto& other) { return other.get() != &s && text(*other) == text(s); });
    };
    const auto plain = [](const effreg::TSection& x) { return SectionCellText(x, tcEnergy, QString()); };
    if (!same(plain))
        return plain(s);
    const auto placed = [](const effreg::TSection& x) {
        return QStringLiteral("%1 (%2; %3; %4)")
            .arg(x.Nuclide.NuclName, x.SourceName, x.CommonData.Geometry, x.CommonData.Detector);
    };
    if (!same(placed))
        return placed(s);
    return placed(s) + QStringLiteral(" #") + QString::number(s.SectNo);
}

QString SectionCellText(const effreg::TSection& s, int column, const QString& language)
{
    switch (column) {
    case tcEnergy:
        return s.Nuclide.NuclName + QStringLiteral(" (") + s.SourceName + u')';
    case tcGeometry:
        return s.CommonData.Geometry;
    case tcMaterial: {
        return s.CommonData.Material.ShortName(language.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0);
    }
    case tcDetector:
        return s.CommonData.Detector;
    default:
        return {};
    }
}

QString LineCellText(const effreg::TNuclLine& l, int column, int sigma, const TEffEntry* curve)
{
    const TFormatSettings& fs = Format();
    const double f = SigmaCoefficient(sigma);
    // Reads the curve at the line's energy, passed as a logarithm, and leaves the result in eff.
    // Refusing a zero EffReg also protects the divisions by it below.
    auto deviation = [&](double& eff) {
        if (!curve || !l.Valid || l.EffReg() == 0)
            return false;
        double deff = 0;
        curve->Dovazovizi(l.LgLibEnergy(), eff, deff);
        return std::isfinite(eff);
    };
    double eff = 0;
    switch (column) {
    case tcEnergy:
        return Shortest(l.LibEnergy());
    case tcEffReg:
        return FormatFloat(u"#.####E+00", l.EffReg(), fs);
    case tcDError:
        // Errors are widened by the sigma factor for display only: a stored 5 per cent shows as
        // 9.8 at sigma 2 (factor 1.96).
        return FloatToTextRounded(l.DEffReg() * f, fs);
    case tcArea:
        return FormatFloat(u"0.##", l.Area, fs);
    case tcADError:
        return FloatToTextRounded(l.DArea * f, fs);
    case tcIntencuty:
        return FormatFloat(u"0.##", l.LibIntensity, fs);
    case tcDeviation:
        if (!deviation(eff))
            return {};
        // With a measured 0.010 and a curve value of 0.011 this gives 0.001 / 0.010 * 100 = 10 per
        // cent.
        return FormatFloat(u"0.##", std::fabs(eff - l.EffReg()) / l.EffReg() * 100, fs);
    case tcChiSquare:
        // The zero test guards the division by the error, and deviation() must run before eff is
        // used.
        if (l.DEffReg() == 0 || !deviation(eff))
            return {};
        // The distance from the curve in units of the widened error: for 0.010 against 0.011 with
        // a 5 per cent error at sigma 2 it is 0.001 / 0.00098, shown as 1.02.
        return FormatFloat(u"0.##", std::fabs((eff - l.EffReg()) / (l.EffReg() * l.DEffReg() * f / 100)), fs);
    default:
        return {};
    }
}

QString ShortDate(double date)
{
    // A local copy, because the separator and pattern are changed here and the shared settings are
    // constant.
    TFormatSettings fs;
    fs.DateSeparator = u'-';
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    return DateToStr(date, fs);
}

QString SourceCellText(const TStandartSource& source, const TSourceSet& set, int column)
{
    switch (column) {
    case tcSource:
        return source.SourceName;
    case tcSGeometry:
        return set.Geometry;
    case tcDate:
        return ShortDate(set.AttDate());
    case tcSourceSet:
        return set.SetName;
    default:
        return {};
    }
}

// Nuclide rows reuse the source columns for other data: activity under tcSGeometry, its error
// under tcDate and a dash under tcSourceSet. An activity in any other unit is left blank.
QString SourceNuclideCellText(const TSourceNuclide& nuclide, TActivityUnit unit, int column, const QString& language)
{
    switch (column) {
    case tcSource:
        return nuclide.Name;
    case tcSGeometry: {
        const bool russian = language.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0;
        QString suffix;
        if (unit == TActivityUnit::auBq)
            suffix = russian ? QStringLiteral("Бк") : QStringLiteral("Bq");
        else if (unit == TActivityUnit::auBqKg)
            suffix = russian ? QStringLiteral("Бк/кг") : QStringLiteral("Bq/kg");
        else if (unit == TActivityUnit::auBqL)
            suffix = russian ? QStringLiteral("Бк/л") : QStringLiteral("Bq/l");
        else
            return {};
        return Shortest(nuclide.Activity) + u' ' + suffix;
    }
    case tcDate:
        return Shortest(nuclide.dActivity) + QStringLiteral(" %");
    case tcSourceSet:
        return QStringLiteral("-");
    default:
        return {};
    }
}

int SectionCheckState(const effreg::TSection& s)
{
    int valid = 0;
    for (const auto& l : s.Nuclide.LinesList)
        valid += l->Valid ? 1 : 0;
    // Tested first so that a section without lines gives 0; the comparison below would take 0 of 0
    // as all valid.
    if (valid == 0)
        return 0;
    return valid == static_cast<int>(s.Nuclide.LinesList.size()) ? 2 : 1;
}

QStringList ManualFilterItems(const effreg::TNuclLines& lines)
{
    QStringList names;
    bool unnamed = false;
    for (const auto& l : lines) {
        // Noted before the skip below, so that lines without a name count too.
        unnamed = unnamed || !l->AprIdent;
        if (l->NuclName.isEmpty() || l->NuclName.compare(QLatin1String("Background"), Qt::CaseInsensitive) == 0)
            continue;
        bool present = false;
        for (const QString& n : names)
            present = present || n.compare(l->NuclName, Qt::CaseInsensitive) == 0;
        if (!present)
            names << l->NuclName;
    }
    // The check avoids a second entry when a line already bears that name.
    if (unnamed && !names.contains(Undefined))
        names << Undefined;
    names.sort(Qt::CaseInsensitive);
    // Added after sorting to stay on top; choosing it makes ManualLineShown list every line it
    // does not exclude outright.
    names.prepend(QString());
    return names;
}

bool ManualLineShown(const effreg::TNuclLine& l, const QString& filter)
{
    if (l.IfIdent || l.NuclName == QLatin1String("Background"))
        return false;
    return filter.isEmpty() || l.NuclName == filter || (filter == Undefined && l.NuclName.isEmpty());
}

QString ManualCellText(const effreg::TNuclLine& l, int column)
{
    if (column == 0)
        return FormatFloat(u"#####0.###", l.LibEnergy(), Format());
    return l.NuclName.isEmpty() ? Undefined : l.NuclName;
}

} // namespace dovaz
