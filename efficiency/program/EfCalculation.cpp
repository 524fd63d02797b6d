/*
 * Computes a table of efficiencies over an energy range from one calibration entry, and reads or
 * writes its energies and results as text. CalculationForSession picks the entry and the range,
 * the spacing is set through State, LogCalc, Count and StepKeV, and Compute builds the rows that
 * the saving methods write out. Rows hold formatted text, which is parsed again when their
 * energies are needed, so an energy keeps only the decimals EnergyText gives it. LoadScaleText
 * goes the other way: it sets the spacing from a scale and calls Compute itself.
 */
#include "EfCalculation.h"

#include "DovazSession.h"
#include "IniFile.h"
#include "LEfficiency.h"
#include "LEfficiencyFunc.h"
#include "LFormatNIVO.h"
#include "LSpectrum.h"
#include "NumberFormat.h"
#include "TextCodec.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace dovaz {

namespace {

// One set of number settings serves both writing and reading, because Compute and ScaleText parse
// the energies that EnergyText wrote.
const TFormatSettings Fmt;

// The words of a line separated by spaces (runs of spaces count as one).
QStringList Words(const QString& line)
{
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString PadTo(QString s, int width)
{
    while (s.size() < width)
        s += QLatin1Char(' ');
    return s;
}

bool WriteWhole(const QString& fileName, const QByteArray& bytes, QString& error)
{
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // open or a short write leaves an existing file as it was. The tests stop at the first
    // failure, and commit is then not reached.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

// 8-bit text in the system code page; a text that code page cannot hold is written as UTF-16 with
// its byte-order mark rather than losing characters.
QByteArray EightBitText(const QString& text)
{
    const TTextCodec ansi = TTextCodec::DefaultAnsi();
    if (ansi.CanEncode(text))
        return ansi.Encode(text);
    return EncodeText(text, TTextEncoding::Utf16LE, true, ansi);
}

} // namespace

TEffCalculation::TEffCalculation(std::unique_ptr<TEffEntry> entry, double minEn, double maxEn, bool correct,
                                 TSpectrum* correctSpe)
    : MinValue(minEn), MaxValue(maxEn), FEntry(std::move(entry)), FCorrectSpe(correctSpe), FCorrect(correct)
{
    // A null entry becomes an empty one, so the other methods can use FEntry without a check.
    if (!FEntry)
        FEntry = std::make_unique<TEffEntry>();
    // MaxCount reads MinValue and MaxValue, which the initialiser list has set: a range from 100
    // to 105 keV starts with 5 points, a wide one with 10.
    Count = std::min(10, MaxCount());

    std::vector<TEnergyRange> ranges;
    if (const TEffDataList* zones = FEntry->EffDataList())
        for (int i = 0; i < zones->Count(); ++i)
            if (const TEffData* zone = zones->GetEffData(i))
                ranges.push_back({std::pow(10.0, zone->LeftBound()), std::pow(10.0, zone->RightBound())});
    if (ranges.empty() && FEntry->EffPoints().Count() > 0) {
        TEnergyRange span{FEntry->EffPoints().GetEffPoint(0)->Energy(), FEntry->EffPoints().GetEffPoint(0)->Energy()};
        for (int i = 1; i < FEntry->EffPoints().Count(); ++i) {
            const double e = FEntry->EffPoints().GetEffPoint(i)->Energy();
            span = {std::min(span.From, e), std::max(span.To, e)};
        }
        ranges.push_back(span);
    }
    for (TEnergyRange& r : ranges)
        if (r.To < r.From)
            std::swap(r.From, r.To);
    std::sort(ranges.begin(), ranges.end(), [](const TEnergyRange& a, const TEnergyRange& b) { return a.From < b.From; });
    for (const TEnergyRange& r : ranges) {
        // Merging relies on the ranges being sorted by their start. The factor lets neighbours
        // with a common bound join although the powers of 10 are rounded: 100 to 316 and 316 to
        // 1000 become 100 to 1000. The larger end is kept because a range can lie wholly inside
        // the one before it.
        if (!FCalibrated.empty() && r.From <= FCalibrated.back().To * (1 + 1e-9))
            FCalibrated.back().To = std::max(FCalibrated.back().To, r.To);
        else
            FCalibrated.push_back(r);
    }
}

// An entry with neither zones nor points has no ranges, and then no energy counts as outside.
bool TEffCalculation::Calibrated(double energy) const
{
    // A bound is met within the rounding of its logarithm.
    return FCalibrated.empty() || std::any_of(FCalibrated.begin(), FCalibrated.end(), [energy](const TEnergyRange& r) {
               return energy >= r.From * (1 - 1e-9) && energy <= r.To * (1 + 1e-9);
           });
}

QString TEffCalculation::CalibratedRangeText(const QString& keV) const
{
    // A range is never broken across lines: an en dash between its ends, a no-break space before
    // its unit.
    QStringList parts;
    for (const TEnergyRange& r : FCalibrated)
        parts << EnergyText(r.From) + QChar(0x2013) + EnergyText(r.To);
    return parts.join(QStringLiteral(", ")) + QChar(0x00A0) + keV;
}

TEffCalculation::~TEffCalculation() = default;

// Returns null without a valid line, leaving minEn and maxEn as they were. The thickness comes
// from the first section alone; the other sections contribute only their lines.
std::unique_ptr<TEffEntry> TEffCalculation::EntryFromEngine(const effreg::TEffEngine& engine, double& minEn,
                                                            double& maxEn)
{
    auto entry = std::make_unique<TEffEntry>();
    const effreg::TCommonData& c = engine.CommonData;
    entry->SetDistance(c.Distance);
    entry->SetDensity(c.Density);
    entry->SetDetector(c.Detector);
    entry->SetGeometry(c.Geometry);
    entry->SetVolume(c.Volume);
    entry->SetCorrectionFile(c.TcFileName);
    if (!engine.EffNuclideList.empty()) {
        entry->SetThick(engine.EffNuclideList.front()->Thick);
        entry->SetDThick(engine.EffNuclideList.front()->DThick);
    }
    entry->SetMaterial(c.Material.SaveToString(TLanguage::lnRussian));
    for (const auto& s : engine.EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            if (l->Valid)
                entry->EffPoints().AddPoint(l->LibEnergy(), l->EffReg(), l->DEffReg(), l->NuclName, l->Area,
                                            l->DArea, l->LibIntensity);
    if (entry->EffPoints().Count() == 0)
        return nullptr;
    // Only after this sort are the first and the last point the limits of the energy range.
    entry->EffPoints().Sort();
    minEn = entry->EffPoints().GetEffPoint(0)->Energy();
    maxEn = entry->EffPoints().GetEffPoint(entry->EffPoints().Count() - 1)->Energy();
    auto zones = std::make_unique<TEffDataList>();
    // A single zone of power 2 spans all the points. It has to be in the entry before Recalibrate
    // is called.
    zones->AddData(effreg::TZone(2, std::log10(minEn), std::log10(maxEn)).ToEffData());
    entry->SetEffDataList(std::move(zones));
    entry->SetEntryType(effValues);
    entry->Recalibrate(&entry->EffPoints(), true);
    return entry;
}

// The two results may be used only when true is returned. An exception from either way of
// calculating is turned into false, so one energy that cannot be evaluated does not end a whole
// table.
bool TEffCalculation::EfficiencyAt(double lgE, double& eff, double& deff) const
{
    eff = 0;
    deff = 0;
    try {
        if (FCorrectSpe) {
            double e = 0, de = 0;
            // This call takes the energy itself, not its logarithm, and its uncertainty is
            // absolute; below it becomes a percentage, so 0.02 with 0.001 gives 5.
            GetEntryEfficiency(*FCorrectSpe, FEntry.get(), 1, e, de, std::pow(10.0, lgE));
            // Written as a negation so that NaN is refused too; it also keeps the division below
            // from a zero.
            if (!(e > 0) || !std::isfinite(e))
                return false;
            eff = e;
            deff = 100 * de / e;
            return true;
        }
        FEntry->Dovazovizi(lgE, eff, deff, FCorrect);
        return std::isfinite(eff) && std::isfinite(deff);
    } catch (const std::exception&) {
        eff = 0;
        deff = 0;
        return false;
    }
}

double TEffCalculation::ClampEnergy(double energy)
{
    if (!(energy > MinEnergy))
        return MinEnergy;
    return std::min(energy, MaxEnergy);
}

// The clamped energy is returned with the result, so the caller sees which energy was used.
// Without an efficiency the texts are not filled in and the range is not checked.
TEffCalculation::TSingle TEffCalculation::AtEnergy(double energy) const
{
    TSingle s;
    s.Energy = ClampEnergy(energy);
    double eff = 0, deff = 0;
    if (EfficiencyAt(std::log10(s.Energy), eff, deff)) {
        s.Eff = SingleEffText(eff);
        s.EffErr = ErrText(deff);
        s.Outside = !Calibrated(s.Energy);
    }
    return s;
}

// At least one and at most four decimals: 100 becomes 100.0. This text is also the key of a row in
// SaveEfrSection and the energy that Compute reads back from a loaded scale.
QString TEffCalculation::EnergyText(double e)
{
    return FormatFloat(u"###0.0###", e, Fmt);
}

QString TEffCalculation::EffText(double eff)
{
    return FormatFloat(u"#.0####E+00", eff, Fmt);
}

QString TEffCalculation::SingleEffText(double eff)
{
    return FormatFloat(u"#.####E+00", eff, Fmt);
}

QString TEffCalculation::ErrText(double deff)
{
    return FloatToTextByMagnitude(deff, Fmt);
}

QString TEffCalculation::SummaryText(double v)
{
    return FormatFloat(u"#0.0#", v, Fmt);
}

// Logarithmic spacing needs a number of points, so switching it on also selects ssCount; switching
// it off leaves the state alone. SetState keeps the same rule from the other side.
void TEffCalculation::SetLogCalc(bool on)
{
    LogCalc = on;
    if (on)
        State = TScaleState::ssCount;
}

void TEffCalculation::SetState(TScaleState state)
{
    State = state;
    if (state == TScaleState::ssManual)
        LogCalc = false;
    else if (state == TScaleState::ssStep)
        LogCalc = false; // logarithmic spacing counts points
}

int TEffCalculation::MaxCount() const
{
    return std::max(1, int(std::lround(MaxValue - MinValue)));
}

int TEffCalculation::PointsOfSpacing() const
{
    // From 50 to 2000 in steps of 50 there are 39 steps and so 40 points. The small addend keeps a
    // quotient such as 38.9999999999 from losing one; a step of 0 or less gives one point.
    if (State == TScaleState::ssStep)
        return StepKeV > 0 ? int(std::floor((MaxValue - MinValue) / StepKeV + 1e-9)) + 1 : 1;
    return Count;
}

// Adds one item to each of FLines, FRows and FOutside even when the efficiency fails, so the
// indexes of FRows and FOutside agree; FLines is one ahead because of its heading.
void TEffCalculation::AddRow(double e, TEffCalcSummary& s, bool first)
{
    double eff = 0, deff = 0;
    const bool ok = EfficiencyAt(std::log10(e), eff, deff);
    std::array<QString, 3> row{EnergyText(e), ok ? EffText(eff) : QString(), ok ? ErrText(deff) : QString()};
    FLines << row[0] + QStringLiteral("\t\t\t") + row[1] + QStringLiteral("\t\t") + row[2];
    FRows.push_back(std::move(row));
    FOutside.push_back(ok && !Calibrated(e));
    if (!ok)
        return;
    if (FOutside.back())
        ++s.Outside;
    if (first || deff < s.MinErr) {
        s.MinErr = deff;
        s.EnergyMinErr = e;
    }
    if (first || deff > s.MaxErr) {
        s.MaxErr = deff;
        s.EnergyMaxErr = e;
    }
}

void TEffCalculation::Compute()
{
    MinValue = ClampEnergy(MinValue);
    MaxValue = ClampEnergy(MaxValue);
    if (MaxValue < MinValue)
        std::swap(MinValue, MaxValue);
    // The limits have to be settled before this line, since MaxCount depends on them.
    Count = std::clamp(Count, 1, std::max(MaxCount(), 1));

    // A loaded scale keeps its energies; the others are derived from the spacing.
    std::vector<double> energies;
    FTruncated = false;
    if (State == TScaleState::ssManual) {
        // FRows is read here and cleared only further down, so a loaded scale must be in it before
        // the call. A text that is no number is dropped.
        for (const auto& row : FRows) {
            double e = 0;
            if (TryStrToFloat(row[0], e, Fmt))
                energies.push_back(e);
        }
    } else if (State == TScaleState::ssStep || !LogCalc) {
        double step = StepKeV;
        double max = MaxValue;
        if (State == TScaleState::ssCount) {
            // 10 points from 100 to 1000 give a step of 100. The limit is raised by a tenth of a
            // step to 1010, so rounding cannot lose the last point, while 1100 stays out. For one
            // point the step is MaxValue, which carries the second value past the end.
            step = Count > 1 ? (MaxValue - MinValue) / (Count - 1) : MaxValue;
            if (Count > 1)
                max = MaxValue + step / 10;
        }
        if (!(step > 0))
            step = MaxValue; // one row at the begin
        // E = begin + k step (not a running sum, so that the end of an even division is reached).
        const double tolerance = step * 1e-9;
        for (int k = 0;; ++k) {
            const double e = MinValue + k * step;
            if (e > max + tolerance)
                break;
            // Tested after the end of the range, so FTruncated is set only when a further row was
            // due.
            if (int(energies.size()) == MaxRows) {
                FTruncated = true;
                break;
            }
            energies.push_back(e);
        }
    } else {
        // Logarithmic: begin x (end / begin)^(k / (N - 1)), k = 0 .. N - 1; the last is the end.
        // One point only: the begin.
        const int n = Count;
        energies.push_back(MinValue);
        // Three points from 100 to 1000 give 100, 316.2 and 1000. The end is taken as it stands
        // because pow could miss it by rounding.
        for (int k = 1; k < n; ++k)
            energies.push_back(k == n - 1 ? MaxValue : MinValue * std::pow(MaxValue / MinValue, double(k) / (n - 1)));
    }

    FLines = QStringList{Header.Energy + QStringLiteral("\t") + Header.Efficiency + QStringLiteral("\t") +
                         Header.Uncertainty};
    FRows.clear();
    FOutside.clear();
    TEffCalcSummary s;
    for (std::size_t i = 0; i < energies.size(); ++i)
        AddRow(energies[i], s, i == 0);
    // Points is what the spacing asks for; when FTruncated is set it can exceed the number of rows
    // in the table.
    s.Points = State == TScaleState::ssManual ? int(energies.size()) : PointsOfSpacing();
    FSummary = s;
    FComputed = true;
}

bool TEffCalculation::SaveText(const QString& fileName, QString& error) const
{
    QString text;
    for (const QString& line : FLines)
        text += line + QStringLiteral("\r\n");
    return WriteWhole(fileName, EightBitText(text), error);
}

QString TEffCalculation::EfrSectionName() const
{
    return FEntry->Detector() + QLatin1Char(';') + FEntry->Geometry() + QStringLiteral(";Calc");
}

bool TEffCalculation::SaveEfrSection(const QString& fileName, bool replace, QString& error) const
{
    error.clear();
    try {
        TIniFile ini(fileName, TIniFile::TWriteMode::Deferred);
        const QString section = EfrSectionName();
        if (ini.SectionExists(section)) {
            // False with an empty error means that the section exists and may not be replaced; the
            // other failures carry a text.
            if (!replace)
                return false;
            ini.EraseSection(section);
        }
        const TEffEntry& e = *FEntry;
        ini.WriteString(section, QStringLiteral("Detector"), e.Detector());
        ini.WriteString(section, QStringLiteral("Geometry"), e.Geometry());
        ini.WriteString(section, QStringLiteral("Volume,ml"), FloatToStr(e.Volume(), Fmt));
        ini.WriteString(section, QStringLiteral("Density,g/cm3"), FloatToStr(e.Density(), Fmt));
        ini.WriteString(section, QStringLiteral("Material"), e.Material());
        ini.WriteString(section, QStringLiteral("Thick,mm"), FloatToStr(e.Thick(), Fmt));
        ini.WriteString(section, QStringLiteral("DThick,mm"), FloatToStr(e.DThick(), Fmt));
        ini.WriteString(section, QStringLiteral("Distance,cm"), FloatToStr(e.Distance(), Fmt));
        ini.WriteString(section, QStringLiteral("CorrectionFile"), e.CorrectionFile());
        ini.WriteString(section, QStringLiteral("Calc"), QStringLiteral("1000,3,1"));
        for (const auto& row : FRows)
            ini.WriteString(section, row[0], row[1] + QLatin1Char(',') + row[2] + QStringLiteral(",Calc,0,0,0"));
        // The encoding is chosen once all values are in, because detector, geometry or material
        // may hold characters outside the system code page.
        if (ini.Encoding() == TTextEncoding::Ansi && !TTextCodec::DefaultAnsi().CanEncode(ini.Text()))
            ini.SetEncoding(TTextEncoding::Utf16LE);
        ini.UpdateFile();
        return true;
    } catch (const std::exception& ex) {
        error = QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(ex.what()));
        return false;
    }
}

QString TEffCalculation::ScaleText() const
{
    // The energies are those of the table, at most as many as the spacing gives points.
    const int n = std::min(PointsOfSpacing(), int(FRows.size()));
    const QString share = FormatFloat(u"##0.0#", n > 0 ? 100.0 / n : 0.0, Fmt);
    QStringList lines;
    lines << QStringLiteral("290XX   *Fake ENSDF2 B- DECAY");
    // The columns are laid out by width, but LoadScaleText reads this line by words: counted from
    // 0, word 4 is the number of points, word 5 the logarithmic flag and word 7 the kind of
    // spacing. A change here has to be matched there.
    QString l2 = PadTo(QStringLiteral("290 27 I"), 12) + QString::number(n + 1);
    l2 = PadTo(l2, 22) + QString::number(n);
    l2 = PadTo(l2, 33) + (LogCalc ? QStringLiteral("1") : QStringLiteral("2"));
    l2 = PadTo(l2, 42) + QString::number(n);
    l2 = PadTo(l2, 53) + (State == TScaleState::ssCount ? QStringLiteral("1") : QStringLiteral("2"));
    lines << l2;
    lines << QStringLiteral("       N 1.0         1.0       1.0       1.0");
    lines << QStringLiteral("290CO  P 0.0");
    lines << QStringLiteral("    1  L 0.0");
    // Of the three lines per point only the G line is read back, its third word being the energy.
    // Numbering starts at 2 because the level at 0.0 above has number 1.
    for (int k = 1; k <= n; ++k) {
        double e = 0;
        TryStrToFloat(FRows[k - 1][0], e, Fmt);
        const QString energy = FormatFloat(u"#####0.0##", e, Fmt);
        lines << QStringLiteral("%1  L %2").arg(k + 1, 5).arg(energy);
        lines << QStringLiteral("       B 0.0         ") + share;
        lines << PadTo(PadTo(QStringLiteral("    1  G ") + energy, 21) + share, 55) + QStringLiteral("0.0");
    }
    lines << QString();
    return lines.join(QStringLiteral("\r\n"));
}

bool TEffCalculation::SaveScaleFile(const QString& fileName, QString& error) const
{
    return WriteWhole(fileName, EightBitText(ScaleText()), error);
}

// Nothing in the object changes until the two heading lines have been accepted, so a refused text
// leaves the calculation as it was.
bool TEffCalculation::LoadScaleText(const QString& text)
{
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (lines.size() < 2)
        return false;
    const QStringList w1 = Words(lines[0]);
    if (w1.isEmpty() || w1[0].compare(QStringLiteral("290XX"), Qt::CaseInsensitive) != 0)
        return false;
    const QStringList w2 = Words(lines[1]);
    int n = 0;
    if (w2.size() < 5 || !TryStrToInt(w2[4], n) || n <= 0)
        return false;
    int spacing = 0, state = 1;
    // Without a readable flag the spacing is 0, which marks a scale from another source, as
    // ScaleText writes 1 or 2.
    if (w2.size() < 6 || !TryStrToInt(w2[5], spacing))
        spacing = 0;
    if (w2.size() < 8 || !TryStrToInt(w2[7], state))
        state = 1;

    std::vector<double> energies;
    for (const QString& line : lines) {
        const QStringList w = Words(line);
        double e = 0;
        if (w.size() >= 3 && w[1].compare(QStringLiteral("G"), Qt::CaseInsensitive) == 0 &&
            TryStrToFloat(w[2], e, Fmt))
            energies.push_back(e);
    }

    if (spacing == 0) {
        // A scale made elsewhere: its energies as they stand.
        Count = n;
        // In the manual state Compute takes its energies from FRows, so they are put there first,
        // in the order of the file.
        FRows.clear();
        for (double e : energies)
            FRows.push_back({EnergyText(e), QString(), QString()});
        SetState(TScaleState::ssManual);
        Compute();
        return true;
    }
    if (!energies.empty()) {
        MinValue = energies.front();
        MaxValue = energies.back();
    }
    if (spacing == 1) {
        SetLogCalc(true);
        Count = n;
    } else if (state == 2) {
        // LogCalc is cleared by hand because State is set directly here and not through SetState.
        LogCalc = false;
        if (energies.size() >= 2)
            StepKeV = energies[1] - energies[0];
        State = TScaleState::ssStep;
    } else {
        LogCalc = false;
        State = TScaleState::ssCount;
        Count = n;
    }
    Compute();
    return true;
}

bool TEffCalculation::LoadScaleFile(const QString& fileName, QString& error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    QString text;
    try {
        text = DecodeText(bytes, TTextCodec::DefaultAnsi()).Text;
    } catch (const ETextCodecError& e) {
        error = QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(e.what()));
        return false;
    }
    if (!LoadScaleText(text)) {
        error.clear(); // the caller names the file in the interface language
        return false;
    }
    return true;
}

// The sources are tried in order: a loaded efficiency list, the fitted entry when the document has
// zones, then the document's valid points. The calculation gets a copy or a newly built entry, so
// the session keeps its own. Null means that the chosen source has nothing to calculate from.
std::unique_ptr<TEffCalculation> CalculationForSession(TDovazSession& session)
{
    if (session.Settings.LoadEfa && session.EntryList()) {
        const std::vector<int>& shown = session.EntryIndexes();
        const TEffEntry* entry = session.EntryList()->GetEffEntry(shown.empty() ? 0 : shown.front());
        // With a loaded list, an entry without zones ends here; the document is not tried in its
        // place.
        if (!entry || !entry->EffDataList() || entry->EffDataList()->Count() == 0)
            return nullptr;
        const TEffDataList& zones = *entry->EffDataList();
        // Zone bounds are exponents of 10: a first left bound of 2 and a last right bound of 3.3
        // give a range from 100 to about 1995 keV.
        const double minEn = std::pow(10.0, zones.GetEffData(0)->LeftBound());
        const double maxEn = std::pow(10.0, zones.GetEffData(zones.Count() - 1)->RightBound());
        return std::make_unique<TEffCalculation>(std::make_unique<TEffEntry>(*entry), minEn, maxEn, true,
                                                 session.CorrectSpectrum());
    }
    const effreg::TEffEngine& engine = session.Engine();
    if (engine.ZonesList.Count() > 0 && session.Entry())
        return std::make_unique<TEffCalculation>(std::make_unique<TEffEntry>(*session.Entry()),
                                                 std::pow(10.0, engine.ZonesList.Min()),
                                                 std::pow(10.0, engine.ZonesList.Max()), false, nullptr);
    double minEn = 0, maxEn = 0;
    auto entry = TEffCalculation::EntryFromEngine(engine, minEn, maxEn);
    if (!entry)
        return nullptr;
    return std::make_unique<TEffCalculation>(std::move(entry), minEn, maxEn, false, nullptr);
}

} // namespace dovaz
