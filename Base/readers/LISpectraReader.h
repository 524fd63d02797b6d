#pragma once
// The one way a spectrum enters the spectrum model from a file or a stream. A reader parses one
// file format and answers typed questions about it: its type, the counts, header values asked by
// lower-case key names (compared without regard to ASCII case), the energy and width
// calibrations, name=value lists and the point of measurement. ISpectraReader serves a file that
// holds one spectrum; ISpectraReader2 adds the choice of one spectrum in a file of several.
//
// Readers are shared objects (std::shared_ptr) created loaded by TAbstractSpectraReader's
// factories: a reader that cannot take its file or stream never reaches the caller.
//
// Header keys the spectrum model asks: name, filename, shifer, spetype, configname, operator,
// material, detector, geometry, settype, conttype, comment, alpha, fwhmcalibrfile, encalibrfile
// (GetString); number, tracttype (GetInteger); livetime, realtime (seconds), distance, detradius,
// samplevolume, dsamplevolume, rawvolume, drawvolume, probevolume, dprobevolume, samplemass,
// dsamplemass, rawmass, drawmass, probemass, dprobemass, doserate, ddoserate, neutronflux,
// latitude, longitude (GetFloat); measbegin, prepbegin, prepend (GetDateTime); additional,
// customcalc, peaks (GetStrings).

#include "DateTimeFormat.h"
#include "LCommon.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

class TStream;
class TClEnergy;
class TClFw;
class TMeasurementPoint;

class ESpectraReaderError : public std::runtime_error {
public:
    explicit ESpectraReaderError(const QString& message);
    QString Message() const { return QString::fromUtf8(what()); }
};

// An operation a reader does not provide (the vendor readers, for example, read files only).
class EAbstractError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ISpectraReader
{
public:
    virtual ~ISpectraReader() = default;

    // The kind of data read.
    virtual TSpType GetSpectrumType() const = 0;
    // Reads the named file; false when it is not readable in this format. A file that does not
    // open raises the file system's error.
    virtual bool LoadFromFile(const QString& fileName) = 0;
    // Reads a spectrum from a stream (each reader says from which position).
    virtual bool LoadFromStream(TStream& stream) = 0;
    // Releases everything the reader holds; safe on a reader whose load failed or never ran.
    virtual void FreeData() = 0;

    // Header values. True when the key is answered; on false the value is left as it was.
    virtual bool GetString(const QString& key, QString& value) const = 0;
    virtual bool GetInteger(const QString& key, int& value) const = 0;
    virtual bool GetFloat(const QString& key, double& value) const = 0;
    virtual bool GetDateTime(const QString& key, TDateTime& value) const = 0;

    // Copies the counts, channel index 0 first, into the buffer and returns the number of
    // channels written: never more than the buffer holds nor MaxChannels (the largest spectrum
    // the system handles); 0 for no counts.
    virtual int GetData(std::span<std::uint32_t> buffer) const = 0;

    // Fill the freshly created calibrations from the file's calibration lines, or leave them
    // empty when the file has none.
    virtual void ReadEnergyCalibration(TClEnergy& calibration) const = 0;
    virtual void ReadFWHMCalibration(TClFw& calibration) const = 0;

    // Appends the lines of a named block ("additional", "customcalc", "peaks"); never clears.
    virtual void GetStrings(const QString& key, QStringList& list) const = 0;
    virtual void GetMeasurementPoint(TMeasurementPoint& point) const = 0;
};

class ISpectraReader2 : public virtual ISpectraReader
{
public:
    // Puts nothing into the list in any reader of the suite.
    virtual void GetExtraStrings(const QString& key, QStringList& list) const = 0;
    virtual int GetSpectraCount() const = 0;
    // Makes spectrum number index (1-based) the one every other operation answers for.
    virtual void SelectSpectrum(int index) = 0;
    // 0 gamma, 1 beta.
    virtual int GetTractType() const = 0;
};

using ISpectraReaderPtr = std::shared_ptr<ISpectraReader>;
using ISpectraReader2Ptr = std::shared_ptr<ISpectraReader2>;

// The base of every single-spectrum reader. A reader overrides the operations it offers; one it
// leaves raises EAbstractError when called, except FreeData, which by default releases nothing.
class TAbstractSpectraReader : public virtual ISpectraReader
{
public:
    // Creates a reader and loads the file into it. When LoadFromFile returns false the reader is
    // freed and ESpectraReaderError "Error reading spectrum file - <fileName>" is raised; errors
    // raised by LoadFromFile itself pass through unchanged (the reader is freed as well). Every
    // loaded reader passes CheckLoaded: a file whose energy calibration cannot serve its spectrum,
    // or whose times cannot be a measurement's, is refused whatever its format.
    template <typename TReader, typename... Args>
    static std::shared_ptr<TReader> CreateFromFile(const QString& fileName, Args&&... args)
    {
        std::shared_ptr<TReader> reader = MakeShared<TReader>(std::forward<Args>(args)...);
        if (!reader->LoadFromFile(fileName))
            throw FileError(fileName);
        static_cast<TAbstractSpectraReader&>(*reader).FSourceName = fileName;
        CheckLoaded(*reader, fileName);
        return reader;
    }

