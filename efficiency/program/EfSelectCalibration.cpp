/*
 * Lets the user choose, recolour and delete calibration entries, acting on the session straight
 * away. Show keeps a copy of the entry in hand and of the shown indexes; Ok drops the copied
 * entry, Cancel puts both back. Recolouring and deletion change the list itself, and Cancel does
 * not revert them. TWarningLogic stands apart and turns the answer to a question into a code or a
 * typed value.
 */
#include "EfSelectCalibration.h"

#include "DovazSession.h"
#include "LEfficiency.h"
#include "NumberFormat.h"

#include <algorithm>

namespace dovaz {

TSelectCalibrLogic::TSelectCalibrLogic(TDovazSession& session, TSelectCalibrHost host)
    : FSession(session), FHost(std::move(host))
{
}

// Defined here because the header only forward-declares TEffEntry, and unique_ptr needs the full
// type to delete it.
TSelectCalibrLogic::~TSelectCalibrLogic() = default;

void TSelectCalibrLogic::Show(bool firstTime)
{
    EnableSaveAs(false);
    FClosed = false;
    // A copy is needed because Choose sets the session's entry to null.
    FOldEntry = FSession.Entry() ? std::make_unique<TEffEntry>(*FSession.Entry()) : nullptr;
    FOldIndexes = FSession.EntryIndexes();
    if (firstTime && Count() > 0)
        Choose({0});
}

int TSelectCalibrLogic::Count() const
{
    const TEffEntryList* list = FSession.EntryList();
    return list ? list->Count() : 0;
}

QStringList TSelectCalibrLogic::Rows() const
{
    QStringList rows;
    TEffEntryList* list = FSession.EntryList();
    // Count is 0 without a list, so the null pointer is not used.
    for (int i = 0; i < Count(); ++i) {
        const TEffEntry& e = *list->GetEffEntry(i);
        rows << QString::number(i + 1) + QStringLiteral("\t\t") + e.Detector() + u'\t' + e.Geometry() + u'\t' +
                    e.POM().Name() + u'\t' + e.POM().Side();
    }
    return rows;
}

int TSelectCalibrLogic::EntryColor(int row) const
{
    const TEffEntry* e = FSession.EntryList() ? FSession.EntryList()->GetEffEntry(row) : nullptr;
    return e ? e->EfficiencyColor() : 0;
}

void TSelectCalibrLogic::Choose(const std::vector<int>& rows)
{
    TEffEntryList* list = FSession.EntryList();
    std::vector<int> shown;
    for (int row : rows) {
        const TEffEntry* e = list ? list->GetEffEntry(row) : nullptr;
        if (!e)
            continue;
        FSession.SetEntry(nullptr);
        FSession.SetStatusText(0, QStringLiteral("Geometry: ") + e->Geometry());
        FSession.SetStatusText(1, QStringLiteral("Distance, cm: ") + FloatToStr(e->Distance(), TFormatSettings()));
        shown.push_back(row);
        FSession.Settings.LoadEfa = true;
        FOkEnabled = true;
    }
    // When no given row has an entry, the shown indexes become empty, but the session's entry, the
    // status texts and FOkEnabled stay as they were.
    FSession.SetEntryIndexes(shown);
    Call(FHost.RedrawPlot);
}

void TSelectCalibrLogic::SetColor(int row, int color)
{
    if (TEffEntry* e = FSession.EntryList() ? FSession.EntryList()->GetEffEntry(row) : nullptr) {
        e->SetEfficiencyColor(color);
        Call(FHost.RedrawPlot);
    }
}

TAfterDelete TSelectCalibrLogic::DeleteEntry(int row, const std::vector<int>& selected, int current)
{
    TAfterDelete after;
    TEffEntryList* list = FSession.EntryList();
    if (!list || row < 0 || row >= list->Count()) {
        after.Selected = selected;
        after.Current = current;
        return after;
    }
    // By its place in the list: another entry of the same detector, geometry and point stays.
    list->DeleteEntry(row);
    // Drops the deleted row and moves the later ones up: with row 2 deleted, {0, 2, 3} becomes {0,
    // 2}.
    const auto follow = [row](const std::vector<int>& indexes) {
        std::vector<int> out;
        for (int i : indexes)
            if (i != row)
                out.push_back(i > row ? i - 1 : i);
        return out;
    };
    FSession.SetEntryIndexes(follow(FSession.EntryIndexes()));
    // The indexes kept for Cancel must shift too, or Cancel would show other entries.
    FOldIndexes = follow(FOldIndexes);
    after.Selected = follow(selected);
    const int count = list->Count();
    // With four rows, deleting row 1 turns current 3 into 2 and leaves current 1; deleting row 3
    // while it is current gives min(3, 2) = 2.
    after.Current = count == 0 ? -1 : (current > row ? current - 1 : std::min(current, count - 1));
    Call(FHost.RedrawPlot);
    return after;
}

void TSelectCalibrLogic::Ok()
{
    FClosed = true;
    EnableSaveAs(true);
    FOldEntry.reset();
}

void TSelectCalibrLogic::Cancel()
{
    // After Ok, or after a first Cancel that moved the copy out, a further call must not reach the
    // branch that clears LoadEfa.
    if (FClosed)
        return;
    FClosed = true;
    if (FOldEntry) {
        FSession.SetEntry(std::move(FOldEntry));
        FSession.SetEntryIndexes(FOldIndexes);
    } else {
        FSession.Settings.LoadEfa = false;
    }
    EnableSaveAs(true);
    Call(FHost.RedrawPlot);
}

// ---- the warning question

TWarningLogic::TWarningLogic(int warningType) : FType(warningType) {}

void TWarningLogic::SetValueText(const QString& text)
{
    double v = 0;
    FValue = TryStrToFloat(text.trimmed(), v, TFormatSettings()) ? v : 0;
}

double TWarningLogic::Result(TButton button, bool alwaysShow) const
{
    if (button == bCancel)
        return -3;
    // Typed values are above 0 and the codes are negative, so the caller can tell them apart. The
    // check box plays no part here, and an unreadable text, stored as 0, answers -3.
    if (AsksValue())
        return button == bSpe && FValue > 0 ? FValue : -3;
    if (button == bSpe)
        return alwaysShow ? -1 : -2;
    return alwaysShow ? -4 : -5;
}

} // namespace dovaz
