#pragma once
// The trees of the Dovazovizi main window: the lines tree (sections with their lines, check boxes
// for validity, cells for geometry, material and detector), the sources tree of the open
// calibration-source file and the manual-input page with its list of measured lines. Each is
// rebuilt from the document after a change; the rows hold section numbers and positions, never
// the document's objects.

#include "DovazSettings.h"
#include "DovazTreeTexts.h"

#include <QAbstractItemModel>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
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

class TDovazLanguage;

// Roles of the rows' data: the section number, the line's position, energy and efficiency.
enum TRowRole { rrSection = Qt::UserRole + 1, rrLine, rrEnergy, rrEffReg };

// The rows of the lines tree, computed when shown (a large calibration has ten thousand lines):
// the model reads the document it was last reset on.
class TLinesModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    TLinesModel(const TDovazLanguage& language, const TSettings& settings, QObject* parent = nullptr);
    // The document and the fitted curve as they are now: a document replaced by undo is never
    // read through a stale pointer.
    void SetDocument(std::function<const effreg::TEffEngine*()> engine, std::function<const TEffEntry*()> curve);
    void Reset();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The section and line of a row (line -1 for a section row); null when out of range.
    const effreg::TSection* SectionOf(const QModelIndex& index) const;
    const effreg::TNuclLine* LineOf(const QModelIndex& index) const;

signals:
    void SectionChecked(int sectNo, bool valid);
    void LineChecked(int sectNo, double energy, double effReg, bool valid);
    void SectionCellEdited(int sectNo, int column, const QString& text);

private:
    const TDovazLanguage& FLanguage;
    const TSettings& FSettings;
    const effreg::TEffEngine* Engine() const { return FEngine ? FEngine() : nullptr; }
    std::function<const effreg::TEffEngine*()> FEngine;
    std::function<const TEffEntry*()> FCurve;
};

class TLinesTree final : public QTreeView {
    Q_OBJECT
public:
    TLinesTree(TDovazLanguage& language, TSettings& settings, QWidget* parent = nullptr);
    // Shows the document again; expanded sections and the current row stay.
    void Rebuild(const effreg::TEffEngine& engine);
    TLinesModel& Model() { return *FModel; }
    // Number of section rows.
    int SectionCount() const { return FModel->rowCount(); }
    // The section of the current row (a line row: its section), -1 for none.
    int FocusedSection() const;
    // The sections of the selected rows (a line row: its section) in the document's order; the
    // current row's section when no row is selected.
    std::vector<int> SelectedSections() const;
    // The line of the current row: its section, energy and efficiency; false for a section row.
    bool FocusedLine(int& sectNo, double& energy, double& effReg) const;
    // Makes the row of this line (or section, with energy < 0) current.
    void FocusLine(int sectNo, double energy, double effReg);
    // Shows the columns of the settings.
    // Widens every column narrower than its title in the language shown (Russian titles are
    // longer than the default widths); wider columns keep the width the user gave them.
    void FitTitles();
    void ApplyColumns();
    // The "Columns" menu of the tree's pop-up.
    class QMenu* ColumnsMenu(QWidget* parent);

signals:
    void SectionExpanded(int sectNo, bool expanded);
    void FocusChanged();

private:
    const TDovazLanguage& FLanguage;
    TSettings& FSettings;
    TLinesModel* FModel;
    bool FBuilding = false;
};

class TSourcesTree final : public QTreeWidget {
    Q_OBJECT
public:
    TSourcesTree(TDovazLanguage& language, TSettings& settings, QWidget* parent = nullptr);
    void Rebuild(const TSourceStorage& storage);
    // The set and source of the current row when it is a source row.
    bool FocusedSource(QString& setName, QString& sourceName) const;
    void ApplyColumns();
    class QMenu* ColumnsMenu(QWidget* parent);

private:
    const TDovazLanguage& FLanguage;
    TSettings& FSettings;
};

// The manual-input page.
class TManualPage final : public QWidget {
    Q_OBJECT
public:
    TManualPage(TDovazLanguage& language, QWidget* parent = nullptr);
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
