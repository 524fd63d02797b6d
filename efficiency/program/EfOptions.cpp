/*
 * Edits the preferences on a copy and hands them to the session in one pass. The constructor takes
 * the settings and the coincidence-correction state, the setters change the copy and keep its
 * values consistent, and Apply writes it back. The host hooks run between the writes in Apply, so
 * a hook sees just the settings written before it, and moving a hook changes what it sees.
 * SetUseTc and SetLanguageDir also write into the session at once, and dropping this object does
 * not undo them.
 */
#include "EfOptions.h"

#include "DovazSession.h"
#include "LLibrary.h"
#include "MessageBox.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace dovaz {

namespace {


void Call(const std::function<void()>& f)
{
    if (f)
        f();
}

} // namespace

// A stored language that is not offered leaves SelectedLanguage empty, and Apply then keeps the
// stored one.
TPreferencesLogic::TPreferencesLogic(TDovazSession& session, TPreferencesHost host)
    : Values(session.Settings), FSession(session), FHost(std::move(host))
{
    const effreg::TCommonData& c = session.Engine().CommonData;
    TcCorrection = c.TcCorrection;
    TcFileName = c.TcFileName;
    FillLanguages();
    SelectedLanguage = FLanguages.contains(Values.Language, Qt::CaseInsensitive) ? Values.Language : QString();
}

void TPreferencesLogic::SetShowGrid(bool on)
{
    Values.ShowMainGrid = on;
    // The second scale comes back from the settings in force, not from the copy. With it on in the
    // settings, unticking and reticking the main scale gives false, then true.
    Values.ShowAdditionalGrid = on && FSession.Settings.ShowAdditionalGrid;
}

void TPreferencesLogic::SetUseConfigSigma(bool on)
{
    Values.UseConfigSigma = on;
}

void TPreferencesLogic::SetSigma(int sigma)
{
    Values.Sigma = std::clamp(sigma, 1, 3);
}

void TPreferencesLogic::SetViewEtalons(bool on)
{
    // Unticking this source while the manual one is off gives false || !false, so it stays on.
    Values.ViewEtalonsPage = on || !Values.ViewManualPage;
}

void TPreferencesLogic::SetViewManual(bool on)
{
    Values.ViewManualPage = on || !Values.ViewEtalonsPage;
}

void TPreferencesLogic::SetUseTc(bool on)
{
    // Set even when the switch keeps its value, so the next Apply rebuilds the library. The
    // engine's switch changes here, its library not before Apply.
    FChangeTc = true;
    TcCorrection = on;
    FSession.Engine().CommonData.TcCorrection = on;
}

void TPreferencesLogic::SetTcFile(const QString& file)
{
    FChangeTc = FChangeTc || file != TcFileName;
    TcFileName = file;
}

bool TPreferencesLogic::PathExists(const QString& path, bool folder)
{
    const QFileInfo info(path);
    return !path.isEmpty() && (folder ? info.isDir() : info.isFile());
}

void TPreferencesLogic::FillLanguages()
{
    // The program's texts are built in, in these two languages; a language file of the folder
    // names no language the program could show.
    FLanguages = QStringList{QStringLiteral("English"), QStringLiteral("Russian")};
}

void TPreferencesLogic::SetLanguageDir(const QString& dir)
{
    // The folder is kept (the settings file names it), and the interface keeps its language.
    Values.LanguageDir = dir;
    // Apply does not copy LanguageDir, so this line is what puts it into the settings.
    FSession.Settings.LanguageDir = dir;
}

void TPreferencesLogic::Apply()
{
    TSettings& s = FSession.Settings;
    // Columns.
    s.LinesColumns = Values.LinesColumns;
    s.LinesColumns[0] = true; // the nuclide column always shows
    s.SourcesColumns = Values.SourcesColumns;
    s.SourcesColumns[0] = true;
    Call(FHost.ApplyColumns);
    // Plot.
    s.GridColor = Values.GridColor;
    s.FirstColor = Values.FirstColor;
    s.CurveColor = Values.CurveColor;
    s.ErrorCurveColor = Values.ErrorCurveColor;
    s.ShowMainGrid = Values.ShowMainGrid;
    s.ShowAdditionalGrid = Values.ShowAdditionalGrid;
    s.ShowErrCurve = Values.ShowErrCurve;
    s.ShowEnHint = Values.ShowEnHint;
    s.SnapMarkers = Values.SnapMarkers;
    s.ViewEtalonsPage = Values.ViewEtalonsPage;
    s.ViewManualPage = Values.ViewManualPage;

    // The true-coincidence correction of the calculation.
    effreg::TEffEngine& e = FSession.Engine();
    e.CommonData.TcCorrection = TcCorrection;
    e.CommonData.TcFileName = TcFileName;
    if (FChangeTc && e.NuclLibrary) {
        // Starting from the uncorrected copy keeps a new correction from landing on an earlier
        // one, and with the switch off this restore alone removes the correction. An empty copy is
        // not used, as it would leave the library without nuclides.
        if (e.NonCorrectNuclLibrary && e.NonCorrectNuclLibrary->NucCount() > 0) {
            e.NuclLibrary->Clear();
            e.NuclLibrary->CopyFrom(e.NonCorrectNuclLibrary.get());
        }
        if (TcCorrection && QFileInfo(TcFileName).isFile()) {
            try {
                e.CorrectLibrary();
            } catch (const std::exception& ex) {
                // An unreadable correction file leaves the library uncorrected.
                MessageBox::Error(FSession.Tr(ErrorCaption), QString::fromUtf8(ex.what()));
            }
        }
        FChangeTc = false;
    }

    s.IdentifyLines = Values.IdentifyLines;
    s.AddDecladedNucls = Values.AddDecladedNucls;
    Call(FHost.ShowSourcePages);
    s.MaterialsMDB = Values.MaterialsMDB;
    s.SrcbookEXE = Values.SrcbookEXE;
    s.LoadConfigData = Values.LoadConfigData;
    // Without a chosen language (or with one the program does not have) the language stays.
    if (FLanguages.contains(SelectedLanguage, Qt::CaseInsensitive))
        s.Language = SelectedLanguage;
    s.UseConfigSigma = Values.UseConfigSigma;
    // Values is public and can be changed without SetSigma, so the range 1..3 is enforced again.
    s.Sigma = std::clamp(Values.Sigma, 1, 3);
    if (FHost.SetLanguage)
        FHost.SetLanguage(s.Language);
    Call(FHost.Refresh);
    s.WarningTcMessage = Values.WarningTcMessage;
    s.WarningNoCalcMessage = Values.WarningNoCalcMessage;
    FSession.Changed();
}

} // namespace dovaz
