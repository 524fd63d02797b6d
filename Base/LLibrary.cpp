/*
 * Keeps nuclides with their spectral lines and does the edits, filters, sums and sorts on them. A
 * TLibrary owns its nuclides and a nuclide owns its lines, so pointers from the lookups last until
 * the object is removed. AddNuclide and DelNuclide maintain the Changes flags and call
 * OnLibraryChange; AddNuclide also hooks the nuclide, so that later line edits arrive in
 * LineChanged. AppendDirectly, which the plain copies use, does none of this. A nuclide's area and
 * activity are derived from its lines, so CalcArea or RecalcActivity has to run again after the
 * lines change.
 */
#include "LLibrary.h"

#include "LFormatNIVO.h"
#include "NumberFormat.h"
#include "TextCodec.h"
#include "TextWords.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

// Line-type flags a nuclide's Compton, backscatter, escape and summation peaks carry.
bool IsDerivedLineType(TLineType t)
{
    // The result is false for the six types listed and true for the rest. IsRealLine passes it on
    // unchanged, so true stands for an ordinary line of the nuclide.
    switch (t) {
    case TLineType::lnCompton:
    case TLineType::lnBackScattering:
    case TLineType::lnEscapeSingle:
    case TLineType::lnEscapeDouble:
    case TLineType::lnSummation:
    case TLineType::lnTrueSummation:
        return false;
    default:
        return true;
    }
}

// Names of pseudo-nuclides whose addition does not count as a change of the library.
bool IsUnmarkedPseudoNuclide(const QString& name)
{
    // The comparison is exact, including case, unlike the lookups by name. AddNuclide still
    // inserts such a nuclide and calls OnLibraryChange; it just leaves Changes as it was.
    return name == QLatin1String("Unidentified") || name == QLatin1String("Background") ||
           name == QLatin1String("Compton") || name == QLatin1String("BackScattering");
}

// Splits the name lists given to CopyFrom and SetRequired, so a nuclide whose name holds a blank,
// comma or semicolon cannot be picked through them.
const QString kNameSeparators = QStringLiteral(" ,;");

// A name as the 8-bit text of the system code page; characters it cannot hold sort after the rest.
QByteArray AnsiBytes(const QString& name)
{
    const TTextCodec ansi = TTextCodec::DefaultAnsi();
    // The UTF-8 bytes after the marker keep two names outside the code page distinct and in a
    // fixed order.
    return ansi.CanEncode(name) ? ansi.Encode(name) : QByteArray(1, '\xff') + name.toUtf8();
}

} // namespace

bool IsVirtualNuclideName(const QString& Name)
{
    // The whole name has to match, in whatever case: "escape" is virtual, "Escape-1" is not. This
    // list is wider than the one by which AddNuclide leaves Changes alone.
    static const char* const names[] = {
        "Unidentified",   "Background",    "Undefined", "Summation", "Compton",
        "BackScattering", "TrueSummation", "Escape",    "ESC",       "XESC"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) {
        return Name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    });
}

QString HalfLifeUnitTextEn(THalfLifeType Unit)
{
    // A unit without a case gives an empty text, which HalfLifeAsString would show as empty
    // brackets.
    switch (Unit) {
    case THalfLifeType::hlSecond:
        return QStringLiteral("sec");
    case THalfLifeType::hlMinute:
        return QStringLiteral("min");
    case THalfLifeType::hlHour:
        return QStringLiteral("hour");
    case THalfLifeType::hlDay:
        return QStringLiteral("day");
    case THalfLifeType::hlYear:
        return QStringLiteral("year");
    case THalfLifeType::hlMSecond:
        return QStringLiteral("msec");
    case THalfLifeType::hlUSecond:
        return QStringLiteral("usec");
    case THalfLifeType::hlNSecond:
        return QStringLiteral("nsec");
    case THalfLifeType::hlPSecond:
        return QStringLiteral("psec");
    default:
        return {};
    }
}

