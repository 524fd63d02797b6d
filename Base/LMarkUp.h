#pragma once
// Mark-up: interchangeable methods that divide the channels of a spectrum carrying peaks into fit
// zones before the zones are fitted, and the program-wide registry of them. The registry holds
// "Standard" (zones grown around the peaks) and "AllSpectrum" (adjoining sewn zones over the whole
// channel range), in this order; the spectrum's drivers select one by the configured name.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TSpectrum;

class IZoneMarkUp
{
public:
    virtual ~IZoneMarkUp() = default;
    // Marks the spectrum up; the number of zones it then has.
    virtual int MarkUp(TSpectrum& Spectrum) = 0;
    // The fixed name by which the method is selected.
    virtual QString MethodName() const = 0;
    // The text shown to the user (translatable).
    virtual QString Description() const = 0;
    // Maximum zone length in peak widths (FWHM in channels).
    virtual int MaxZoneLength() const = 0;
    virtual void SetMaxZoneLength(int Value) = 0;
};

// Zones grown from the highest peak over the peaks that overlap it, up to the maximum length; an
// over-long zone is cut at the lowest point of the peak model left of its seed peak.
class TVeryComplexMarkUp final : public IZoneMarkUp
{
public:
    int MarkUp(TSpectrum& Spectrum) override;
    QString MethodName() const override { return QStringLiteral("Standard"); }
    QString Description() const override;
    int MaxZoneLength() const override { return FZoneMaxLength; }
    void SetMaxZoneLength(int Value) override { FZoneMaxLength = Value; }

private:
    int FZoneMaxLength = 0;
};

// Adjoining zones sewn to their neighbours over the whole channel range, each at least 20 channels
// (or the maximum length) and 1000 counts where the spectrum allows, cut at minima of the peak
// model or valleys of the counts.
class TAllSpectrumMarkUp final : public IZoneMarkUp
{
public:
    int MarkUp(TSpectrum& Spectrum) override;
    QString MethodName() const override { return QStringLiteral("AllSpectrum"); }
    QString Description() const override;
    int MaxZoneLength() const override { return FZoneMaxLength; }
    void SetMaxZoneLength(int Value) override { FZoneMaxLength = Value; }

private:
    int FZoneMaxLength = 0;
};

class TMarkUpManager
{
public:
    TMarkUpManager() = default;
    TMarkUpManager(const TMarkUpManager&) = delete;
    TMarkUpManager& operator=(const TMarkUpManager&) = delete;

    void AddMarkUp(std::shared_ptr<IZoneMarkUp> MarkUp);
    int Count() const { return static_cast<int>(FMarkUpList.size()); }
    // nullptr outside 0 .. Count - 1.
    IZoneMarkUp* MarkupByIdx(int Idx) const;
    int Current() const { return FCurrent; }
    // Clears Names and adds every method's description in list order; nothing for nullptr.
    void GetMarkUpDescr(QStringList* Names) const;
    // Sets the current index without checking it.
    void SetCurrentMarkUp(int Idx) { FCurrent = Idx; }
    // The first method of that name (ignoring case) becomes current; unchanged when none.
    void SetCurrentMarkUp(const QString& Name);
    bool MarkupMethodExists(const QString& MethodName) const;
    QString MarkUpDescrByMethod(const QString& Name) const;
    QString MarkUpMethodByDescr(const QString& Descr) const;
    // Runs the current method with the maximum zone length; a current index outside the list
    // raises EListError.
    int MarkUp(TSpectrum& Spectrum, int MaxZoneLength);

private:
    std::vector<std::shared_ptr<IZoneMarkUp>> FMarkUpList;
    int FCurrent = 0;
};

// The registry of the whole program: "Standard", then "AllSpectrum".
TMarkUpManager& MarkUpManager();
