// Calibration points and their lists, the common calibration base, the conversion routines and
// the calibrated-range check.

#include "LCalibrated.h"

#include "Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a bad index into an exception that carries the index. It never returns, so the Delete
// methods can call it as a guard and go straight on to the erase.
[[noreturn]] void ListIndexError(int Idx)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Idx).toStdString());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Points

void TEnPoint::SetELib(double x)
{
    // Setting the value already stored returns before the flag is touched; only a differing value
    // marks the library energy as defined.
    if (x == FELib.Value)
        return;
    FELib.Value = x;
    FELib.IsDefined = true;
}

// Every field is carried over except JointCorrectionCoeff, which starts again at 0 in the copy.
TEnPoint TEnPoint::Copy(const TEnPoint& AEnPoint)
{
    TEnPoint copy = AEnPoint;
    copy.JointCorrectionCoeff = 0;
    return copy;
}

// An index outside the list yields nullptr, not an exception, so callers test the result. The
// pointer refers into the list's own storage, so do not keep it across an AddEnPoint or Delete.
TEnPoint* TEnPointList::EnPoint(int Idx)
{
    return Idx >= 0 && Idx < Count() ? &FEnPointList[Idx] : nullptr;
}

const TEnPoint* TEnPointList::EnPoint(int Idx) const
{
    return Idx >= 0 && Idx < Count() ? &FEnPointList[Idx] : nullptr;
}

// Keeps the list ascending by channel. upper_bound finds the first point with a larger channel, so
// a point with an equal channel goes after those already there: adding channel 20 to 10, 20, 30
// puts it at index 2.
void TEnPointList::AddEnPoint(TEnPoint AEnPoint)
{
    const auto at = std::upper_bound(FEnPointList.begin(), FEnPointList.end(), AEnPoint.Ch,
                                     [](double ch, const TEnPoint& p) { return ch < p.Ch; });
    FEnPointList.insert(at, std::move(AEnPoint));
}

// Unlike EnPoint, a bad index raises the list error here.
void TEnPointList::Delete(int Idx)
{
    if (Idx < 0 || Idx >= Count())
        ListIndexError(Idx);
    FEnPointList.erase(FEnPointList.begin() + Idx);
}

// Copies point by point through TEnPoint::Copy, so the joint corrections are reset; a plain list
// assignment would keep them. The source order is kept, so no sorting is needed.
TEnPointList TEnPointList::Copy(const TEnPointList& AEnPointList)
{
    TEnPointList copy;
    copy.FEnPointList.reserve(AEnPointList.FEnPointList.size());
    for (const TEnPoint& p : AEnPointList.FEnPointList)
        copy.FEnPointList.push_back(TEnPoint::Copy(p));
    return copy;
}

TFWPoint* TFWPointList::FWPoint(int Idx)
{
    return Idx >= 0 && Idx < Count() ? &FFWPointList[Idx] : nullptr;
}

const TFWPoint* TFWPointList::FWPoint(int Idx) const
{
    return Idx >= 0 && Idx < Count() ? &FFWPointList[Idx] : nullptr;
}

// Ordered by ESpe, not by channel as the energy points are; equal energies keep the order in which
// they were added.
void TFWPointList::Add(TFWPoint AFWPoint)
{
    const auto at = std::upper_bound(FFWPointList.begin(), FFWPointList.end(), AFWPoint.ESpe,
                                     [](double e, const TFWPoint& p) { return e < p.ESpe; });
    FFWPointList.insert(at, std::move(AFWPoint));
}

void TFWPointList::Delete(int Idx)
{
    if (Idx < 0 || Idx >= Count())
        ListIndexError(Idx);
    FFWPointList.erase(FFWPointList.begin() + Idx);
}

// ---------------------------------------------------------------------------------------------
// TCalibration

void TCalibration::SetOrtogonalPol(bool Value)
{
    FOrtogonalPol = Value;
    // The version follows the flag here, but TClEnergy::SetClEnRec sets version 1 without touching
    // the flag, so code must test the one it really depends on.
    FVersion = Value ? 2 : 1;
}

void TCalibration::DoChange()
{
    if (FOnChange)
        FOnChange(*this);
}

