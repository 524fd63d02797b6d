/*
 * Provides display names of configuration kinds, a point list with its own capacity accounting,
 * and small numeric helpers. Operations on the list check their index or size and raise EListError
 * before changing anything. CombineUncertainty forms the denominator of an activity and leaves the
 * division, with its refusal of tiny denominators, to DivideWithError.
 */
#include "LCommon.h"

#include <QCoreApplication>

#include <cmath>

QStringList ConfigTypeNames()
{
    // The order must follow TConfigType, whose ordinal is the index.
    return {QCoreApplication::translate("LCommon", "HPGe"), QCoreApplication::translate("LCommon", "NaI"),
            QCoreApplication::translate("LCommon", "Alpha"), QCoreApplication::translate("LCommon", "Beta"),
            QCoreApplication::translate("LCommon", "Radiometer"), QCoreApplication::translate("LCommon", "TeCd")};
}

QString ConfigTypeName(TConfigType type)
{
    const QStringList names = ConfigTypeNames();
    // The enumeration is unsigned, so only the upper end needs checking; an ordinal beyond the
    // list gives an empty string.
    const int i = static_cast<int>(type);
    return i < names.size() ? names[i] : QString();
}

namespace {

[[noreturn]] void ListError(const char* format, int value)
{
    throw EListError(QString::fromLatin1(format).arg(value).toStdString());
}

} // namespace

void T3PointList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        ListError("List index out of bounds (%1)", index);
}

void T3PointList::Grow()
{
    // Starting from an empty list, repeated growth gives 4, 8, 12, 28, 44, 60, 76, 95.
    int delta = 4;
    if (FCapacity > 64)
        delta = FCapacity / 4;
    else if (FCapacity > 8)
        delta = 16;
    SetCapacity(FCapacity + delta);
}

void T3PointList::SetCapacity(int value)
{
    if (value < Count() || value > MaxListSize)
        ListError("List capacity out of bounds (%1)", value);
    // The capacity is tracked separately because reserve may allocate more and never shrinks the
    // vector.
    FCapacity = value;
    FList.reserve(static_cast<std::size_t>(value));
}

void T3PointList::SetCount(int value)
{
    if (value < 0 || value > MaxListSize)
        ListError("List count out of bounds (%1)", value);
    if (value > FCapacity)
        SetCapacity(value);
    FList.resize(static_cast<std::size_t>(value));
}

int T3PointList::Add(const T3Point& pt)
{
    if (Count() == FCapacity)
        Grow();
    FList.push_back(pt);
    return Count() - 1;
}

T3Point T3PointList::Get(int index) const
{
    CheckIndex(index);
    return FList[static_cast<std::size_t>(index)];
}

void T3PointList::Put(int index, const T3Point& value)
{
    CheckIndex(index);
    FList[static_cast<std::size_t>(index)] = value;
}

void T3PointList::Delete(int index)
{
    CheckIndex(index);
    FList.erase(FList.begin() + index);
}

void T3PointList::Clear()
{
    // The count has to drop first, since SetCapacity refuses a value below Count.
    SetCount(0);
    SetCapacity(0);
    FList.shrink_to_fit();
}

double SigmaCoefficient(int sigma)
{
    if (sigma == 2)
        return 1.96;
    if (sigma == 3)
        return 3.0;
    return 1.0;
}

double ValueOrOne(bool flag, double x) { return flag && x > 1 ? x : 1.0; }

bool DivideWithError(double& q, double& dq, double a, double da, double d, double dd)
{
    // The fallback values are set before the test, so a refused division still leaves both outputs
    // defined. For a = 99 the limit 1 / q is 1e-22; zero and negative denominators fail as well.
    q = (std::fabs(a) + 1) * 1e20;
    dq = (std::fabs(a) + 1) * 1e21;
    if (1 / q >= d)
        return false;
    q = a / d;
    dq = std::sqrt(std::pow(da / d, 2) + std::pow((std::fabs(a) + da) * dd / (d * d), 2));
    return true;
}

void CombineUncertainty(double& activity, double& dActivity, double area, double dArea, double yield,
                        double dYield, double eff, double dEff, double liveTime)
{
    // Every uncertainty here is one standard deviation (efficiencies come divided by 1.96 already).
    const double d = yield / 100 * eff * liveTime;
    // Yield and efficiency uncertainties add in quadrature, and the live time counts as exact. A
    // yield of 50 %, efficiency 0.01 and 1000 s give d = 5, so an area of 500 means an activity of
    // 100.
    const double dd =
        std::sqrt(std::pow(dYield / 100 * eff * liveTime, 2) + std::pow(yield / 100 * dEff * liveTime, 2));
    DivideWithError(activity, dActivity, area, dArea, d, dd);
}

double Erfc(double x)
{
    // The approximation is evaluated for |x| only; negative arguments use erfc(-z) = 2 - erfc(z)
    // in the return.
    const double z = std::fabs(x);
    const double t = 1 / (1 + 0.5 * z);
    const double p =
        1.00002368 +
        t * (0.37409196 +
             t * (0.09678418 +
                  t * (-0.18628806 +
                       t * (0.27886807 + t * (-1.13520398 + t * (1.48851587 + t * (-0.82215223 + t * 0.17087277)))))));
    const double y = t * std::exp(-z * z - 1.26551223 + t * p);
    return x >= 0 ? y : 2 - y;
}
