#pragma once
// "Preferences": the columns, display, calculation and general options of Dovazovizi on four tabs
// with "Ok", "Apply" and "Cancel". A thin window over TPreferencesLogic.

#include "EfOptions.h"

#include <QDialog>
#include <QToolButton>

#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTabWidget;

namespace dovaz {

// A colour button: a click chooses another colour; its menu offers "Automatic" (the default colour)
// and "Other Colors...".
class TColorButton : public QToolButton
{
    Q_OBJECT
    // The colour is what the button edits: a dialog tells a change of it by this property.
    Q_PROPERTY(uint color READ Color USER true)
public:
    TColorButton(TColor automatic, bool russian, QWidget* parent = nullptr);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    void SetTexts(bool russian);

private:
    void ChooseOther();
    QAction* FAutomaticAction;
    QAction* FOtherAction;
    TColor FColor = 0;
    TColor FAutomatic;
};

struct TOptionsTexts
{
    QString Caption, Columns, Display, Calculation, General, Ok, Apply, Cancel;
    QString Nuclide, SourceNuclide;
    QStringList LinesColumns, SourcesColumns;
    QString ScaleGroup, ScaleColor, Scale, AdditionalScale, CurveGroup, CurveColor, ErrorCurveColor, ErrorCurves,
        BackgroundColor, ShowEnergy, SnapMarker;
    QString DataSource, UseEtalons, Manual, IdentifyLines, AddDeclared, CorrectionFile, UseCorrection, TcWarning,
        CalcWarning;
    QString LoadCurrent, LanguageGroup, SrcbookGroup, MaterialsGroup, ConfidenceGroup, UseConfigSigma, SigmaLabel;
    QString SrcbookFilter, TcFilter;
    static TOptionsTexts English();
    static TOptionsTexts Russian();
};

class TFrmOptions : public QDialog
{
    Q_OBJECT
public:
    TFrmOptions(TDovazSession& session, TPreferencesHost host, QWidget* parent = nullptr);
    TPreferencesLogic& Logic() { return FLogic; }
    // "Apply": the fields into the logic, then into the settings; the dialog's own texts follow
    // a language switched by it.
    void ApplyOptions();

private:
    // Every text of the dialog goes through a binding that sets it now and again after Apply
    // switches the language.
    void Bind(std::function<void(const TOptionsTexts&)> apply);
    template <typename TWidget> TWidget* Text(TWidget* widget, QString TOptionsTexts::*text);
    QCheckBox* Check(QString TOptionsTexts::*text, const char* name);
    QLabel* Label(QString TOptionsTexts::*text);
    QGroupBox* Group(QString TOptionsTexts::*text, const char* name);
    void SetTexts();

    void Load();
    void Take();
    void ColourPath(QLineEdit* edit, bool folder);
    QWidget* ColumnsTab();
    QWidget* DisplayTab();
    QWidget* CalculationTab();
    QWidget* GeneralTab();

    TDovazSession& FSession;
    TPreferencesLogic FLogic;
    const TOptionsTexts* FTexts;
    std::vector<std::function<void(const TOptionsTexts&)>> FTextBindings;
    bool FLoading = false;

    QTabWidget* FPages;
    QListWidget* chklstEfficiency;
    QListWidget* chklstEtalons;
    TColorButton* ClrBtnGrid;
    TColorButton* ClrBtnAppCurve;
    TColorButton* ClrBtnErCorve;
    TColorButton* ClrBtnBackGnd;
    QCheckBox* chkShowGrid;
    QCheckBox* chkAdScale;
    QCheckBox* chkShowErrorCurves;
    QCheckBox* chkShowEnergyVal;
    QCheckBox* chkSnapMarker;
    QCheckBox* chkEtalons;
    QCheckBox* chkManual;
    QCheckBox* chkIdentifyLines;
    QCheckBox* chkAddDeclare;
    QCheckBox* chkUseTc;
    QLineEdit* edtTcFile;
    QToolButton* btnTcFile;
    QCheckBox* chkShowTcWarning;
    QCheckBox* chkShowCalcWarning;
    QCheckBox* chkLoadCurrentData;
    QLineEdit* edtLangdir;
    QComboBox* cbbLang;
    QLineEdit* edtSrcbook;
    QLineEdit* edtDBMaterials;
    QCheckBox* chkConfigConfInterval;
    QSpinBox* spedtConfInterval;
};

// Opens the preferences; true when they were closed with "Ok".
bool ShowPreferences(QWidget* parent, TDovazSession& session, TPreferencesHost host = {});

} // namespace dovaz
