#pragma once
// TComboBoxEdit: the editable name combo of Srcbook's dialogs and cells. Its entries come from the
// reference data (TComboEntry): entries from a database are drawn in bold, the others (tag 1) in
// the regular font, while the text stays editable.

#include "ReferenceData.h"

#include <QComboBox>

#include <vector>

namespace srcbook {

class TComboBoxEdit final : public QComboBox
{
    Q_OBJECT
public:
    explicit TComboBoxEdit(QWidget* parent = nullptr);
    // Appends the entries (after the items already there), keeping the typed text.
    void AddEntries(const std::vector<TComboEntry>& entries);
    // Replaces the items by the entries, keeping the typed text.
    void SetEntries(const std::vector<TComboEntry>& entries);
    // The tag of item i (1 or 0).
    int Tag(int i) const;
    // The nuclides of the library and the database (names receives the bare names); nuclides the
    // library leaves out (an unknown half-life unit) are named once in a warning.
    void SetNuclides(TReferenceData& data, QStringList& names, const QString& libraryFile);
};

} // namespace srcbook
