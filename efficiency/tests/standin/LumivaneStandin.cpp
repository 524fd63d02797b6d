// A stand-in for the spectrum-analysis program in the Dovazovizi exchange tests (never installed).
//
//   LumivaneStandin --measurement <file.ini> --record <file>
//
// Publishes its window as "<its executable name>Map", prints "ready" and then:
//  - code 6 (cbData: the Dovazovizi process id): finds "EfficiencyMap<pid>" and answers with code 3,
//    the measurement of <file.ini> written as the measurement-result stream;
//  - code 2: writes the received entry stream to <file> (whole, by rename) and prints "entry <bytes>";
//  - code 99: ends.
// The measurement file: [Spectrum] Start, TLIVE, TREAL, R_I_D, Weight, Volume, Geometry, Detector,
// Material; [Config] IdWin, UseCorrection, CorrectionFile, Library (a library text file), Etalons,
// Level; [Peaks] Count and Peak<i> = energy;area;darea;nuclide;intensity;dintensity.
#include "BinaryStream.h"
#include "CopyDataChannel.h"
#include "IniFile.h"
#include "NumberFormat.h"
#include "Publication.h"
#include "ResultStream.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

namespace {

void Say(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

QByteArray MeasurementStream(const QString& file)
{
    const TIniFile ini(file);
    const TFormatSettings fs;
    auto number = [&](const char* section, const char* key, double def) {
        return ini.ReadFloat(QString::fromLatin1(section), QString::fromLatin1(key), def);
    };
    auto text = [&](const char* section, const char* key) {
        return ini.ReadString(QString::fromLatin1(section), QString::fromLatin1(key), QString());
    };
    const std::unique_ptr<TLibrary> library = TLibrary::Load(text("Config", "Library"), TLibraryType::ltLib);
    dovaz::TResultMeasurement m;
    m.Start = number("Spectrum", "Start", 0);
    m.LiveTime = number("Spectrum", "TLIVE", 0);
    m.RealTime = number("Spectrum", "TREAL", 0);
    m.Distance = number("Spectrum", "R_I_D", 0);
    m.Weight = number("Spectrum", "Weight", -1);
    m.Volume = number("Spectrum", "Volume", -1);
    m.Geometry = text("Spectrum", "Geometry");
    m.Detector = text("Spectrum", "Detector");
    const QString material = text("Spectrum", "Material");
    if (!material.isEmpty())
        m.Material = material;
    m.IdWin = number("Config", "IdWin", 0);
    m.TcCorrection = number("Config", "UseCorrection", 0) != 0;
    m.TcFileName = text("Config", "CorrectionFile");
    m.Library = library.get();
    // The library goes as its file says it, as the spectrum program sends the library it holds.
    QFile libraryFile(text("Config", "Library"));
    if (libraryFile.open(QIODevice::ReadOnly))
        m.LibraryText = libraryFile.readAll();
    m.SourceFile = text("Config", "Etalons");
    const int count = ini.ReadInteger(QStringLiteral("Peaks"), QStringLiteral("Count"), 0);
    for (int i = 0; i < count; ++i) {
        const QStringList f = ini.ReadString(QStringLiteral("Peaks"), QStringLiteral("Peak%1").arg(i), QString()).split(u';');
        if (f.size() < 6)
            continue;
        dovaz::TResultPeak p;
        p.Energy = StrToFloatDef(f[0], 0, fs);
        p.Area = StrToFloatDef(f[1], 0, fs);
        p.DArea = StrToFloatDef(f[2], 0, fs);
        p.Nuclide = f[3];
        p.Intensity = StrToFloatDef(f[4], 0, fs);
        p.DIntensity = StrToFloatDef(f[5], 0, fs);
        m.Peaks.push_back(p);
    }
    TMemoryStream stream;
    dovaz::WriteResultStream(stream, m, ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("Level"), 4));
    const auto& data = stream.Data();
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype m = args.indexOf(QStringLiteral("--measurement"));
    const qsizetype r = args.indexOf(QStringLiteral("--record"));
    if (m < 0 || r < 0 || m + 1 >= args.size() || r + 1 >= args.size())
        return 2;
    const QString measurement = args[m + 1];
    const QString record = args[r + 1];

    TCopyDataChannel channel([&](const TCopyDataMessage& message) -> std::int32_t {
        switch (message.dwData) {
        case 6: {
            const std::uint32_t pid = message.cbData;
            // Answered once this message has returned, as a window answers a request.
            QTimer::singleShot(0, &app, [pid, measurement] {
                const auto dovazovizi = ReadPublication(QStringLiteral("EfficiencyMap%1").arg(pid));
                if (!dovazovizi) {
                    Say(QStringLiteral("no Dovazovizi %1").arg(pid));
                    return;
                }
                const TSendResult sent = SendCopyData(dovazovizi->Handle, 3, MeasurementStream(measurement));
                Say(QStringLiteral("measurement %1 %2").arg(sent.Ok() ? QStringLiteral("taken") : sent.Error).arg(sent.Result));
            });
            return 0;
        }
        case 2: {
            QSaveFile file(record);
            if (!message.lpData || !file.open(QIODevice::WriteOnly))
                return 1;
            file.write(*message.lpData);
            if (!file.commit())
                return 1;
            Say(QStringLiteral("entry %1").arg(message.lpData->size()));
            return 0;
        }
        case 99:
            QCoreApplication::quit();
            return 0;
        default:
            return 1;
        }
    });
    const auto published = TPublication::Publish(QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral("Map"),
                                                 channel.Handle());
    Say(QStringLiteral("ready"));
    return app.exec();
}
