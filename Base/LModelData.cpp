/*
 * Holds curves sampled at one value per channel, and an owned, ordered list of them. Each curve's
 * array has MaxChannels entries whatever its bounds, so Left and Right limit only the interpolated
 * reading, not access by index. The list hands out raw pointers that remain its property and
 * dangle once the curve is replaced or the list is cleared.
 */
#include "LModelData.h"

#include <stdexcept>
#include <string>

TModelData::TModelData(TColor color, const QString& name, int left, int right, bool visible)
    : FColor(color), FVisible(visible), FName(name), FLeft(left), FRight(right)
{
}

std::unique_ptr<TModelData> TModelData::Copy(const TModelData* source)
{
    // make_unique cannot reach the private default constructor, hence the plain new.
    std::unique_ptr<TModelData> copy(new TModelData());
    if (!source)
        return copy;
    copy->FData = source->FData;
    copy->FColor = source->FColor;
    copy->FVisible = source->FVisible;
    copy->FName = source->FName;
    copy->FLeft = source->FLeft;
    copy->FRight = source->FRight;
    return copy;
}

void TModelData::CheckIndex(int idx) const
{
    if (idx < 0 || idx >= MaxChannels)
        throw std::out_of_range("Model data channel index " + std::to_string(idx) + " out of range");
}

double TModelData::Value(int idx) const
{
    CheckIndex(idx);
    return FData[static_cast<std::size_t>(idx)];
}

void TModelData::SetValue(int idx, double value)
{
    CheckIndex(idx);
    FData[static_cast<std::size_t>(idx)] = value;
}

double TModelData::GetApproxValue(double x, int idxL, int idxR) const
{
    if (idxL < FLeft - 1 || idxR > FRight + 1)
        return 0;
    // A curve defined up to its first or last channel is asked one channel beyond it at the ends:
    // there is nothing there to interpolate with.
    if (idxL < 0 || idxL >= MaxChannels || idxR < 0 || idxR >= MaxChannels)
        return 0;
    const double vL = FData[static_cast<std::size_t>(idxL)];
    const double vR = FData[static_cast<std::size_t>(idxR)];
    // Equal ends are returned as they are, so a flat stretch picks up no rounding from the
    // weights.
    if (vL == vR)
        return vL;
    // The weight assumes neighbours one channel apart: with idxL 4, x 4.25 and values 10 and 20, t
    // is 0.25 and the result 12.5.
    const double t = x - idxL;
    return vL * (1 - t) + vR * t;
}

int TModelDataList::AddModel(std::unique_ptr<TModelData> modelData)
{
    FDataList.push_back(std::move(modelData));
    return ModelsCount() - 1;
}

TModelData* TModelDataList::Model(int idx) const
{
    if (idx < 0 || idx >= ModelsCount())
        return nullptr;
    return FDataList[static_cast<std::size_t>(idx)].get();
}

void TModelDataList::SetModel(int idx, std::unique_ptr<TModelData> modelData)
{
    if (idx < 0 || idx >= ModelsCount())
        return;
    FDataList[static_cast<std::size_t>(idx)] = std::move(modelData);
}

TModelData* TModelDataList::ModelByName(const QString& name) const
{
    // Empty slots are skipped, since AddModel and SetModel store a null pointer as readily as a
    // curve.
    for (const auto& model : FDataList)
        if (model && model->Name().compare(name, Qt::CaseInsensitive) == 0)
            return model.get();
    return nullptr;
}

void TModelDataList::SetModelByName(const QString& name, std::unique_ptr<TModelData> modelData)
{
    for (auto& model : FDataList)
        if (model && model->Name() == name) {
            // The new curve keeps its own name, which need not be the one searched for.
            model = std::move(modelData);
            return;
        }
}