    // The same over a stream; a refused stream gives ESpectraReaderError "Error reading stream".
    template <typename TReader, typename... Args>
    static std::shared_ptr<TReader> CreateFromStream(TStream& stream, Args&&... args)
    {
        std::shared_ptr<TReader> reader = MakeShared<TReader>(std::forward<Args>(args)...);
        if (!reader->LoadFromStream(stream))
            throw StreamError();
        static_cast<TAbstractSpectraReader&>(*reader).FSourceName.clear();
        CheckLoaded(*reader, QString());
        return reader;
    }

    // Refuses a loaded reader (ESpectraReaderError naming the file, or the stream when fileName is
    // empty, and why) whose energy calibration cannot serve its spectrum (energies that are not
    // numbers, do not rise over the channels, or put the last channel outside -100 keV ... 100
    // MeV) or whose live and real time cannot be a measurement's (MeasurementTimesVerdict, whose
    // warning is shown as a message for the files of instruments; the suite's own native files
    // may hold a live time alone). A file of several spectra is checked in the spectrum it
    // answers for (its first until another is selected; SelectSpectrum checks each one chosen).
    static void CheckLoaded(const ISpectraReader& reader, const QString& fileName);
    // The same for one spectrum of a file, named in the message ("spectrum 2"; empty: the file's
    // only one).
    static void CheckSpectrum(const ISpectraReader& reader, const QString& fileName, const QString& spectrum);

    TSpType GetSpectrumType() const override;
    bool LoadFromFile(const QString& fileName) override;
    bool LoadFromStream(TStream& stream) override;
    void FreeData() override;
    bool GetString(const QString& key, QString& value) const override;
    bool GetInteger(const QString& key, int& value) const override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    int GetData(std::span<std::uint32_t> buffer) const override;
    void ReadEnergyCalibration(TClEnergy& calibration) const override;
    void ReadFWHMCalibration(TClFw& calibration) const override;
    void GetStrings(const QString& key, QStringList& list) const override;
    void GetMeasurementPoint(TMeasurementPoint& point) const override;

    // Key comparison of the readers: ASCII letters without regard to case, nothing else folded.
    static bool SameKey(QStringView key, QStringView name);
    // Copies counts into a caller's buffer within its size and MaxChannels; returns the number
    // of channels written.
    static int CopyCounts(std::span<const std::uint32_t> counts, std::span<std::uint32_t> buffer);

    static ESpectraReaderError FileError(const QString& fileName);
    static ESpectraReaderError StreamError();

protected:
    TAbstractSpectraReader() = default;
    [[noreturn]] static void Abstract(const char* operation);
    // The file the factory loaded the reader from, empty for a stream or a reader loaded without
    // the factory: the name in the messages of SelectSpectrum's check.
    const QString& SourceName() const { return FSourceName; }
    // What CheckSpectrum cannot see in the values a reader answers but the reader knows of the
    // spectrum it answers for (a time written as a text that is no number, which the reader
    // leaves unanswered): why that spectrum is to be refused, or empty.
    virtual QString SpectrumFault() const { return {}; }

private:
    QString FSourceName;

    // Destruction goes through FreeData first, as every reader expects.
    template <typename TReader, typename... Args> static std::shared_ptr<TReader> MakeShared(Args&&... args)
    {
        return std::shared_ptr<TReader>(new TReader(std::forward<Args>(args)...), [](TReader* r) {
            r->FreeData();
            delete r;
        });
    }
};

// The base of the readers of files that hold several spectra.
class TAbstractSpectraReader2 : public TAbstractSpectraReader, public virtual ISpectraReader2
{
public:
    void GetExtraStrings(const QString& key, QStringList& list) const override;
    int GetSpectraCount() const override;
    // Makes spectrum index current (DoSelectSpectrum), then checks it as every file is checked
    // when it loads (CheckSpectrum): a spectrum whose energy calibration cannot serve it or whose
    // times cannot be a measurement's raises ESpectraReaderError naming the file and the spectrum.
    // The reader then stays on that spectrum; the others of the file are as readable as before.
    void SelectSpectrum(int index) final;
    int GetTractType() const override;

protected:
    TAbstractSpectraReader2() = default;
    // The reader's own selection, unchecked.
    virtual void DoSelectSpectrum(int index);
};
