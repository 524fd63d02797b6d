#pragma once
// One run of a parser of files that come from outside (INI settings, calibration-source files and
// their clipboard objects, nuclide libraries, efficiency files and entry streams, material
// descriptions and material list files, publication records of other programs, container layers
// strings and points of measurement) over arbitrary
// bytes, asking afterwards what a program would ask. Shared by the libFuzzer targets
// (Base/readers/fuzz) and the corpus replay test, so that what the fuzzer found keeps being
// checked by CTest.

#include "BinaryStream.h"
#include "CContainers.h"
#include "IniFile.h"
#include "LEfficiency.h"
#include "LEtalons.h"
#include "LLibrary.h"
#include "LMeasurementPoint.h"
#include "LMaterials.h"
#include "NumberFormat.h"
#include "Publication.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <span>
#include <stdexcept>

enum class TFileParserKind
{
    Ini,
    Src,
    SrcObject,
    Library,
    Efficiency,
    EffEntry,
    Material,
    MaterialDat,
    Publication,
    Layers,
    MeasurementPoint
};

struct TFileParserKindName
{
    TFileParserKind Kind;
    const char* Name; // also the corpus folder's name
};

inline constexpr TFileParserKindName FileParserKinds[] = {
    {TFileParserKind::Ini, "ini"},           {TFileParserKind::Src, "src"},
    {TFileParserKind::SrcObject, "srcobject"}, {TFileParserKind::Library, "library"},
    {TFileParserKind::Efficiency, "efa"},    {TFileParserKind::EffEntry, "effentry"},
    {TFileParserKind::Material, "material"}, {TFileParserKind::MaterialDat, "materialdat"},
    {TFileParserKind::Publication, "publication"}, {TFileParserKind::Layers, "layers"},
    {TFileParserKind::MeasurementPoint, "measpoint"},
};

namespace fileexercise {

// The bytes as a file of that name in a fresh folder (parsers that take a path read it back).
class TScratchFile
{
public:
    TScratchFile(const char* name, std::span<const std::byte> bytes)
        : FPath(FDir.filePath(QString::fromLatin1(name)))
    {
        QFile f(FPath);
        if (!FDir.isValid() || !f.open(QIODevice::WriteOnly) ||
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size()))
            std::abort(); // the scratch folder is not the parser's fault
    }
    const QString& Path() const { return FPath; }

private:
    QTemporaryDir FDir;
    QString FPath;
};

inline void AskIni(const TIniFile& ini)
{
    for (const QString& section : ini.ReadSections()) {
        for (const QString& key : ini.ReadSection(section)) {
            (void)ini.ReadString(section, key, QString());
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadFloat(section, key, 0);
            (void)ini.ReadBool(section, key, false);
            (void)ini.ReadDateTime(section, key, 0);
        }
        (void)ini.ReadSectionValues(section);
    }
    (void)ini.Text();
}

inline void AskStorage(const TSourceStorage& storage)
{
    (void)storage.ContentAsText();
    TMemoryStream again;
    storage.SaveToStream(again);
}

inline void AskLibrary(const TLibrary& library)
{
    (void)library.AsString();
}

inline void AskEntry(const TEffEntry& entry)
{
    for (const double keV : {10.0, 59.5, 661.7, 1332.5, 3000.0}) {
        double eff = 0, deff = 0;
        try {
            entry.Dovazovizi(std::log10(keV), eff, deff, true);
        } catch (const EEfficiencyError&) {
            // an entry with nothing to evaluate says so
        }
        double sect = 0, dsect = 0;
        entry.GetCorrection(keV, entry.EffSectList(), sect, dsect);
    }
    TMemoryStream again;
    entry.SaveToStream(again);
}

inline void AskMaterial(TMaterial& material)
{
    (void)material.SaveToString(TLanguage::lnEnglish);
    (void)material.SaveToString(TLanguage::lnRussian);
    for (const double keV : {10.0, 661.7, 3000.0}) {
        (void)material.GetSection(keV);
        (void)material.GetPhotoelectricSection(keV);
        (void)material.GetPairSection(keV);
    }
}

} // namespace fileexercise