QString HalfLifeUnitTextRu(THalfLifeType Unit)
{
    // The cases mirror HalfLifeUnitTextEn. A new unit belongs in both switches and in
    // HalfLifeUnitSeconds, where a unit without a case counts as seconds.
    switch (Unit) {
    case THalfLifeType::hlSecond:
        return QStringLiteral("сек");
    case THalfLifeType::hlMinute:
        return QStringLiteral("мин");
    case THalfLifeType::hlHour:
        return QStringLiteral("час");
    case THalfLifeType::hlDay:
        return QStringLiteral("сут");
    case THalfLifeType::hlYear:
        return QStringLiteral("лет");
    case THalfLifeType::hlMSecond:
        return QStringLiteral("мсек");
    case THalfLifeType::hlUSecond:
        return QStringLiteral("мксек");
    case THalfLifeType::hlNSecond:
        return QStringLiteral("нсек");
    case THalfLifeType::hlPSecond:
        return QStringLiteral("псек");
    default:
        return {};
    }
}

double HalfLifeUnitSeconds(THalfLifeType Unit)
{
    // hlSecond has no case of its own and takes the default factor of 1.
    switch (Unit) {
    case THalfLifeType::hlMinute:
        return 60.0;
    case THalfLifeType::hlHour:
        return 3600.0;
    case THalfLifeType::hlDay:
        return 86400.0;
    case THalfLifeType::hlYear:
        return 31557600.0; // 365.25 days
    case THalfLifeType::hlMSecond:
        return 1e-3;
    case THalfLifeType::hlUSecond:
        return 1e-6;
    case THalfLifeType::hlNSecond:
        return 1e-9;
    case THalfLifeType::hlPSecond:
        return 1e-12;
    default:
        return 1.0;
    }
}

// ---- TNuclideLine

TNuclideLine::TNuclideLine() : PeakIdx(0) {}

// The intensity given here goes into LibYeld. Yeld, by which RecalcActivity divides, is a separate
// field and is not set from it.
TNuclideLine::TNuclideLine(double AEnergy, double AdEnergy, double ALibYeld, double AdLibYeld,
                           double ACascade, bool ATreat, TLineType ALineType)
    : Treat(ATreat), Cascade(ACascade), Energy(AEnergy), dLibYeld(AdLibYeld), LibYeld(ALibYeld),
      dEnergy(AdEnergy), LineType(ALineType)
{
}

std::unique_ptr<TNuclideLine> TNuclideLine::Copy(const TNuclideLine* ALine)
{
    // A null source gives a line with default values, because CopyFrom then leaves its target
    // alone.
    auto line = std::make_unique<TNuclideLine>();
    line->CopyFrom(ALine);
    return line;
}

void TNuclideLine::CopyFrom(const TNuclideLine* ALine)
{
    if (!ALine || ALine == this)
        return;
    // The fields are copied one by one, so a field added to the class has to be added here too, or
    // copies of lines, nuclides and libraries lose it.
    Energy = ALine->Energy;
    dEnergy = ALine->dEnergy;
    Yeld = ALine->Yeld;
    dYeld = ALine->dYeld;
    LibYeld = ALine->LibYeld;
    dLibYeld = ALine->dLibYeld;
    TransitionYeld = ALine->TransitionYeld;
    dTransitionYeld = ALine->dTransitionYeld;
    Area = ALine->Area;
    dArea = ALine->dArea;
    Activity = ALine->Activity;
    dActivity = ALine->dActivity;
    Cascade = ALine->Cascade;
    DCascade = ALine->DCascade;
    EffReg = ALine->EffReg;
    DEffReg = ALine->DEffReg;
    Treat = ALine->Treat;
    LineIndex = ALine->LineIndex;
    LineType = ALine->LineType;
    IdentificationState = ALine->IdentificationState;
    ContributionDose = ALine->ContributionDose;
    dContributionDose = ALine->dContributionDose;
    MDA = ALine->MDA;
    PeakIdx = ALine->PeakIdx;
    FIdxList.Assign(ALine->FIdxList);
}

bool TNuclideLine::IsRealLine() const
{
    return IsDerivedLineType(LineType);
}

QString TNuclideLine::GetLineHint(const QString& ALanguage) const
{
    Q_UNUSED(ALanguage); // the captions follow the installed translation of the interface
    // The energy is written with three fixed decimals, the library intensity with three
    // significant digits.
    return QStringLiteral(" %1: %2 %3: %4")
        .arg(QCoreApplication::translate("TNuclideLine", "Energy"),
             FloatToStrF(Energy, TFloatFormat::ffFixed, 15, 3, TFormatSettings()),
             QCoreApplication::translate("TNuclideLine", "Intensity"),
             FloatToStrF(LibYeld, TFloatFormat::ffGeneral, 3, 0, TFormatSettings()));
}

