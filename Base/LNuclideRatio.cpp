/*
 * Keeps an owned list of nuclide ratios and moves it to and from one INI section. Saving checks
 * the names in a pass of its own ahead of the writing, and reading parses the whole section before
 * it touches the list. Both directions use the same format settings, and a stored number keeps
 * only five significant digits.
 */
#include "LNuclideRatio.h"

#include "IniFile.h"
#include "LFormatNIVO.h"
#include "TextWords.h"

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Nuclides ratio");

const TFormatSettings& FileFormat()
{
    static const TFormatSettings settings;
    return settings;
}

// Five significant digits; scientific notation with at least two exponent digits when needed.
QString General5(double X)
{
    return FloatToStrF(X, TFloatFormat::ffGeneral, 5, 2, FileFormat());
}

} // namespace

TNuclideRatio::TNuclideRatio(const QString& AFirstNuclide, const QString& ASecondNuclide, double ARatio,
                             double AdRatio)
    : dRatio(AdRatio), Ratio(ARatio), FirstNuclide(AFirstNuclide), SecondNuclide(ASecondNuclide)
{
}

std::unique_ptr<TNuclideRatio> TNuclideRatio::Copy(const TNuclideRatio* ANuclideRatio)
{
    // A null source gives a pair with empty names and zeros, not a null pointer, because CopyFrom
    // ignores null.
    auto copy = std::make_unique<TNuclideRatio>(QString(), QString(), 0, 0);
    copy->CopyFrom(ANuclideRatio);
    return copy;
}

void TNuclideRatio::CopyFrom(const TNuclideRatio* ANuclideRatio)
{
    if (ANuclideRatio && ANuclideRatio != this)
        *this = *ANuclideRatio;
}

std::unique_ptr<TNuclideRatios> TNuclideRatios::Copy(const TNuclideRatios* ANuclideRatios)
{
    auto copy = std::make_unique<TNuclideRatios>();
    copy->CopyFrom(ANuclideRatios);
    return copy;
}

void TNuclideRatios::CopyFrom(const TNuclideRatios* ANuclideRatios)
{
    // Copying onto itself has to stop here, as the clear below would destroy the very items to be
    // read. A null source leaves the list as it is.
    if (!ANuclideRatios || ANuclideRatios == this)
        return;
    FRatios.clear();
    for (const auto& r : ANuclideRatios->FRatios)
        FRatios.push_back(TNuclideRatio::Copy(r.get()));
}

void TNuclideRatios::AddRatio(std::unique_ptr<TNuclideRatio> Ratio)
{
    // Null is dropped because the other methods dereference the entries without a test.
    if (Ratio)
        FRatios.push_back(std::move(Ratio));
}

void TNuclideRatios::DeleteRatio(const QString& FirstNuclide, const QString& SecondNuclide)
{
    std::erase_if(FRatios, [&](const auto& r) {
        return SameTextLatin(r->FirstNuclide, FirstNuclide) && SameTextLatin(r->SecondNuclide, SecondNuclide);
    });
}

TNuclideRatio* TNuclideRatios::GetRatioByIdx(int Idx) const
{
    // The list stays the owner of the returned ratio; DeleteRatio, Clear and CopyFrom can end its
    // life.
    return Idx >= 0 && Idx < Count() ? FRatios[static_cast<std::size_t>(Idx)].get() : nullptr;
}

void TNuclideRatios::SaveToIni(TIniFile& IniFile) const
{
    // A '.' inside a name would move the split between the two names when the key is read back.
    for (const auto& r : FRatios)
        for (const QString& name : {r->FirstNuclide, r->SecondNuclide})
            if (name.isEmpty() || name.contains(u'.') || name.contains(u'=') || name.contains(u'\n') ||
                name.contains(u'\r') || name.trimmed() != name)
                throw ENuclideRatioError(
                    QStringLiteral("Nuclide name \"%1\" cannot be stored in the section \"%2\"")
                        .arg(name, kSection)
                        .toStdString());
    // The ratio 2 with uncertainty 1 for the names A and B becomes the key A.B with the value 2;1.
    // Entries with the same two names produce the same key.
    for (const auto& r : FRatios)
        IniFile.WriteString(kSection, r->FirstNuclide + u'.' + r->SecondNuclide,
                            General5(r->Ratio) + u';' + General5(r->dRatio));
}

void TNuclideRatios::ReadFromIni(const TIniFile& IniFile)
{
    // Results gather here because a later key may still throw; FRatios changes only after the last
    // key has parsed.
    std::vector<std::unique_ptr<TNuclideRatio>> read;
    for (const QString& key : IniFile.ReadSection(kSection)) {
        const QString value = IniFile.ReadString(kSection, key, QString());
        if (value.isEmpty())
            continue;
        // A ratio without uncertainty has uncertainty 0.
        double ratio = 0, dRatio = 0;
        const QString uncertainty = ExtractWord(2, value, u";");
        if (!TryStrToFloatAnySep(ExtractWord(1, value, u";"), ratio, FileFormat()) ||
            (!uncertainty.isEmpty() && !TryStrToFloatAnySep(uncertainty, dRatio, FileFormat())))
            throw ENuclideRatioError(
                QStringLiteral("Section \"%1\", key \"%2\": \"%3\" is not a ratio;uncertainty pair")
                    .arg(kSection, key, value)
                    .toStdString());
        // The key is split at the dots, which is why SaveToIni refuses a dot in a name: A.B and C
        // would be written as A.B.C and come back as A and B.
        read.push_back(std::make_unique<TNuclideRatio>(ExtractWord(1, key, u"."), ExtractWord(2, key, u"."),
                                                       ratio, dRatio));
    }
    // Entries already in the list stay, so reading the same section twice without Clear doubles
    // them.
    for (auto& r : read)
        FRatios.push_back(std::move(r));
}
