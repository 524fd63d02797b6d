#include "DovazCalcDriver.h"

#include "DovazSession.h"
#include "LLibrary.h"
#include "LTcFileHelper.h"
#include "MessageBox.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace dovaz {

namespace {

// The default questions' caption; they are asked only without the main window, whose questions
// are the dialogs of TDovazCalcQuestions in the interface language.
const QString Attention = QStringLiteral("Attention");

using TText = TDovazSession::TText;

// The messages of a calculation that built nothing, in both languages.
constexpr TText NoCalculationDataText{
    "There is no data to calculate the efficiency registration with the selected source '%1'! "
    "Select a different source, check the energy calibration, or nuclides library!",
    "Нет данных для расчёта регистрации эффективности по выбранному источнику '%1'! "
    "Выберите другой источник, проверьте калибровку по энергии или библиотеку нуклидов!"};
constexpr TText IdentifyLinesHintText{
    "\r\nAlso, you may need to check the \"Identify lines\" in the calculation of efficiency: \"Option\" -> "
    "\"Preferences\" -> \"Effitsientsy calculation\" -> \"Identify lines\".",
    "\r\nВозможно, нужно также отметить \"Идентифицировать линии\" в расчёте эффективности: \"Настройки\" -> "
    "\"Параметры...\" -> \"Расчёт эффективности\" -> \"Идентифицировать линии\"."};
constexpr TText NotFiniteText{
    "These lines got no finite efficiency and are left out of the plot and the approximation (check the "
    "activities and the half-life units of the nuclide library):\n%1",
    "Для этих линий эффективность не получилась конечной, они не попадут на график и в аппроксимацию "
    "(проверьте активности и единицы периодов полураспада в библиотеке нуклидов):\n%1"};
constexpr TText NotInLibraryText{
    "These nuclides are not in the nuclide library, so none of their lines gets an efficiency:\n%1",
    "Этих нуклидов нет в библиотеке нуклидов, ни одна их линия не получит эффективность:\n%1"};
constexpr TText LeftOutOfLibraryText{
    "These nuclides were left out of the nuclide library, so none of their lines gets an efficiency:\n%1",
    "Эти нуклиды не включены в библиотеку нуклидов, ни одна их линия не получит эффективность:\n%1"};
constexpr TText IncorrectCalculationDataText{
    "Incorrect data entered for the calculation of the efficiency! Check them.",
    "Для расчёта эффективности введены неверные данные! Проверьте их."};

// A colour for a new group of results: its nuclide's colour while no section of the document has
// it, else the first of a set of well-separated colours that none has, so that two groups of the
// same nuclide never share a colour on the plot.
TColor DistinctColor(const effreg::TEffEngine& e, TColor wanted)
{
    const auto used = [&](TColor c) {
        return std::any_of(e.EffNuclideList.begin(), e.EffNuclideList.end(),
                           [c](const auto& s) { return s->Nuclide.Color == c; });
    };
    if (!used(wanted))
        return wanted;
    // Blue-green-red values: red, blue, green, orange, purple, teal, brown, magenta, olive, navy.
    static constexpr TColor others[] = {0x0000E0, 0xE00000, 0x00A000, 0x0080FF, 0x800080,
                                        0x808000, 0x204080, 0xC000C0, 0x008080, 0x800000};
    for (const TColor c : others)
        if (!used(c))
            return c;
    return wanted;
}

int HighestRelative(const effreg::TEffEngine& e)
{
    int highest = 0;
    for (const auto& s : e.EffNuclideList)
        highest = std::max(highest, static_cast<int>(s->Nuclide.RelativeNucl));
    return highest;
}

// A source whose lines are all in sections already: calculating it again builds nothing, silently.
bool AlreadyInSections(const effreg::TEffEngine& e, const TSourceSet* set, const QString& sourceName)
{
    const TStandartSource* source = set ? set->GetSourceByName(sourceName) : nullptr;
    if (!source)
        return false;
    for (int i = 0; i < source->NuclideCount(); ++i)
        for (const auto& l : e.NuclLinesList)
            if (l->AddToEff &&
                l->NuclName.compare(source->GetNuclideByIdx(i)->Name, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// The names the library does not hold (ignoring case), each once, in the order given.
QStringList NotInLibrary(const TLibrary& library, const QStringList& names)
{
    QStringList missing;
    for (const QString& name : names)
        if (!name.isEmpty() && !library.HasNuclide(name) && !missing.contains(name, Qt::CaseInsensitive))
            missing << name;
    return missing;
}

// A line the engine named for this call that no section took: free again, its name given back
// unless the spectrum program had named it.
void FreeLine(effreg::TNuclLine& line)
{
    line.AddToEff = false;
    line.IfIdent = false;
    if (!line.AprIdent)
        line.NuclName.clear();
}

bool IsUndefined(const QString& name)
{
    return name.isEmpty() || name.compare(QLatin1String("Undefined"), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- default answers

std::optional<double> ICalcQuestions::AskWeight()
{
    return std::nullopt;
}
std::optional<double> ICalcQuestions::AskVolume()
{
    return std::nullopt;
}

ICalcQuestions::TGeometryAnswer ICalcQuestions::AskGeometry(bool& alwaysShow)
{
    alwaysShow = true;
    switch (MessageBox::Question(
        Attention,
        QStringLiteral("Different geometry parameters in the spectrum and in the etalon sources file.\n"
                       "Take the geometry from spectrum (Yes) or from etalon sources file (No)?"),
        mbYesNoCancel, mbYes)) {
    case mbYes:
        return TGeometryAnswer::FromSpectrum;
    case mbNo:
        return TGeometryAnswer::FromSourceFile;
    default:
        return TGeometryAnswer::Cancel;
    }
}

bool ICalcQuestions::AskMissingGeometry(bool& alwaysShow)
{
    alwaysShow = true;
    return MessageBox::Question(
               Attention,
               QStringLiteral("Missing name of geometry in etalons file!\nTake the geometry from spectrum?"),
               mbOkCancel, mbOk) == mbOk;
}

ICalcQuestions::TReplaceAnswer ICalcQuestions::AskReplace(const QString& nuclide, const QString& sectionName)
{
    switch (MessageBox::Question(
        Attention,
        QStringLiteral(
            "Nuclide %1 is already contained in the section %2 Do you want to replace (Yes) or add (No) it?")
            .arg(nuclide, sectionName),
        mbYesNoCancel, mbNo)) {
    case mbYes:
        return TReplaceAnswer::Replace;
    case mbNo:
        return TReplaceAnswer::Add;
    default:
        return TReplaceAnswer::Cancel;
    }
}

bool ICalcQuestions::AskContinueWithoutCorrection()
{
    return MessageBox::Show({TMsgKind::Warning, Attention,
                             QStringLiteral("No geometry or detector in correction library!\r\n"
                                            "Continue the calculation without correction?"),
                             mbYesNo, mbNone}) == mbYes;
}

// ---- the calculation

struct TCalcDriver::TRun
{
    TCalcType Type = TCalcType::CAutomatically;
    int Code = 0;
    QString SourceName;
    const TSourceSet* Set = nullptr;
    std::optional<double> Weight; // g
    std::optional<double> Volume; // ml
    bool Relative = false;
    int Counter = 0;
};

bool TCalcDriver::CalcFromSource(const QString& setName, const QString& sourceName)
{
    return Run(TCalcType::CAutomatically, setName, sourceName, {}, QString(), false);
}

bool TCalcDriver::CalcManually(const std::vector<effreg::TNuclLine*>& chosen, const QString& identification,
                               bool relative)
{
    return Run(TCalcType::CManually, QString(), ManualySourceName, chosen, identification, relative);
}

bool TCalcDriver::CalcDeclared()
{
    return Run(TCalcType::CDeclare, QString(), ManualySourceName, {}, QString(), false);
}

bool TCalcDriver::CalcDeclaredNuclides()
{
    effreg::TEffEngine& e = FSession.Engine();
    const TSourceStorage* declared = e.DeclareSs();
    if (!declared)
        return false;
    FSession.PutToUndoList();
    bool any = false;
    std::vector<int> built;
    for (int i = 0; i < declared->SetsCount(); ++i) {
        const TSourceSet* set = declared->GetSetByIndex(i);
        const TStandartSource* source = set ? set->GetSourceByIndex(0) : nullptr;
        const TSourceNuclide* nuclide = source ? source->GetNuclideByIdx(0) : nullptr;
        if (!nuclide || !(nuclide->Activity > 0))
            continue;
        FSession.Settings.MActivity = nuclide->Activity;
        FSession.Settings.DMActivity = 100.0 * nuclide->dActivity / nuclide->Activity;
        FSession.Settings.DateAt = set->AttDate();
        ManualySourceName = source->SourceName;
        if (CalcDeclared()) {
            any = true;
            built.insert(built.end(), FBuilt.begin(), FBuilt.end());
        }
    }
    FBuilt = built;
    return any;
}

bool TCalcDriver::Run(TCalcType type, const QString& setName, const QString& sourceName,
                      const std::vector<effreg::TNuclLine*>& chosen, const QString& identification,
                      bool relative)
{
    FBuilt.clear();
    effreg::TEffEngine& e = FSession.Engine();
    TSettings& settings = FSession.Settings;
    if (!e.NuclLibrary)
        return false;

    TRun run;
    QStringList missing;
    run.Type = type;
    run.SourceName = sourceName;
    run.Relative = relative;
    if (type == TCalcType::CAutomatically) {
        if (setName.isEmpty())
            return false;
        run.Set = e.SourceSets->GetSetByName(setName);
        QStringList names;
        if (const TStandartSource* source = run.Set ? run.Set->GetSourceByName(sourceName) : nullptr)
            for (int i = 0; i < source->NuclideCount(); ++i)
                names << source->GetNuclideByIdx(i)->Name;
        missing = NotInLibrary(*e.NuclLibrary, names);
        run.Code = e.CalcEfficiency(setName, sourceName, settings.IdentifyLines);
    } else {
        if (type == TCalcType::CManually && chosen.empty())
            return false;
        // The first relative section gets group 2 at least: group 1 means an absolute activity.
        if (relative)
            run.Counter = std::max(HighestRelative(e), 1);
        effreg::TNuclLines list;
        auto take = [&list](const effreg::TNuclLine& m) {
            auto l = std::make_unique<effreg::TNuclLine>();
            l->NuclName = m.NuclName;
            l->SetLibEnergy(m.LibEnergy());
            list.push_back(std::move(l));
        };
        if (type == TCalcType::CManually) {
            for (effreg::TNuclLine* m : chosen) {
                if (!m)
                    continue;
                if (IsUndefined(m->NuclName))
                    m->NuclName = identification;
                take(*m);
            }
        } else {
            for (auto& m : e.NuclLinesList) {
                if (m->NuclName.isEmpty())
                    m->NuclName = ManualySourceName;
                if (m->NuclName.compare(ManualySourceName, Qt::CaseInsensitive) == 0)
                    take(*m);
            }
        }
        if (type == TCalcType::CManually) {
            QStringList names;
            for (const auto& l : list)
                names << l->NuclName;
            missing = NotInLibrary(*e.NuclLibrary, names);
        }
        run.Code = list.empty()
                       ? 1
                       : e.CalcEfficiency(list, settings.MActivity, settings.DMActivity, settings.DateAt);
    }
    // The lines of a nuclide the library lacks are left out: said, whatever the calculation gives;
    // a nuclide the library left out for its half-life unit is named with why and with its lines.
    if (!missing.isEmpty()) {
        QStringList absent, leftOut, parts;
        for (const QString& name : missing) {
            const QString why = FSession.LeftOutOfLibrary(name);
            (why.isEmpty() ? absent : leftOut) << (why.isEmpty() ? name : why);
        }
        if (!absent.isEmpty())
            parts << FSession.Tr(NotInLibraryText).arg(absent.join(u'\n'));
        if (!leftOut.isEmpty())
            parts << FSession.Tr(LeftOutOfLibraryText).arg(leftOut.join(u'\n'));
        MessageBox::Warning(FSession.Tr(AttentionCaption), parts.join(QStringLiteral("\n\n")));
    }

    switch (run.Code) {
    case 1:
    case 2:
        if (settings.WarningNoCalcMessage && !(run.Code == 1 && AlreadyInSections(e, run.Set, sourceName))) {
            QString text;
            if (run.Code == 1) {
                text = FSession.Tr(NoCalculationDataText).arg(run.SourceName);
                if (!settings.IdentifyLines)
                    text += FSession.Tr(IdentifyLinesHintText);
            } else {
                text = FSession.Tr(IncorrectCalculationDataText);
            }
            MessageBox::Warning(FSession.Tr(AttentionCaption), text);
        }
        // Lines the engine named for this call but no section took are free again.
        e.ResetIdentificationNotAdd();
        return false;
    case -10:
    case -20: {
        const std::optional<double> value =
            run.Code == -10 ? FQuestions->AskWeight() : FQuestions->AskVolume();
        if (!value || !(*value > 0)) {
            e.ResetIdentificationNotAdd();
            return false;
        }
        if (run.Code == -10)
            run.Weight = *value;
        else
            run.Volume = *value * 1000.0; // litres asked, millilitres kept
        break;
    }
    case -2:
        if (DiffGeometry == 0 || DiffGeometry == 1) {
            bool always = true;
            switch (FQuestions->AskGeometry(always)) {
            case ICalcQuestions::TGeometryAnswer::FromSpectrum:
                DiffGeometry = always ? 0 : 2;
                break;
            case ICalcQuestions::TGeometryAnswer::FromSourceFile:
                DiffGeometry = always ? 1 : 3;
                break;
            case ICalcQuestions::TGeometryAnswer::Cancel:
                e.ResetIdentificationNotAdd();
                return false;
            }
        }
        break;
    case -1:
        if (!settings.NoGeometryWarn) {
            bool always = true;
            if (!FQuestions->AskMissingGeometry(always)) {
                e.ResetIdentificationNotAdd();
                return false;
            }
            if (!always)
                settings.NoGeometryWarn = true;
        }
        break;
    default:
        break;
    }

    // The corrections in force are taken off while the sections are built and put back on after,
    // so that they cover the new sections as well.
    // The container's comes off first: it may need the materials database and throws with
    // nothing changed.
    bool edgeApplied = false, containerApplied = false;
    double edgeEnergy = 0, edgeCoefficient = 1;
    if (e.CanCorrectionContainer(containerApplied) && containerApplied)
        e.CorrectionContainer(settings.Language, false);
    else
        containerApplied = false;
    if (e.CanCorrectionEdge(edgeApplied, edgeEnergy, edgeCoefficient) && edgeApplied)
        e.SkipCorrectionEdge();
    else
        edgeApplied = false;

    const bool built = BuildSections(run);

    if (edgeApplied)
        e.CorrectionEdge();
    if (containerApplied)
        e.CorrectionContainer(settings.Language, true, true);
    return built;
}

bool TCalcDriver::BuildSections(TRun& run)
{
    effreg::TEffEngine& e = FSession.Engine();
    const TSettings& settings = FSession.Settings;
    bool result = false;
    std::unique_ptr<effreg::TTcFile> tcFile;
    bool tcLoaded = false;
    QStringList notFinite;

    for (std::size_t i = 0; i < e.NuclLinesList.size(); ++i) {
        const effreg::TNuclLine& first = *e.NuclLinesList[i];
        if (!first.IfIdent || first.AddToEff)
            continue;
        auto section = std::make_unique<effreg::TSection>();
        effreg::TNuclide& nuclide = section->Nuclide;
        nuclide.NuclName = first.NuclName;
        nuclide.RelativeNucl = 1;
        section->CommonData = e.CommonData;
        const bool setGeometry = run.Type == TCalcType::CAutomatically && run.Set && run.Code != -1 &&
                                 (DiffGeometry == 1 || DiffGeometry == 3);
        section->CommonData.Geometry = setGeometry ? run.Set->Geometry : e.CommonData.Geometry;
        if (run.Type == TCalcType::CAutomatically && run.Set) {
            section->Thick = run.Set->Thick;
            section->DThick = run.Set->dThick;
        }
        section->SourceName = run.SourceName;
        section->SectName =
            QStringLiteral("[%1;%2;%3]")
                .arg(section->CommonData.Detector, section->CommonData.Geometry, section->SourceName);
        // Numbers stay distinct after deletions: always above every number in use.
        section->SectNo = e.NextSectNo();
        nuclide.Color = DistinctColor(e, e.ColorScheme ? e.ColorScheme->GetColor(nuclide.NuclName)
                                                       : RGBColor(QRandomGenerator::global()->bounded(250),
                                                                  QRandomGenerator::global()->bounded(250),
                                                                  QRandomGenerator::global()->bounded(250)));

        std::vector<effreg::TNuclLine*> taken;
        bool unnamedByPeer = false;
        for (std::size_t j = i; j < e.NuclLinesList.size(); ++j) {
            effreg::TNuclLine& m = *e.NuclLinesList[j];
            if (m.NuclName != nuclide.NuclName || !m.IfIdent || m.AddToEff)
                continue;
            nuclide.AddLine(effreg::TNuclLine::Copy(&m));
            if (nuclide.Activity == 0)
                nuclide.Activity = m.NuclAct;
            if (nuclide.DActivity == 0)
                nuclide.DActivity = m.NuclDAct;
            m.AddToEff = true;
            taken.push_back(&m);
            unnamedByPeer = unnamedByPeer || !m.AprIdent;
        }
        // A section that is not built gives its own lines back: they can be calculated again. The
        // lines of the nuclides after it keep what the engine gave them, so they are built still.
        auto giveBack = [&] {
            for (effreg::TNuclLine* m : taken)
                FreeLine(*m);
        };

        // An efficiency that is not a finite number (a half-life read in the wrong unit, a zero
        // activity) can be neither plotted nor fitted: such lines stay out, free, and are named.
        std::erase_if(nuclide.LinesList, [&](const std::unique_ptr<effreg::TNuclLine>& l) {
            if (std::isfinite(l->EffReg()) && std::isfinite(l->DEffReg()))
                return false;
            notFinite
                << QStringLiteral("%1 %2 keV").arg(l->NuclName, QString::number(l->LibEnergy(), 'f', 2));
            for (effreg::TNuclLine* m : taken)
                if (m->AddToEff && m->LibEnergy() == l->LibEnergy())
                    FreeLine(*m);
            return true;
        });
        if (nuclide.LinesList.empty()) {
            giveBack();
            continue;
        }

        if (e.CommonData.TcCorrection && settings.WarningTcMessage && unnamedByPeer) {
            if (!tcLoaded) {
                tcLoaded = true;
                tcFile = std::make_unique<effreg::TTcFile>();
                try {
                    tcFile->LoadFromFile(e.CommonData.TcFileName);
                } catch (const std::exception& ex) {
                    MessageBox::Error(FSession.Tr(ErrorCaption), QString::fromUtf8(ex.what()));
                    tcFile->ClearBlocks();
                }
            }
            // Only the block of this very detector and geometry counts: another detector's
            // factors are never taken in its place.
            if (!tcFile->HasBlock(section->CommonData.Detector, section->CommonData.Geometry) &&
                !FQuestions->AskContinueWithoutCorrection()) {
                // The call stops here: every line it named and no section took is free again.
                giveBack();
                e.ResetIdentificationNotAdd();
                break;
            }
        }

        if (run.Weight)
            e.CorrectToWeight(*section, *run.Weight);
        else if (run.Volume)
            e.CorrectToVolume(*section, *run.Volume);

        if (run.Relative)
            nuclide.RelativeNucl = static_cast<std::uint8_t>(std::min(++run.Counter, 255));
        if (nuclide.DActivity == 0) {
            // A nuclide given without an activity uncertainty always forms a group of its own.
            run.Counter = HighestRelative(e);
            nuclide.RelativeNucl = static_cast<std::uint8_t>(std::min(run.Counter + 1, 255));
        }

        if (e.FindNuclide(section->SectName, nuclide.NuclName)) {
            const auto answer = FQuestions->AskReplace(nuclide.NuclName, section->SectName);
            if (answer == ICalcQuestions::TReplaceAnswer::Cancel) {
                giveBack();
                e.ResetIdentificationNotAdd();
                break;
            }
            if (answer == ICalcQuestions::TReplaceAnswer::Replace) {
                for (const auto& s : e.EffNuclideList)
                    if (s->SectName == section->SectName && s->Nuclide.NuclName == nuclide.NuclName) {
                        const int old = s->SectNo;
                        // The old section's lines are free for a new calculation only through
                        // the new section, which holds them now.
                        e.DeleteNuclide(old);
                        section->SectNo = old;
                        break;
                    }
            }
        }
        FBuilt.push_back(section->SectNo);
        e.EffNuclideList.push_back(std::move(section));
        result = true;
    }
    // Said once, after every section of the call was built.
    if (!notFinite.isEmpty())
        MessageBox::Warning(FSession.Tr(AttentionCaption),
                            FSession.Tr(NotFiniteText).arg(notFinite.join(u'\n')));
    return result;
}

} // namespace dovaz