// ---- TLibNuclide

TLibNuclide::TLibNuclide(const QString& AName, double AHalfLife, THalfLifeType AHLType, double AGamma,
                         TNucType ANucType)
    : HalfLife(AHalfLife), HLUnit(AHLType), Gamma(AGamma), NucType(ANucType)
{
    SetName(AName);
    // A new nuclide starts as available; in Copy this state is then replaced by that of the
    // source.
    NuclideState.Include(TNuclideStates::nsAvailable);
}

// For a nuclide described by its activity: half-life and Gamma are 0, and the unit is seconds.
TLibNuclide::TLibNuclide(const QString& AName, double AActivity, double AdActivity)
    : TLibNuclide(AName, 0, THalfLifeType::hlSecond, 0, TNucType())
{
    Activity = AActivity;
    dActivity = AdActivity;
}

void TLibNuclide::SetName(const QString& AName)
{
    FName = AName;
}

std::unique_ptr<TLibNuclide> TLibNuclide::Copy(const TLibNuclide* Nuclide)
{
    // CopyFrom fills this blank nuclide, so a null source throws ENuclideError, unlike in
    // TNuclideLine::Copy.
    auto copy = std::make_unique<TLibNuclide>(QString(), 0, THalfLifeType::hlSecond, 0, TNucType());
    copy->CopyFrom(Nuclide);
    return copy;
}

// The copy is deep: the lines are cloned, and the two nuclides can be edited apart. OnLineChange
// is not taken over, as it ties a nuclide to its library.
void TLibNuclide::CopyFrom(const TLibNuclide* Nuclide)
{
    if (!Nuclide)
        throw ENuclideError("Invalid copy constructor parameters!");
    // Without this test a copy onto itself would clear FLines and then find no lines left to copy.
    if (Nuclide == this)
        return;
    FName = Nuclide->FName;
    FSortType = Nuclide->FSortType;
    HalfLife = Nuclide->HalfLife;
    HLUnit = Nuclide->HLUnit;
    DHLPlus = Nuclide->DHLPlus;
    DHLMinus = Nuclide->DHLMinus;
    Gamma = Nuclide->Gamma;
    NucType = Nuclide->NucType;
    NuclideState = Nuclide->NuclideState;
    NaturalConcentration = Nuclide->NaturalConcentration;
    Activity = Nuclide->Activity;
    AprActivity = Nuclide->AprActivity;
    ContributionDose = Nuclide->ContributionDose;
    dActivity = Nuclide->dActivity;
    dAprActivity = Nuclide->dAprActivity;
    dContributionDose = Nuclide->dContributionDose;
    dActivityRandom = Nuclide->dActivityRandom;
    dActivitySys = Nuclide->dActivitySys;
    Area = Nuclide->Area;
    dArea = Nuclide->dArea;
    MassPart = Nuclide->MassPart;
    dMassPart = Nuclide->dMassPart;
    MDA = Nuclide->MDA;
    CID = Nuclide->CID;
    IdentificationState = Nuclide->IdentificationState;
    Mass = Nuclide->Mass;
    dMass = Nuclide->dMass;
    FLines.clear();
    for (const auto& line : Nuclide->FLines)
        FLines.push_back(TNuclideLine::Copy(line.get()));
    FBadNuclides = Nuclide->FBadNuclides;
}

// Sorts at once and in ascending order; lines with equal keys keep their order. AddLine appends
// without regard to FSortType, so lines added later stay at the end until this is called again.
void TLibNuclide::SetSortType(TSortLineType Value)
{
    FSortType = Value;
    if (Value == TSortLineType::slEnergy)
        std::stable_sort(FLines.begin(), FLines.end(),
                         [](const auto& a, const auto& b) { return a->Energy < b->Energy; });
    else
        std::stable_sort(FLines.begin(), FLines.end(),
                         [](const auto& a, const auto& b) { return a->Yeld < b->Yeld; });
}

// The index is the position in FLines, which shifts with sorting and deleting and can differ from
// the line's LineIndex. The reference is valid until that line is removed.
TNuclideLine& TLibNuclide::GetNucLine(int Index) const
{
    if (Index < 0 || Index >= LineCount())
        throw ENuclideError(QStringLiteral("Invalid line index - %1 nuclide - %2 linescount - %3")
                                .arg(Index)
                                .arg(FName)
                                .arg(LineCount())
                                .toStdString());
    return *FLines[static_cast<std::size_t>(Index)];
}

