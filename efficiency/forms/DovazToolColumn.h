#pragma once
// The tool column at the right of the Dovazovizi main window: panels of buttons (view, file,
// approximation, edit) and the five filter panels (energy, uncertainty, geometries, detectors,
// materials). The check lists show the document's filter lists; a click hands the ticked values on.

#include "DovazFilters.h"

#include <QScrollArea>

#include <vector>

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QListWidget;
class QVBoxLayout;

namespace dovaz {

class TDovazLanguage;
struct TMainTexts;

class TToolColumn final : public QScrollArea {
    Q_OBJECT
public:
    TToolColumn(TDovazLanguage& language, QWidget* parent = nullptr);

    // A panel of buttons for these actions, its caption in the language in force.
    QGroupBox* AddPanel(const char* name, QString TMainTexts::*caption, const std::vector<QAction*>& actions);
    // The filter panels below the button panels.
    void AddFilterPanels(QAction* applyUncertainty, QAction* skipUncertainty);

    // As wide as the widest panel (again after the texts changed): the column scrolls up and down,
    // never sideways.
    void FitWidth();

    // Refills the controls from the document and the settings (the lists only while there are no
    // zones: with zones the filters are held).
    void Fill(const effreg::TEffEngine& engine, const TSettings& settings);

signals:
    void ListTicked(dovaz::TFilterKind kind, const QStringList& ticked);
    void ApplyToAllChanged(bool on);
    void MaxDEffChanged(double value);
    void EnergyFilterChanged(bool on);
    void EnergyLimitsChanged(double minEng, double maxEng, bool run);

private:
    QListWidget* AddList(const char* panel, const char* list, QString TMainTexts::*caption, TFilterKind kind);
    QGroupBox* NewPanel(const char* name, QString TMainTexts::*caption);

    TDovazLanguage& FLanguage;
    QVBoxLayout* FLayout;
    QCheckBox* FApplyAll = nullptr;
    QDoubleSpinBox* FMaxDEff = nullptr;
    QCheckBox* FUseEnergy = nullptr;
    QDoubleSpinBox* FMinEng = nullptr;
    QDoubleSpinBox* FMaxEng = nullptr;
    QListWidget* FGeometries = nullptr;
    QListWidget* FDetectors = nullptr;
    QListWidget* FMaterials = nullptr;
    std::vector<QWidget*> FFilterControls;
    bool FFilling = false;
};

} // namespace dovaz
