#pragma once
// The preferences of Dovazovizi without the window: the columns of the two trees, the plot's
// colours and scales, the sources of calibration data, the true-coincidence correction of the
// calculation, the warnings, the start-up file, the folders and programs, the language and the
// confidence interval. The dialog edits a copy; Apply writes it into the settings (saved with them
// when the program closes) and the calculation. The language folder and the true-coincidence switch
// act at once, as the user changes them.

#include "DovazSettings.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace dovaz {

class TDovazSession;

struct TPreferencesHost
{
    std::function<void()> ApplyColumns;    // rebuild the trees' columns from the settings
    std::function<void()> ShowSourcePages; // show or hide the source pages by the settings
    std::function<void()> Refresh;         // plot, manual input list and lines tree
    // Switch the interface to a language ("English", "Russian", or another language file's name);
    // empty: the built-in texts.
    std::function<void(const QString&)> SetLanguage;
};

class TPreferencesLogic
{
public:
    TPreferencesLogic(TDovazSession& session, TPreferencesHost host = {});

    // The values edited (a copy of the settings until Apply).
    TSettings Values;
    bool TcCorrection = false;
    QString TcFileName;

    // The tree column ticks: lines columns 1..11 and source columns 1..3.
    static constexpr int LinesTicks = LinesColumnCount - 1;
    static constexpr int SourceTicks = SourcesColumnCount - 1;

    // "Scale" ticked or not: "Additional scale" follows it and the setting in force.
    void SetShowGrid(bool on);
    // The confidence interval of the configuration: the spin edit is free exactly when unticked.
    void SetUseConfigSigma(bool on);
    bool SigmaEnabled() const { return !Values.UseConfigSigma; }
    void SetSigma(int sigma);
    // The two data sources: one stays ticked.
    void SetViewEtalons(bool on);
    void SetViewManual(bool on);
    // The true-coincidence switch acts on the calculation at once; the file waits for Apply.
    void SetUseTc(bool on);
    void SetTcFile(const QString& file);
    bool TcChanged() const { return FChangeTc; }
    // Whether a path names an existing file (or folder): the dialog shows the others in red.
    static bool PathExists(const QString& path, bool folder = false);

    // The language folder is kept as a setting; the interface keeps its language (its texts are
    // built in: no language file is read).
    void SetLanguageDir(const QString& dir);
    // The languages offered: the program's own, English and Russian.
    const QStringList& Languages() const { return FLanguages; }
    // The language chosen in the list; empty when none is.
    QString SelectedLanguage;

    // Writes every value into the settings and the calculation; with a changed true-coincidence
    // switch or file the library is derived again from the uncorrected one.
    void Apply();

private:
    void FillLanguages();

    TDovazSession& FSession;
    TPreferencesHost FHost;
    QStringList FLanguages;
    bool FChangeTc = false;
};

} // namespace dovaz