void TLibNuclide::AddLine(std::unique_ptr<TNuclideLine> Line)
{
    if (!Line)
        return;
    // A line without an index gets its position at the time of adding, so the fourth line gets 3.
    // A line that has one, such as a copy from another nuclide, keeps it.
    if (Line->LineIndex < 0)
        Line->LineIndex = LineCount();
    FLines.push_back(std::move(Line));
    // Called after the insertion, so the listener already finds the line in the nuclide.
    if (OnLineChange)
        OnLineChange(*FLines.back(), true);
}

void TLibNuclide::DeleteLine(int LineIdx)
{
    if (LineIdx < 0 || LineIdx >= LineCount())
        return;
    // Called before the erase, because the erase destroys the line that the listener is given.
    if (OnLineChange)
        OnLineChange(*FLines[static_cast<std::size_t>(LineIdx)], false);
    FLines.erase(FLines.begin() + LineIdx);
}

double TLibNuclide::SumIntens() const
{
    double sum = 0;
    for (const auto& line : FLines)
        sum += line->LibYeld;
    return sum;
}

int TLibNuclide::NucTypeCount() const
{
    // The result is the number of the lowest type in the set, not a count, since the loop stops at
    // the first type found. With none found it is 5.
    for (int i = 0; i <= static_cast<int>(TNucTypes::ntAuxiliary); ++i)
        if (NucType.Contains(static_cast<TNucTypes>(i)))
            return i;
    return 5;
}

double TLibNuclide::AtomicMass() const
{
    // The name is split at '+', '-' and 'M', and the second piece is read as the mass: "Cs-137"
    // gives 137. A piece that is not a number gives 0.
    const QString word = ExtractWord(2, FName, u"+-M");
    bool ok = false;
    const double mass = word.toDouble(&ok);
    return ok ? mass : 0.0;
}

// Takes the first line closer than EnergyTolerance and returns its stored LineIndex, not its
// position in FLines.
int TLibNuclide::LineIdxByEnergy(double Energy) const
{
    for (const auto& line : FLines)
        if (std::fabs(line->Energy - Energy) < EnergyTolerance)
            return line->LineIndex;
    return -1;
}

TNuclideLine* TLibNuclide::LineByEnergy(double Energy, double Delta) const
{
    for (const auto& line : FLines)
        if (std::fabs(line->Energy - Energy) <= Delta)
            return line.get();
    return nullptr;
}

void TLibNuclide::CalcArea()
{
    double area = 0, variance = 0;
    for (const auto& line : FLines) {
        area += line->Area;
        // Errors add in quadrature, as for independent areas: 3 and 4 give 5.
        variance += line->dArea * line->dArea;
    }
    Area = area;
    dArea = std::sqrt(variance);
}

void TLibNuclide::RecalcActivity()
{
    // Unlike in CalcArea, the errors of the lines are added up linearly here; quadrature is used
    // only at the end, to join the area part with the yield part.
    double area = 0, dAreaSum = 0, yeld = 0, dYeldSum = 0;
    for (const auto& line : FLines) {
        area += line->Area;
        dAreaSum += line->dArea;
        yeld += line->Yeld;
        dYeldSum += line->dYeld;
    }
    // Without a yield there is nothing to divide by, so both results are set to 0 and no older
    // values remain.
    if (yeld == 0) {
        Activity = 0;
        dActivity = 0;
        return;
    }
    Activity = area / yeld;
    // Area 200 with error 10 and yield 0.5 with error 0.05 give activity 400, error parts 10 / 0.5
    // = 20 and 0.05 * 200 / 0.25 = 40, and so a total error of about 44.7.
    dActivity = std::sqrt(std::pow(dAreaSum / yeld, 2) + std::pow(dYeldSum * area / (yeld * yeld), 2));
}