// Copies the shared state without raising the change event. The kind and the change handler are
// not copied, so the target keeps its own.
void TCalibration::CopyBaseState(const TCalibration& Source)
{
    FZoneDataList.Clear();
    FZoneDataList.Assign(Source.FZoneDataList);
    FName = Source.FName;
    FVersion = Source.FVersion;
    FOrtogonalPol = Source.FOrtogonalPol;
    FSpectra = Source.FSpectra;
    FOSpectra = Source.FOSpectra;
    FChanged = Source.FChanged;
    FData = Source.FData;
    FClBeg = Source.FClBeg;
    FClEnd = Source.FClEnd;
    FFileName = Source.FFileName;
    FNuclides = Source.FNuclides;
}

void TCalibration::Assign(const TCalibration& Source)
{
    if (&Source == this)
        return;
    // The kind is checked before anything in this method is written.
    if (Source.FCType != FCType)
        throw ECalibrationError("Cannot assign a calibration of another kind");
    // The descendants have copied their own data and the common lists; a copy keeps both the
    // classic channel bounds and the zone bounds exactly as the source has them.
    SetOrtogonalPol(Source.FOrtogonalPol);
    FName = Source.FName;
    FFileName = Source.FFileName;
    FChanged = Source.FChanged;
    FClBeg = Source.FClBeg;
    FClEnd = Source.FClEnd;
    FZoneDataList.SetMinBound(Source.FZoneDataList.MinBound());
    FZoneDataList.SetMaxBound(Source.FZoneDataList.MaxBound());
    // Raised last, so that a handler sees the finished copy. Self-assignment returned earlier and
    // raises nothing.
    DoChange();
}

bool TCalibration::GetEmpty() const
{
    // Zoned calibrations count as empty without zones, even if points are present; the classic
    // kind must lack both spectra and data points.
    if (FVersion != 1)
        return FZoneDataList.Count() == 0;
    return FSpectra.isEmpty() && FData.Count() == 0;
}

void TCalibration::ClearData()
{
    if (FOrtogonalPol)
        FNuclides.clear();
    else
        FData.Clear();
}

void TCalibration::EmptyCalibration()
{
    FSpectra.clear();
    FOSpectra.clear();
    FNuclides.clear();
    FData.Clear();
}

int TCalibration::ClBeg() const
{
    // In orthogonal mode the zone list owns the bounds, which may be fractional, so they are
    // rounded to whole channels and FClBeg is not consulted.
    if (FOrtogonalPol)
        return static_cast<int>(RoundHalfEven(FZoneDataList.MinBound()));
    return FClBeg;
}

int TCalibration::ClEnd() const
{
    if (FOrtogonalPol)
        return static_cast<int>(RoundHalfEven(FZoneDataList.MaxBound()));
    return FClEnd;
}

void TCalibration::SetClBeg(int Value)
{
    if (!FOrtogonalPol) {
        FClBeg = Value;
        return;
    }
    // The first zone's left bound and the list's minimum are written together so that they stay
    // equal. Without a first zone the call changes nothing.
    TZoneData* first = FZoneDataList.GetZoneData(0);
    if (first && first->LeftBound() != Value) {
        first->SetLeftBound(Value);
        FZoneDataList.SetMinBound(Value);
    }
}

void TCalibration::SetClEnd(int Value)
{
    if (!FOrtogonalPol) {
        FClEnd = Value;
        return;
    }
    // With no zones the index is -1; the null test on the result guards the writes.
    TZoneData* last = FZoneDataList.GetZoneData(FZoneDataList.Count() - 1);
    if (last && last->RightBound() != Value) {
        last->SetRightBound(Value);
        FZoneDataList.SetMaxBound(Value);
    }
}

void TCalibration::AddSpectra(const QString& Spectra)
{
    if (FVersion == 1)
        FSpectra.append(Spectra);
    else
        FOSpectra.append(Spectra);
}

void TCalibration::AddNuclide(const QString& Name)
{
    // Names are unique by exact, case-sensitive comparison, and empty names are ignored.
    if (!Name.isEmpty() && !FNuclides.contains(Name))
        FNuclides.append(Name);
}

