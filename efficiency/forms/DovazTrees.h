#pragma once
// The trees of the Dovazovizi main window: the lines tree (sections with their lines, check boxes
// for validity, cells for geometry, material and detector), the sources tree of the open
// calibration-source file and the manual-input page with its list of measured lines. Each is
// rebuilt from the document after a change; the rows hold section numbers and positions, never
// the document's objects.

#include "DovazSettings.h"
#include "DovazTreeTexts.h"

#include <QTreeWidget>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

class TEffEntry;

namespace dovaz {

struct TMainTexts;

// Roles of the rows' data.
enum TRowRole { rrSection = Qt::UserRole + 1, rrLine, rrEnergy, rrEffReg };

class TLinesTree final : public QTreeWidget {
    Q_OBJECT
public:
    TLinesTree(const TMainTexts& texts, TSettings& settings, QWidget* parent = nullptr);
    // Rebuilds the rows; expanded sections and the current row stay.
    void Rebuild(const effreg::TEffEngine& engine, const TEffEntry* curve);
    // The section of the current row (a line row: its section), -1 for none.
    int FocusedSection() const;
    // The line of the current row: its section, energy and efficiency; false for a section row.
    bool FocusedLine(int& sectNo, double& energy, double& effReg) const;
    // Makes the row of this line (or section, with energy < 0) current.
    void FocusLine(int sectNo, double energy, double effReg);
    // Shows the columns of the settings.
    void ApplyColumns();
    // The "Columns" menu of the tree's pop-up.
    class QMenu* ColumnsMenu(QWidget* parent);

signals:
    void SectionChecked(int sectNo, bool valid);
    void LineChecked(int sectNo, double energy, double effReg, bool valid);
    void SectionCellEdited(int sectNo, int column, const QString& text);
    void SectionExpanded(int sectNo, bool expanded);

private:
    void ItemChanged(QTreeWidgetItem* item, int column);

    const TMainTexts& FTexts;
    TSettings& FSettings;
    bool FBuilding = false;
};

class TSourcesTree final : public QTreeWidget {
    Q_OBJECT
public:
    TSourcesTree(const TMainTexts& texts, TSettings& settings, QWidget* parent = nullptr);
    void Rebuild(const TSourceStorage& storage);
    // The set and source of the current row when it is a source row.
    bool FocusedSource(QString& setName, QString& sourceName) const;
    void ApplyColumns();
    class QMenu* ColumnsMenu(QWidget* parent);

private:
    const TMainTexts& FTexts;
    TSettings& FSettings;
};

// The manual-input page.
class TManualPage final : public QWidget {
    Q_OBJECT
public:
    TManualPage(const TMainTexts& texts, QWidget* parent = nullptr);
    // Refills the nuclide filter and the library's nuclides.
    void Fill(const effreg::TEffEngine& engine);
    // Rebuilds the list of measured lines under the filter.
    void RebuildList(const effreg::TEffEngine& engine);
    // Positions (in the document's list) of the selected measured lines.
    std::vector<int> SelectedLines() const;
    QString Identification() const;
    bool Relative() const;
    double Activity() const;
    double DActivity() const;
    double DateAt() const;
    void SetDateAt(double date);
    QString SourceName() const;
    bool CalculateEnabled() const;
    QTreeWidget* List() const { return FList; }

signals:
    void Calculate();
    void SourceNameChanged(const QString& name);

private:
    void SelectByFilter();
    void UpdateIdentification();

    QComboBox* FFilter;
    QTreeWidget* FList;
    QGroupBox* FIdentification;
    QComboBox* FLibNuclide;
    QLineEdit* FSourceName;
    QCheckBox* FRelative;
    QDoubleSpinBox* FActivity;
    QDoubleSpinBox* FDActivity;
    QDateTimeEdit* FDate;
    QPushButton* FCalculate;
    const effreg::TEffEngine* FEngine = nullptr;
};

} // namespace dovaz
