/*
 * Reads nuclides, decay branches and emission lines from the Isotrove database into the nuclide
 * model. Connect or Attach must come first: they store the connection and determine the layout
 * number, which later decides which text columns are read. Lookups by name go through Locate,
 * which turns a name and an optional number into a row number for the queries that follow.
 * LoadLines also derives the gamma constant and the absent total intensities, and GetLines filters
 * its result by line type.
 */
#include "IsoDataModule.h"

#include "CConnectedToBase.h"
#include "IsoEnsdfFunctions.h"
#include "IsoGammaConst.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cmath>

namespace {

// A NULL and a column that the result does not have both read as 0, so callers cannot tell either
// from a stored zero. Text and Integer follow the same rule with an empty string and 0.
double Real(const QSqlQuery& q, const char* column)
{
    const QVariant v = q.value(QString::fromLatin1(column));
    return v.isNull() ? 0.0 : v.toDouble();
}

QString Text(const QSqlQuery& q, const char* column)
{
    const QVariant v = q.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

int Integer(const QSqlQuery& q, const char* column)
{
    const QVariant v = q.value(QString::fromLatin1(column));
    return v.isNull() ? 0 : v.toInt();
}

} // namespace

int TIsoData::Connect(const QString& folder)
{
    // The old connection is dropped first, so a failed attempt leaves the object disconnected.
    FDb.reset();
    QString name = QStringLiteral("Isotrove"), dir = folder;
    std::optional<TDbConnection> connection;
    try {
        if (!ConnectToBase(name, dir, QString(), GlobalRegKey(), connection, true) || !connection) {
            FError = QStringLiteral("Incorrect connection to database Isotrove");
            return -4;
        }
    } catch (const std::exception& e) {
        FError = QString::fromStdString(e.what());
        return -4;
    }
    Attach(std::move(*connection));
    return 0;
}

void TIsoData::Attach(TDbConnection connection)
{
    // The layout must be known before any read, because GetNuclide and LoadLines choose columns by
    // FVersion.
    FDb.emplace(std::move(connection));
    DetectVersion();
}

void TIsoData::DetectVersion()
{
    const QStringList tables = FDb->Tables();
    auto hasTable = [&](const char* t) {
        for (const QString& name : tables)
            if (name.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // The tests run from the lowest layout to the highest and the last hit wins: a database with
    // the EFormat column but no DDecay_Branch gets 3, whichever of the two tables it has.
    FVersion = 0;
    if (hasTable("DecaysSuppl"))
        FVersion = 1;
    if (hasTable("DecaysMetastable"))
        FVersion = 2;
    if (FDb->HasColumn(QStringLiteral("Nuclides"), QStringLiteral("EFormat")))
        FVersion = 3;
    if (FDb->HasColumn(QStringLiteral("Decays"), QStringLiteral("DDecay_Branch")))
        FVersion = 4;
}

// Case is ignored in the name, a nonzero number must match too, and of several rows the lowest
// number is taken. No connection gives the same empty result as no match, which is why GetNuclide,
// GetDecays and LoadLines do not test FDb themselves.
std::optional<int> TIsoData::Locate(const QString& name, int number)
{
    if (!FDb)
        return std::nullopt;
    QSqlQuery q = number != 0
                      ? FDb->Query(QStringLiteral("SELECT Nuclides_Num FROM Nuclides WHERE UPPER(Full_Name) = UPPER(?) "
                                                  "AND Nuclides_Num = ? ORDER BY Nuclides_Num"),
                                   {name, number})
                      : FDb->Query(QStringLiteral("SELECT Nuclides_Num FROM Nuclides WHERE UPPER(Full_Name) = UPPER(?) "
                                                  "ORDER BY Nuclides_Num"),
                                   {name});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

// Every path that returns -1 does so before the first field is written, so the caller's nuclide is
// then unchanged.
int TIsoData::GetNuclide(const QString& name, int number, TNuclide* nuclide)
{
    if (!nuclide)
        return -1;
    const std::optional<int> row = Locate(name, number);
    if (!row)
        return -1;
    QSqlQuery q = FDb->Query(QStringLiteral("SELECT * FROM Nuclides WHERE Nuclides_Num = ?"), {*row});
    if (!q.next())
        return -1;
    nuclide->Number = Integer(q, "Nuclides_Num");
    nuclide->Name = Text(q, "Full_Name");
    nuclide->A = Integer(q, "A");
    nuclide->Z = Integer(q, "Z");
    nuclide->HalfLifeSeconds = Real(q, "T_sec");
    const QString halfLife = Text(q, "T1_2");
    nuclide->IsStable = halfLife.toLower().contains(QStringLiteral("stable"));
    // The threshold keeps a zero or missing half-life out of the division and gives a decay
    // constant of 0 instead; 10 s gives about 0.0693 per second.
    nuclide->Lambda = nuclide->HalfLifeSeconds > 1e-11 ? std::log(2.0L) / nuclide->HalfLifeSeconds : 0.0L;
    nuclide->HalfLifeText = halfLife;
    bool ok = true;
    nuclide->HalfLife = LeadingNumber(halfLife, &ok);
    nuclide->HalfLifeUnit = ok ? TimeUnitFromText(halfLife) : etuNoData; // an unreadable text: no data
    if (nuclide->HalfLifeUnit == etuStable) {
        nuclide->HalfLife = -1;
    } else if (nuclide->HalfLifeUnit == etuEv) {
        // The width is read from the text again, replacing the leading number, and is converted to
        // a time; the unit must change with it.
        nuclide->HalfLife = TimeToSeconds(WidthInEv(halfLife), etuEv);
        nuclide->HalfLifeUnit = etuSec;
    } else if (nuclide->HalfLifeUnit >= etuMsec && nuclide->HalfLifeUnit <= etuPsec) {
        // The range test depends on the order of the enumerators between etuMsec and etuPsec. The
        // value is converted before the unit is overwritten, because the conversion needs the old
        // unit.
        nuclide->HalfLife = TimeToSeconds(nuclide->HalfLife, nuclide->HalfLifeUnit);
        nuclide->HalfLifeUnit = etuSec;
    }
    nuclide->HalfLifeMinus = Real(q, "DT_Minus");
    nuclide->HalfLifePlus = Real(q, "DT_Plus");
    // The format columns are read from layout 3 on; with a lower one these fields keep what the
    // caller's nuclide already held.
    if (FVersion >= 3)
        nuclide->HalfLifeUncertainty = UncertaintyFromText(Text(q, "DTFormat"));
    nuclide->Metastable = Integer(q, "MetaStable");
    nuclide->LevelEnergy = Real(q, "Energy");
    if (FVersion >= 3)
        nuclide->LevelEnergyOffset = EnergyOffsetFromText(Text(q, "EFormat"));
    nuclide->LevelEnergyError = Real(q, "DEnergy");
    if (FVersion >= 3)
        nuclide->LevelEnergyUncertainty = UncertaintyFromText(Text(q, "DEnergyFormat"));
    return 0;
}

int TIsoData::GetDecay(int decayNumber, TDecay* decay)
{
    if (!decay || !FDb)
        return -1;
    QSqlQuery q = FDb->Query(QStringLiteral("SELECT * FROM Decays WHERE Decays_Num = ?"), {decayNumber});
    if (!q.next())
        return -1;
    decay->Number = Integer(q, "Decays_Num");
    // The table holds percent and the model a fraction: 85 becomes 0.85.
    decay->Branching = static_cast<long double>(Real(q, "Decay_Branch")) / 100.0L;
    decay->Mode = Text(q, "Decay_Mode");
    decay->Spin = Text(q, "J");
    decay->Energy = Real(q, "Energy");
    return 0;
}

int TIsoData::GetDecays(const TNuclide* nuclide, int direction, TDecays* decays)
{
    if (!decays)
        return -2;
    if (!nuclide)
        return -1;
    const std::optional<int> row = Locate(nuclide->Name, nuclide->Number);
    if (!row)
        return -1;
    // The list is emptied only once the nuclide is found, so an error return leaves the old
    // branches in place.
    decays->Clear();
    // A column name cannot be a bound parameter, so one of two fixed names is inserted and the row
    // number is bound. Any direction other than 0 selects the branches that start from the
    // nuclide.
    QSqlQuery q = FDb->Query(QStringLiteral("SELECT Decays_Num, Nuclides_Num, Child_Num FROM Decays WHERE %1 = ? ORDER BY Decays_Num")
                                 .arg(direction == 0 ? QStringLiteral("Child_Num") : QStringLiteral("Nuclides_Num")),
                             {*row});
    // Parent and child are references with just a number and a name; the name stays empty when the
    // row does not exist.
    auto reference = [this](int number) {
        auto n = std::make_unique<TNuclide>();
        QSqlQuery r = FDb->Query(QStringLiteral("SELECT Full_Name FROM Nuclides WHERE Nuclides_Num = ?"), {number});
        n->Number = number;
        if (r.next())
            n->Name = r.value(0).toString();
        return n;
    };
    while (q.next()) {
        auto decay = std::make_unique<TDecay>();
        if (GetDecay(q.value(0).toInt(), decay.get()) < 0)
            continue;
        decay->Parent = reference(q.value(1).toInt());
        decay->Child = reference(q.value(2).toInt());
        decays->Add(std::move(decay));
    }
    return 0;
}

int TIsoData::LoadLines(TNuclide* nuclide, double threshold)
{
    if (!nuclide)
        return -3;
    const std::optional<int> row = Locate(nuclide->Name, nuclide->Number);
    if (!row)
        return -3;
    // This column is looked up directly and not inferred from the layout number.
    const bool hasXLineType = FDb->HasColumn(QStringLiteral("Lines"), QStringLiteral("XLineType"));
    QSqlQuery name = FDb->Query(QStringLiteral("SELECT Full_Name FROM Nuclides WHERE Nuclides_Num = ?"), {*row});
    // Lines carry the name as the database spells it, which can differ in case from the one the
    // caller gave.
    const QString fullName = name.next() ? name.value(0).toString() : nuclide->Name;
    QSqlQuery q = FDb->Query(QStringLiteral("SELECT * FROM Lines WHERE Nuclides_Num = ? ORDER BY Energy"), {*row});
    nuclide->Lines.Clear();
    while (q.next()) {
        iso::TLine l;
        l.NuclideNumber = Integer(q, "Nuclides_Num");
        l.DecayNumber = Integer(q, "Decays_Num");
        l.LevelNumber = Integer(q, "Levels_Num");
        l.FinalLevelNumber = Integer(q, "FinLevels_Num");
        l.NuclideName = fullName;
        l.LineType = LineTypeFromText(Text(q, "LineType"));
        if (hasXLineType)
            l.XLineType = Text(q, "XLineType");
        l.Energy = Real(q, "Energy");
        l.EnergyError = Real(q, "DEnergy");
        l.Intensity = Real(q, "I");
        l.IntensityError = Real(q, "DI");
        l.TotalIntensity = Real(q, "IT");
        l.TotalIntensityError = Real(q, "DIT");
        if (FVersion >= 3) {
            l.EnergyOffset = EnergyOffsetFromText(Text(q, "EFormat"));
            l.EnergyUncertainty = UncertaintyFromText(Text(q, "DEnergyFormat"));
            l.IntensityUncertainty = UncertaintyFromText(Text(q, "DIFormat"));
            l.TotalIntensityUncertainty = UncertaintyFromText(Text(q, "DITFormat"));
        }
        l.Emission = l.Intensity;
        nuclide->Lines.Add(l);
    }
    // The gamma constant is computed here from the lines as read, before absent total intensities
    // are filled in.
    CalcGammaConstant(nuclide, threshold);
    FillTotalIntensities(nuclide);
    return 0;
}

int TIsoData::GetLines(TNuclide* nuclide, std::uint16_t typeMask, double threshold)
{
    if (const int r = LoadLines(nuclide, threshold); r < 0)
        return r;
    // The gamma constant and the totals were computed from the full set, so filtering does not
    // change them. A mask of 5 keeps types 0 and 2.
    if (typeMask != 0)
        for (int i = nuclide->Lines.Count() - 1; i >= 0; --i) {
            // Running from the end keeps the indexes still to be visited valid after a deletion.
            // Types above 15 have no bit in the 16-bit mask and are dropped.
            const int type = nuclide->Lines.GetItem(i)->LineType;
            if (type > 15 || !(typeMask & (1u << type)))
                nuclide->Lines.Delete(i);
        }
    return 0;
}

// Estimates an absent total intensity by balancing the line's starting level: what feeds the
// level, less what other type 0 lines already carry away. Results are stored in place, so a total
// filled for one line enters the balance of the lines after it.
void TIsoData::FillTotalIntensities(TNuclide* nuclide)
{
    if (!nuclide)
        return;
    iso::TLines& lines = nuclide->Lines;
    for (int i = 0; i < lines.Count(); ++i) {
        iso::TLine& li = *lines.GetItem(i);
        // Only type 0 lines that belong to a decay and have neither a total nor an uncertainty
        // mark for it are filled; stored totals are kept.
        if (li.LineType != 0 || li.TotalIntensity != 0 || li.TotalIntensityUncertainty != 0 || li.DecayNumber == 0)
            continue;
        double feed = 0, feedVar = 0, out = 0, outVar = 0;
        for (int j = 0; j < lines.Count(); ++j) {
            if (j == i)
                continue;
            const iso::TLine& lj = *lines.GetItem(j);
            // Lines of other types count as feeding the level they are recorded with, by their
            // plain intensity.
            if (lj.LineType != 0 && lj.LevelNumber == li.LevelNumber) {
                feed += lj.Intensity;
                feedVar += lj.IntensityError * lj.IntensityError;
            }
            // Type 0 lines that end on this level feed it with their total intensity.
            if (lj.LineType == 0 && lj.FinalLevelNumber == li.LevelNumber) {
                feed += lj.TotalIntensity;
                feedVar += lj.TotalIntensityError * lj.TotalIntensityError;
            }
            if (lj.LineType == 0 && lj.LevelNumber == li.LevelNumber && lj.DecayNumber != 0) {
                out += lj.TotalIntensity;
                outVar += lj.TotalIntensityError * lj.TotalIntensityError;
            }
        }
        // With 90 and 5 coming in and 60 going out the line gets 35; a negative balance becomes 0.
        // The errors add in quadrature for both sides, so 3 and 4 give 5.
        li.TotalIntensity = std::max(feed - out, 0.0);
        li.TotalIntensityError = std::sqrt(feedVar + outVar);
        // The mark shows that the total is an estimate from the balance and not a value read from
        // the table.
        li.TotalIntensityUncertainty = euLT;
    }
}