// Builds a name from the spectra's file names: "C:\data\a.1.spe" and "/tmp/b.spe" give "a+b",
// because each name is cut at its first dot, not its last.
QString TCalibration::GetSaveName() const
{
    const QStringList& spectra = Spectra();
    if (spectra.isEmpty())
        return QStringLiteral("Noname");
    QStringList parts;
    for (const QString& path : spectra) {
        // Each lastIndexOf gives -1 when its separator is absent, so a bare file name ends up with
        // slash + 1 = 0 and is kept whole.
        const qsizetype slash =
            std::max({path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'), path.lastIndexOf(u':')});
        QString name = path.mid(slash + 1);
        const qsizetype dot = name.indexOf(u'.');
        if (dot >= 0)
            name.truncate(dot);
        parts.append(name);
    }
    QString result = parts.join(u'+');
    if (result.size() >= 256)
        result.truncate(255);
    return result;
}

void TCalibration::ReadFromSpectrum(const QString& Buffer, TSpType SpType)
{
    if (SpType == stSPEX || SpType == stSpe)
        ReadFromSpeText(Buffer);
}

QString TCalibration::WriteToSpectrum(TSpType SpType) const
{
    if (SpType == stSPEX || SpType == stSpe)
        return WriteToSpeText();
    return {};
}

void TCalibration::SaveToFile(const QString& FileName)
{
    FFileName = FileName;
    WriteToConfig(nullptr);
}

void TCalibration::LoadFromFile(const QString& FileName)
{
    FFileName = FileName;
    ReadFromConfig(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Conversion routines

double SignedSqrt(double x)
{
    // Takes the root of the magnitude and puts the sign back, so -9 gives -3 rather than NaN.
    return x > 0 ? std::sqrt(std::fabs(x)) : -std::sqrt(std::fabs(x));
}

namespace {

// Null, another kind or another class all come back as nullptr, which the conversion routines turn
// into a result of 0.
const TClEnergy* AsEnergy(const TCalibration* c)
{
    return c && c->CType() == ctEnergy ? dynamic_cast<const TClEnergy*>(c) : nullptr;
}

const TClFw* AsWidth(const TCalibration* c)
{
    return c && c->CType() == ctFW ? dynamic_cast<const TClFw*>(c) : nullptr;
}

} // namespace

double ChannelToEnergy(const TCalibration* Calibration, double Channel)
{
    const TClEnergy* en = AsEnergy(Calibration);
    if (!en)
        return 0;
    double e = 0;
    if (en->Version() == 1) {
        e = en->EvalClassic(Channel);
    } else if (en->Version() == 2 && en->ZoneDataList().Count() > 0) {
        double de = 0;
        en->EvalEn(Channel, e, de);
    } else {
        return 0;
    }
    // The deviation is looked up at the uncorrected energy and then added, so the table must be
    // indexed by the polynomial's energy.
    return e + en->DeviationAt(e);
}

double ChannelWidthToEnergy(const TCalibration* Calibration, double Width)
{
    const TClEnergy* en = AsEnergy(Calibration);
    if (!en)
        return 0;
    if (en->Version() == 1)
        return Width * en->ClEnRec().LowCoeff[1];
    // Uses the mean slope over the whole range: bounds 0 and 4000 with energies 0 and 2000 turn a
    // width of 10 into 5. Both differences are negative, so the signs cancel. Equal bounds return
    // 0 to avoid dividing by zero.
    if (en->Version() == 2 && en->ZoneDataList().Count() > 0) {
        const int b = en->ClBeg();
        const int e = en->ClEnd();
        if (b == e)
            return 0;
        double eb = 0;
        double ee = 0;
        double d = 0;
        en->EvalEn(b, eb, d);
        en->EvalEn(e, ee, d);
        return Width * (eb - ee) / (b - e);
    }
    return 0;
}

double EnergyToChannel(const TCalibration* Calibration, double Energy)
{
    const TClEnergy* en = AsEnergy(Calibration);
    if (!en)
        return 0;
    const TClEnRec& rec = en->ClEnRec();
    // The direct inverse holds only for a single straight line with no deviation table:
    // coefficients 10 and 0.5 map energy 510 to channel 1000. Anything else needs the search.
    if (en->Version() == 1 && rec.LowPow == 1 && rec.Edge == 0 && rec.LowCoeff[1] != 0 && en->Deviations().empty())
        return (Energy - rec.LowCoeff[0]) / rec.LowCoeff[1];

    // Bracketing search on f(x) = E(x) - Energy: an end moves to the trial point when f has the
    // same sign there, the trial point sits at 0.618 of the bracket.
    double lo = en->ClBeg();
    double hi = en->ClEnd();
    if (en->Version() != 1) {
        // ClBeg and ClEnd are rounded in orthogonal mode, so the bracket is widened to the exact
        // zone bounds to avoid losing a fraction of a channel.
        lo = std::min<double>(lo, en->ZoneDataList().MinBound());
        hi = std::max<double>(hi, en->ZoneDataList().MaxBound());
    }
    const auto f = [&](double x) { return ChannelToEnergy(en, x) - Energy; };
    double flo = f(lo);
    double fhi = f(hi);
    double x = lo + 0.618 * (hi - lo);
    // A step that moves one end leaves at most 0.618 of the bracket, so 8192 channels shrink to
    // 0.001 in about 34 steps. The cap ends the loop when neither end moves, as happens with a NaN
    // energy.
    for (int step = 0; hi - lo > 0.001 && step < 200; ++step) {
        const double d = f(x);
        if (d == 0)
            break;
        const bool moveLo = d * flo > 0;
        const bool moveHi = d * fhi > 0;
        if (moveLo) {
            lo = x;
            flo = d;
        }
        if (moveHi) {
            hi = x;
            fhi = d;
        }
        x = lo + 0.618 * (hi - lo);
    }
    return x;
}

double EnergyToFWHM(const TCalibration* Calibration, double Energy)
{
    const TClFw* fw = AsWidth(Calibration);
    if (!fw)
        return 0;
    if (fw->Version() == 1)
        return fw->EvalClassic(Energy);
    if (fw->Version() == 2 && fw->ZoneDataList().Count() > 0) {
        double w = 0;
        double dw = 0;
        fw->EvalFWHM(Energy, w, dw);
        return w;
    }
    return 0;
}

double FWHMInChannels(const TCalibration* EnergyCal, const TCalibration* WidthCal, double Channel)
{
    const TClEnergy* en = AsEnergy(EnergyCal);
    const TClFw* fw = AsWidth(WidthCal);
    if (!en || !fw)
        return 0;
    const double E = ChannelToEnergy(en, Channel);
    const double W = EnergyToFWHM(fw, E);
    // Converts both flanks of the peak instead of dividing by one slope, so a curved calibration
    // is followed. With 0.5 per channel and W = 2 the flanks lie 4 channels apart.
    const double R = EnergyToChannel(en, E + W / 2) - EnergyToChannel(en, E - W / 2);
    if (R >= 1 && W >= 0)
        return R;
    // Reached when the flank difference is below 1 or the width is negative: first the linear
    // coefficient is tried, then a slope of 3000 / ClEnd(), where ClEnd() = 6000 and W = 2 give 4.
    const double k = en->ClEnRec().LowCoeff[1];
    if (k > 0)
        return W / k;
    return W / (3000.0 / en->ClEnd());
}

// Narrows AFirst..ALast from both ends to the channels with usable energy and, if AFw is given,
// usable width. ABeg and AEnd are written only when clsOk is returned; the other codes tell which
// calibration failed.
TCalibrationState GetCalibratedChannelRange(int AFirst, int ALast, int& ABeg, int& AEnd,
                                            const TClEnergy* AEnergy, const TClFw* AFw)
{
    if (!AEnergy)
        return clsEmpty;
    if (ALast < AFirst)
        return clsEnergy;
    // Energies are computed once per channel and stored from index 0, so at() must only be called
    // with channels in AFirst..ALast.
    std::vector<double> E(static_cast<std::size_t>(ALast - AFirst) + 1);
    for (int ch = AFirst; ch <= ALast; ++ch)
        E[ch - AFirst] = ChannelToEnergy(AEnergy, ch);
    const auto at = [&](int ch) { return E[ch - AFirst]; };

    int b = AFirst;
    while (b <= ALast && at(b) < 0)
        ++b;
    if (b > ALast)
        return clsEnergy;
    int e = ALast;
    // Cannot run below the range, because it gives up once e comes down to b.
    while (at(e) < 0) {
        --e;
        if (e <= b)
            return clsEnergy;
    }
    // Also rejects a range reduced to a single channel, where both ends have the same energy.
    if (std::fabs(at(b) - at(e)) < 0.00001)
        return clsEnergy;
    // Equal neighbours are accepted and only a drop ends the range: energies 5, 10, 15, 14 at
    // channels 1 to 4 give e = 3.
    for (int ch = b; ch < e; ++ch)
        if (at(ch + 1) < at(ch)) {
            e = ch; // the range ends where the energy stops rising
            break;
        }
    if (AFw) {
        while (EnergyToFWHM(AFw, at(b)) < 0.1) {
            ++b;
            if (b > ALast || b > e)
                return clsFW;
        }
        while (EnergyToFWHM(AFw, at(e)) < 0.1) {
            --e;
            if (e <= b)
                return clsFW;
        }
    }
    AEnd = std::min(e, ALast);
    // The reported start is at least 1, even when channel 0 passes the tests.
    ABeg = std::max({b, AFirst, 1});
    return clsOk;
}