// Returns when the parser took the input (and answered everything) or refused it with its own
// error. Text written from what was read that does not read back the same throws std::logic_error;
// any other exception escapes, and a crash is a crash.
inline void ExerciseFileParser(TFileParserKind kind, std::span<const std::byte> bytes)
{
    using namespace fileexercise;
    try {
        switch (kind) {
        case TFileParserKind::Ini: {
            const TScratchFile file("settings.ini", bytes);
            AskIni(TIniFile(file.Path(), TIniFile::TWriteMode::Deferred));
            break;
        }
        case TFileParserKind::Src: {
            const TScratchFile file("sources.src", bytes);
            AskStorage(*TSourceStorage::Load(file.Path()));
            break;
        }
        case TFileParserKind::SrcObject: {
            // The "CF_OneOb" clipboard object: its kind, then the object's stream.
            TMemoryStream stream(bytes);
            switch (stream.ReadEnum(TEtalonObjectKind::okStorage)) {
            case TEtalonObjectKind::okNuclide:
                (void)TSourceNuclide::ReadFromStream(stream);
                break;
            case TEtalonObjectKind::okSource:
                (void)TStandartSource::ReadFromStream(stream);
                break;
            case TEtalonObjectKind::okSet:
                (void)TSourceSet::ReadFromStream(stream)->ContentAsText(false);
                break;
            case TEtalonObjectKind::okStorage: {
                TSourceStorage storage;
                storage.LoadFromStream(stream);
                AskStorage(storage);
                break;
            }
            }
            break;
        }
        case TFileParserKind::Library: {
            TLibrary library;
            library.ReadLibraryText(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<qsizetype>(bytes.size())));
            AskLibrary(library);
            break;
        }
        case TFileParserKind::Efficiency: {
            const TScratchFile file("curves.efa", bytes);
            const TEffEntryList list = TEffEntryList::Load(file.Path());
            for (int i = 0; i < list.Count(); ++i)
                AskEntry(*list.GetEffEntry(i));
            break;
        }
        case TFileParserKind::EffEntry: {
            TMemoryStream stream(bytes);
            TEffEntry entry;
            entry.LoadFromStream(stream);
            AskEntry(entry);
            break;
        }
        case TFileParserKind::Material: {
            // A material's JSON description as a command line, a peer or an .efr file gives it;
            // without databases its elements carry no tables.
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<qsizetype>(bytes.size()));
            TMaterial material;
            if (TMaterial::ValidMaterial(text) && material.LoadFromString(text, nullptr, nullptr, true))
                AskMaterial(material);
            break;
        }
        case TFileParserKind::Publication: {
            // A record another program left in the runtime folder, under a name of this process.
            const QString name = QStringLiteral("FuzzedRecord%1").arg(QCoreApplication::applicationPid());
            const QString path = PublicationPath(name);
            {
                QFile f(path);
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
                        static_cast<qint64>(bytes.size()))
                    std::abort(); // the runtime folder is not the reader's fault
            }
            (void)ReadPublication(name);
            QFile::remove(path);
            break;
        }
        case TFileParserKind::Layers: {
            // The layers string of a container, as an .efr file, the result stream or a command line
            // carries it; what is written from it must read back as written.
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<qsizetype>(bytes.size()));
            for (const QString& language : {QStringLiteral("English"), QStringLiteral("Russian")}) {
                TContainer container;
                container.LoadLaiersFromString(text, language);
                (void)container.R();
                (void)container.RP();
                (void)container.GetThick(true);
                const QString written = container.SaveLaiersToString(language);
                TContainer again;
                again.LoadLaiersFromString(written, language);
                if (again.SaveLaiersToString(language) != written)
                    throw std::logic_error("a layers string as written does not read back: " + written.toStdString());
            }
            break;
        }
        case TFileParserKind::MeasurementPoint: {
            // The JSON of a point (.efr files, efficiency files, a spectrum's header) and the header
            // form; what is written from it must read back as the same point.
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<qsizetype>(bytes.size()));
            TMeasurementPoint point;
            point.LoadFromString(text);
            TMeasurementPoint again;
            again.LoadFromString(point.SaveToString());
            if (!point.Name().isEmpty() && !(again == point))
                throw std::logic_error("a point as written does not read back: " + point.SaveToString().toStdString());
            TMeasurementPoint fromHeader;
            fromHeader.ReadFromSpectrumText(text);
            break;
        }
        case TFileParserKind::MaterialDat: {
            const TScratchFile file("materials.dat", bytes);
            TMaterialList list;
            list.LoadFromDat(file.Path());
            for (int i = 0; i < list.MaterialCount(); ++i)
                AskMaterial(*list.GetMaterial(i));
            break;
        }
        }
    } catch (const EIniFileError&) {
    } catch (const EInvaldEtalonsFile&) {
    } catch (const EStreamError&) {
    } catch (const ELoadLibError&) {
    } catch (const ENuclideError&) {
    } catch (const EEfficiencyError&) {
    } catch (const EMaterialError&) {
    } catch (const EConvertError&) {
    } catch (const EMeasurementPointError&) {
    }
}
