/*
 * Keeps a vessel's wall layers as an owning, ordered list and converts them to and from the layers
 * string. Loading appends layers to the list, and the thickness sums and the saving then walk it
 * by index. The attenuation sum also needs each layer's Mu, which loading leaves at 0, so it must
 * be set beforehand.
 */
#include "CContainers.h"

#include "FormatSettings.h"
#include "NumberFormat.h"
#include "TextWords.h"

namespace {

bool IsRussian(const QString& language) { return language == QStringLiteral("Russian"); }

} // namespace

TLayersList::TLayersList(const TLayersList& other)
{
    FLayers.reserve(other.FLayers.size());
    for (const auto& l : other.FLayers)
        FLayers.push_back(std::make_unique<TLayer>(*l));
}

// Copies first and moves the finished copy in, so a failed allocation leaves the old layers
// untouched.
TLayersList& TLayersList::operator=(const TLayersList& other)
{
    if (this != &other) {
        TLayersList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The list takes ownership; the returned pointer survives later additions, since the vector moves
// only the owning pointers, but not Clear.
TLayer* TLayersList::AddLayer(std::unique_ptr<TLayer> layer)
{
    if (!layer)
        return nullptr;
    FLayers.push_back(std::move(layer));
    return FLayers.back().get();
}

TLayer* TLayersList::GetLayerByIdx(int idx)
{
    return idx >= 0 && idx < Count() ? FLayers[static_cast<std::size_t>(idx)].get() : nullptr;
}

const TLayer* TLayersList::GetLayerByIdx(int idx) const
{
    return idx >= 0 && idx < Count() ? FLayers[static_cast<std::size_t>(idx)].get() : nullptr;
}

// Searches from the back because numbering restarts at 1 with every load, so after two loads the
// newer layer wins.
TLayer* TLayersList::GetLayerByNum(int num)
{
    for (auto it = FLayers.rbegin(); it != FLayers.rend(); ++it)
        if ((*it)->Num() == num)
            return it->get();
    return nullptr;
}

// A layer without a density has Ro 0 and adds nothing; Mu 0.2, Ro 2.5 and Width 0.4 add 0.2.
double TLayersList::GetLayersMultiplier() const
{
    double sum = 0;
    for (const auto& l : FLayers)
        sum += l->Mu() * l->Ro() * l->Width();
    return sum;
}

void TLayersList::LoadFromString(const QString& text, const QString& language)
{
    const TFormatSettings settings; // decimal point '.'
    const QStringList groups = SplitWords(text, u"}");
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QStringList words = SplitWords(groups[i], u";");
        auto layer = std::make_unique<TLayer>();
        const QString name = words.value(0);
        if (IsRussian(language))
            layer->SetName_Matter_Ru(name);
        else
            layer->SetName_Matter_En(name);
        layer->SetWidth(StrToFloat(words.value(1), settings));
        layer->SetDWidth(StrToFloat(words.value(2), settings));
        // An absent density keeps Ro at 0, which saving in turn omits.
        if (!words.value(3).isEmpty())
            layer->SetRo(StrToFloat(words.value(3), settings));
        layer->SetNum(static_cast<int>(i) + 1);
        AddLayer(std::move(layer));
    }
}

double TContainer::R() const
{
    double sum = 0;
    for (int i = 0; i < FLayersList.Count(); ++i)
        sum += FLayersList.GetLayerByIdx(i)->Width();
    return sum;
}

double TContainer::RP() const
{
    const TLayer* first = FLayersList.GetLayerByIdx(0);
    return first ? first->Width() : R();
}

// Only the name in the given language is written; Mu, Num and the lines list are lost.
QString TContainer::SaveLaiersToString(const QString& language) const
{
    const TFormatSettings settings;
    QString text;
    for (int i = 0; i < FLayersList.Count(); ++i) {
        const TLayer& l = *FLayersList.GetLayerByIdx(i);
        text += IsRussian(language) ? l.Name_Matter_Ru() : l.Name_Matter_En();
        text += u';' + FloatToStr(l.Width(), settings) + u';' + FloatToStr(l.DWidth(), settings);
        if (l.Ro() != 0)
            text += u';' + FloatToStr(l.Ro(), settings);
        text += u'}';
    }
    return text;
}

// Widths 1, 0.2 and 0.3 give 1.5, or 0.5 when distributed.
double TContainer::GetThick(bool distributed) const
{
    double sum = 0;
    for (int i = distributed ? 1 : 0; i < FLayersList.Count(); ++i)
        sum += FLayersList.GetLayerByIdx(i)->Width();
    return sum;
}