QString TLibNuclide::HalfLifeAsString(const QString& ALanguage) const
{
    QString number;
    // A half-life of 0 falls outside this range and is written with an exponent, like very short
    // and very long ones.
    if (HalfLife >= 0.1 && HalfLife <= 9999)
        number = FormatFloat(u"###0.0#", HalfLife, TFormatSettings());
    else
        number =
            QStringLiteral("    ") + FloatToStrF(HalfLife, TFloatFormat::ffExponent, 2, 2, TFormatSettings());
    // "Russian" has to match exactly, including case; another language name gives the English
    // unit.
    const QString unit =
        ALanguage == QLatin1String("Russian") ? HalfLifeUnitTextRu(HLUnit) : HalfLifeUnitTextEn(HLUnit);
    return number + QStringLiteral(" (") + unit + QLatin1Char(')');
}

double TLibNuclide::HalfLifeInSeconds() const
{
    return HalfLife * HalfLifeUnitSeconds(HLUnit);
}

// ---- TLibrary

TLibrary::TLibrary(const QString& AName) : Name(AName) {}

std::unique_ptr<TLibrary> TLibrary::Copy(const TLibrary* ALibrary)
{
    auto copy = std::make_unique<TLibrary>();
    // A null source gives an empty library, so the caller gets an object in either case.
    if (!ALibrary)
        return copy;
    // CopyFrom does not take over the name, file name and version, so they are set here.
    copy->Name = ALibrary->Name;
    copy->FFileName = ALibrary->FFileName;
    copy->Version = ALibrary->Version;
    copy->CopyFrom(ALibrary);
    return copy;
}

void TLibrary::SetActivityType(TActivityType Value)
{
    FActivityType = Value;
    for (auto& n : FNuclides)
        n->ActivityType = Value;
}

int TLibrary::LineCount() const
{
    int count = 0;
    for (const auto& n : FNuclides)
        count += n->LineCount();
    return count;
}

TLibNuclide* TLibrary::GetNuclideByIdx(int Idx) const
{
    // An index out of range gives null, which lets GetNuclide pass on the -1 of a failed search
    // without a test of its own.
    return Idx >= 0 && Idx < NucCount() ? FNuclides[static_cast<std::size_t>(Idx)].get() : nullptr;
}

TLibNuclide* TLibrary::GetNuclide(const QString& Name) const
{
    return GetNuclideByIdx(GetNuclideIdx(Name));
}

int TLibrary::GetNuclideIdx(const QString& Name) const
{
    // The search runs from the end, so among nuclides of equal name the one added last is found.
    for (int i = NucCount() - 1; i >= 0; --i)
        if (FNuclides[static_cast<std::size_t>(i)]->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TLibrary::AddNuclide(std::unique_ptr<TLibNuclide> ANuclide)
{
    if (!ANuclide)
        return;
    if (!IsUnmarkedPseudoNuclide(ANuclide->Name()))
        Changes.Include(TLibraryChange::lcAddNuclide);
    // Called before the insertion: the listener receives the new nuclide but does not find it in
    // the list yet.
    if (OnLibraryChange)
        OnLibraryChange(*this, ANuclide.get(), nullptr);
    // The hook holds a plain pointer to this library, so the nuclide must not report line changes
    // after the library is gone.
    ANuclide->OnLineChange = [this](TNuclideLine& line, bool added) { LineChanged(line, added); };
    FNuclides.push_back(std::move(ANuclide));
}

// Sets no change flag, raises no event and installs no line hook, so a library filled this way is
// not marked as edited by the additions.
void TLibrary::AppendDirectly(std::unique_ptr<TLibNuclide> ANuclide)
{
    FNuclides.push_back(std::move(ANuclide));
}

void TLibrary::LineChanged(TNuclideLine& Line, bool AddLine)
{
    Changes.Include(AddLine ? TLibraryChange::lcAddLine : TLibraryChange::lcDeleteLine);
    // For a line change the nuclide argument is null, and for a nuclide change the line is, which
    // is how a listener tells them apart.
    if (OnLibraryChange)
        OnLibraryChange(*this, nullptr, &Line);
}

void TLibrary::InsertNuclide(const TLibNuclide& ANuclide, bool Replace)
{
    const int existing = GetNuclideIdx(ANuclide.Name());
    if (existing >= 0) {
        if (!Replace)
            return;
        // The old nuclide is deleted and the copy appended, so a replaced nuclide moves to the end
        // of the list and the listener hears of a removal and an addition.
        DelNuclide(existing);
    }
    AddNuclide(TLibNuclide::Copy(&ANuclide));
}

void TLibrary::AddNuclideFromLibrary(const TLibrary& SourceLib, int Idx, bool Replace)
{
    if (const TLibNuclide* n = SourceLib.GetNuclideByIdx(Idx))
        InsertNuclide(*n, Replace);
}

void TLibrary::AddNuclideFromLibrary(const TLibrary& SourceLib, const QString& Name, bool Replace)
{
    if (const TLibNuclide* n = SourceLib.GetNuclide(Name))
        InsertNuclide(*n, Replace);
}

void TLibrary::DelNuclide(int Idx)
{
    if (Idx < 0 || Idx >= NucCount())
        return;
    // Ownership is moved out first, so that the nuclide has left the list but is still alive when
    // the listener gets it. It is destroyed when this method returns.
    std::unique_ptr<TLibNuclide> removed = std::move(FNuclides[static_cast<std::size_t>(Idx)]);
    FNuclides.erase(FNuclides.begin() + Idx);
    Changes.Include(TLibraryChange::lcDeleteNuclide);
    if (OnLibraryChange)
        OnLibraryChange(*this, removed.get(), nullptr);
}

void TLibrary::CopyFrom(const TLibrary* ALibrary)
{
    // A copy onto itself has to stop here, before Clear touches the list that is to be copied.
    if (!ALibrary || ALibrary == this)
        return;
    Clear();
    RefDate = ALibrary->RefDate;
    RefTime = ALibrary->RefTime;
    FFlagIfLibtca = ALibrary->FFlagIfLibtca;
    for (const auto& n : ALibrary->FNuclides)
        AppendDirectly(TLibNuclide::Copy(n.get()));
}

void TLibrary::CopyFrom(const TLibrary* ALibrary, const QString& ANuclides)
{
    if (!ALibrary || ALibrary == this)
        return;
    Clear();
    // The result follows the order of the names, not that of the source. Unknown names are
    // skipped, and a name given twice is copied twice.
    for (const QString& name : SplitWords(ANuclides, kNameSeparators))
        if (const TLibNuclide* n = ALibrary->GetNuclide(name))
            AppendDirectly(TLibNuclide::Copy(n));
    FFlagIfLibtca = ALibrary->FFlagIfLibtca;
}

// Nuclides go in through AddNuclide here, so they are hooked and reported, unlike in the other two
// overloads. Without ConsiderLines the filter is called with a null line and must accept it.
void TLibrary::CopyFrom(const TLibrary* ALibrary, const TLibraryFilter& NuclideFilter, bool ConsiderLines)
{
    if (!ALibrary || !NuclideFilter || ALibrary == this)
        return;
    Clear();
    for (const auto& source : ALibrary->FNuclides) {
        if (ConsiderLines) {
            // The copy has no line hook until AddNuclide, so adding its lines raises no events. It
            // starts without lines and is dropped if none passes the filter.
            auto copy = TLibNuclide::Copy(source.get());
            copy->ClearLines();
            for (int i = 0; i < source->LineCount(); ++i)
                if (NuclideFilter(*source, &source->GetNucLine(i)))
                    copy->AddLine(TNuclideLine::Copy(&source->GetNucLine(i)));
            if (copy->LineCount() > 0)
                AddNuclide(std::move(copy));
        } else if (NuclideFilter(*source, nullptr)) {
            AddNuclide(TLibNuclide::Copy(source.get()));
        }
    }
}

TNuclideLine* TLibrary::FindLine(const QString& NuclideName, double Energy) const
{
    for (const auto& n : FNuclides) {
        if (n->Name().compare(NuclideName, Qt::CaseInsensitive) != 0)
            continue;
        // Energies match when they differ by less than 0.0005: 661.6572 finds a line at 661.657.
        // If one nuclide has no such line, the search goes on to the next of the same name.
        for (int i = 0; i < n->LineCount(); ++i)
            if (std::fabs(n->GetNucLine(i).Energy - Energy) < 0.0005)
                return &n->GetNucLine(i);
    }
    return nullptr;
}

void TLibrary::SetRequired(const TLibrary* ALibrary)
{
    if (!ALibrary)
        return;
    // Marks are added and none is taken away, so ClearRequired has to come first when the
    // selection should hold just these nuclides.
    for (auto& n : FNuclides)
        if (ALibrary->GetNuclideIdx(n->Name()) >= 0)
            n->SetRequired(true);
}

void TLibrary::SetRequired(const QString& ANuclides)
{
    const QStringList names = SplitWords(ANuclides, kNameSeparators);
    for (auto& n : FNuclides)
        if (names.contains(n->Name(), Qt::CaseInsensitive))
            n->SetRequired(true);
}

void TLibrary::AddIfRequired(const TLibrary& ALibrary)
{
    for (const auto& source : ALibrary.FNuclides) {
        if (!source->Required())
            continue;
        // A nuclide already present keeps its own data and is merely marked; a missing one is
        // copied together with its mark.
        if (TLibNuclide* own = GetNuclide(source->Name()))
            own->SetRequired(true);
        else
            AppendDirectly(TLibNuclide::Copy(source.get()));
    }
}

bool TLibrary::HasRequired() const
{
    return std::any_of(FNuclides.begin(), FNuclides.end(), [](const auto& n) { return n->Required(); });
}

void TLibrary::ClearRequired()
{
    for (auto& n : FNuclides)
        n->SetRequired(false);
}

void TLibrary::DeleteNotRequired()
{
    // Removes directly from the list: Changes and OnLibraryChange do not learn of it, unlike with
    // DelNuclide.
    std::erase_if(FNuclides, [](const auto& n) { return !n->Required(); });
}

QString TLibrary::GetRequiredNames() const
{
    QStringList names;
    for (const auto& n : FNuclides)
        if (n->Required())
            names.append(n->Name());
    // The semicolon is one of kNameSeparators, so the text can be given back to SetRequired or
    // CopyFrom.
    return names.join(QLatin1Char(';'));
}

void TLibrary::ClearAprioriActivity()
{
    for (auto& n : FNuclides) {
        n->AprActivity = 0;
        n->dAprActivity = 0;
    }
}

void TLibrary::FilterLibrary(const QString& ANuclides)
{
    // An empty list means no filter and leaves the library whole, instead of emptying it.
    if (ANuclides.isEmpty())
        return;
    std::erase_if(FNuclides,
                  [&](const auto& n) { return !ANuclides.contains(n->Name(), Qt::CaseSensitive); });
}

void TLibrary::FilterLibrary(double BeginEnergy, double EndEnergy)
{
    // Both loops run backwards, because a deletion shifts the positions after it and a forward
    // loop would skip the next element.
    for (int i = NucCount() - 1; i >= 0; --i) {
        TLibNuclide& n = *FNuclides[static_cast<std::size_t>(i)];
        for (int k = n.LineCount() - 1; k >= 0; --k) {
            const double e = n.GetNucLine(k).Energy;
            // Both ends of the energy range are kept.
            if (e < BeginEnergy || e > EndEnergy)
                n.DeleteLine(k);
        }
        // This also removes a nuclide that had no lines before the filter.
        if (n.LineCount() == 0)
            DelNuclide(i);
    }
}

void TLibrary::CalcNuclideArea()
{
    for (auto& n : FNuclides)
        n->CalcArea();
}

void TLibrary::RecalcNuclideActivity()
{
    for (auto& n : FNuclides)
        n->RecalcActivity();
}

void TLibrary::CalcSummActivity(double ErrorLevel, double& SummActivity, double& dSummActivity) const
{
    double sum = 0, variance = 0;
    for (const auto& n : FNuclides) {
        // Nuclides whose relative error reaches ErrorLevel per cent are left out: at level 50, an
        // activity of 10 with error 5 is skipped and one with error 4 counts.
        if (IsWithinPercent(n->Activity, n->dActivity, ErrorLevel))
            continue;
        sum += n->Activity;
        variance += n->dActivity * n->dActivity;
    }
    SummActivity = sum;
    dSummActivity = std::sqrt(variance);
}

void TLibrary::NulidesFromUnidentified()
{
    TLibNuclide* unidentified = GetNuclide(QStringLiteral("Unidentified"));
    if (!unidentified)
        return;
    auto compton = CreateNuclide(QStringLiteral("Compton"), 0, THalfLifeType::hlSecond, 0, TNucType());
    auto backScattering =
        CreateNuclide(QStringLiteral("BackScattering"), 0, THalfLifeType::hlSecond, 0, TNucType());
    // Running backwards keeps the remaining positions valid while lines are deleted.
    for (int i = unidentified->LineCount() - 1; i >= 0; --i) {
        const TNuclideLine& line = unidentified->GetNucLine(i);
        if (line.LineType == TLineType::lnCompton)
            compton->AddLine(TNuclideLine::Copy(&line));
        else if (line.LineType == TLineType::lnBackScattering)
            backScattering->AddLine(TNuclideLine::Copy(&line));
        else
            continue;
        // The line is deleted after its copy was made, as the reference taken above ends with it.
        unidentified->DeleteLine(i);
    }
    if (compton->LineCount() > 0) {
        compton->CalcArea();
        compton->IdentificationState = TIdentificationState::isUnidentified;
        AddNuclide(std::move(compton));
    }
    if (backScattering->LineCount() > 0) {
        // The backward loop added the lines in reverse, and this puts them in ascending energy
        // order.
        backScattering->SetSortType(TSortLineType::slEnergy);
        backScattering->CalcArea();
        backScattering->IdentificationState = TIdentificationState::isUnidentified;
        AddNuclide(std::move(backScattering));
    }
    // The pointer is still good after the two additions, because the list holds pointers and its
    // growth does not move the nuclides themselves.
    if (unidentified->LineCount() == 0) {
        // The position is looked up by address, not by name, so that exactly the nuclide emptied
        // above is deleted.
        const auto it = std::find_if(FNuclides.begin(), FNuclides.end(),
                                     [&](const auto& n) { return n.get() == unidentified; });
        DelNuclide(static_cast<int>(it - FNuclides.begin()));
    }
}

template <typename Key> void TLibrary::SortDescendingBy(Key key)
{
    // The sort is stable, so nuclides with equal keys keep their order, and sorting by one key
    // after another refines the result.
    std::stable_sort(FNuclides.begin(), FNuclides.end(),
                     [&](const auto& a, const auto& b) { return key(*a) > key(*b); });
}

void TLibrary::SortByActivity()
{
    SortDescendingBy([](const TLibNuclide& n) { return n.Activity; });
}

void TLibrary::SortByArea()
{
    SortDescendingBy([](const TLibNuclide& n) { return n.Area; });
}

void TLibrary::SortByDoseContribution()
{
    SortDescendingBy([](const TLibNuclide& n) { return n.ContributionDose; });
}

void TLibrary::SortByNucName()
{
    // The names compare as the 8-bit texts the library file holds, byte by byte.
    const bool ascending = SortType == TSortType::slAsc;
    // Names are encoded anew at each comparison; the fields of the nuclides are not changed.
    // Swapping the operands for descending order keeps equal names in their present order.
    std::stable_sort(FNuclides.begin(), FNuclides.end(), [ascending](const auto& a, const auto& b) {
        const QByteArray ka = AnsiBytes(a->Name());
        const QByteArray kb = AnsiBytes(b->Name());
        return ascending ? ka < kb : kb < ka;
    });
}

bool TLibrary::HasUnidentified() const
{
    for (const auto& n : FNuclides)
        if (n->Name().compare(QLatin1String("Unidentified"), Qt::CaseInsensitive) == 0)
            return n->LineCount() > 0;
    return false;
}

QStringList TLibrary::NuclideNames() const
{
    QStringList names;
    for (const auto& n : FNuclides)
        names.append(n->Name());
    return names;
}

QString TLibrary::NuclideNamesString(const QString& HalfLifeSeparator, const QString& NuclideSeparator,
                                     const QString& Language, bool IncludeHalfLife) const
{
    QStringList parts;
    // With ": " as HalfLifeSeparator, a half-life of 30.17 years reads "Cs-137: 30.17 (year)" in
    // English.
    for (const auto& n : FNuclides)
        parts.append(IncludeHalfLife ? n->Name() + HalfLifeSeparator + n->HalfLifeAsString(Language)
                                     : n->Name());
    return parts.join(NuclideSeparator);
}

// The caller owns the new nuclide; it belongs to no library until it is handed to AddNuclide or
// AppendDirectly.
std::unique_ptr<TLibNuclide> TLibrary::CreateNuclide(const QString& AName, double AHalfLife,
                                                     THalfLifeType AHLType, double AGamma, TNucType ANucType)
{
    return std::make_unique<TLibNuclide>(AName, AHalfLife, AHLType, AGamma, ANucType);
}

std::unique_ptr<TNuclideLine> TLibrary::CreateLine()
{
    return std::make_unique<TNuclideLine>();
}
