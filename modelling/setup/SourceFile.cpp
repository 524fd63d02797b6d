/*
 * Turns the INI text of a calibration-source file into energy spectra and adds the new ones to a
 * source list. ReadSourceFile walks from set to source to nuclide and throws ESourceFileError at
 * the first entry it cannot accept, so a caller gets the complete result or nothing. ImportSources
 * calls it first, drops names already present, and only then lets the callbacks and the list see
 * the spectra.
 */
#include "SourceFile.h"

#include "DateTimeFormat.h"
#include "IniFile.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace {

// Being noreturn lets the callers go on after a failed check without a fallback value.
[[noreturn]] void Fail(const QString& text)
{
    throw ESourceFileError(text.toStdString());
}

// Empty text, as from a missing Date key, matches neither format and so refuses the file.
double ReadDate(const QString& text, const QString& set)
{
    const QString t = text.trimmed();
    const QDate date = t.contains(QLatin1Char('.')) ? QDate::fromString(t, QStringLiteral("d.M.yyyy"))
                                                    : QDate::fromString(t, QStringLiteral("yyyy-M-d"));
    if (!date.isValid())
        Fail(QStringLiteral("Set \"%1\": the date \"%2\" is neither dd.mm.yyyy nor yyyy-mm-dd").arg(set, t));
    return DateFromQDate(date);
}

} // namespace

std::vector<std::unique_ptr<TEnergySpectrum>> ReadSourceFile(const QString& text, const TNuclideLookup& lookup,
                                                              double measurementDate)
{
    TIniFile ini;
    ini.SetText(text);
    std::vector<std::unique_ptr<TEnergySpectrum>> sources;
    const QStringList sets = ini.ReadSection(QStringLiteral("Sets"));
    if (sets.isEmpty())
        Fail(QStringLiteral("The file lists no sets (section [Sets] is missing or empty)"));
    for (const QString& set : sets) {
        const QString unit = ini.ReadString(set, QStringLiteral("Activity unit"), QString());
        // Tested before the date is read, so a set skipped here may have a missing or malformed
        // date.
        if (unit.isEmpty())
            continue; // a set without a unit gives no sources
        const double attestation = ReadDate(ini.ReadString(set, QStringLiteral("Date"), QString()), set);
        for (const QString& name : ini.ReadSection(set + QStringLiteral(",structure"))) {
            auto source = std::make_unique<TEnergySpectrum>();
            source->Name = set + QLatin1Char(',') + name;
            source->Comment = unit;
            const QString section = set + QLatin1Char(',') + name + QStringLiteral(",Act");
            const QStringList keys = ini.ReadSection(section);
            // Starts at 1 to pass over the mass line; a section with no more than that line still
            // yields a source, with no nuclides.
            for (int i = 1; i < keys.size(); ++i) {
                const QString& key = keys.at(i);
                const std::optional<TNuclide> known = lookup(key.trimmed());
                if (!known)
                    Fail(QStringLiteral("Source \"%1\": the nuclide \"%2\" is not in the nuclide database")
                             .arg(source->Name, key.trimmed()));
                // The untrimmed key must be used here, as the section lists it. A value "1250,3"
                // gives the activity 1250.
                const QString value = ini.ReadString(section, key, QString()).section(QLatin1Char(','), 0, 0).trimmed();
                bool ok = false;
                const double activity = value.toDouble(&ok);
                if (!ok || !std::isfinite(activity) || activity < 0)
                    Fail(QStringLiteral("Source \"%1\", nuclide %2: the activity \"%3\" is not a number")
                             .arg(source->Name, key.trimmed(), value));
                // Compares the database's name, not the file's spelling. The first entry wins, but
                // a repeated one has already had its activity checked.
                if (source->Nuclides.FindByName(known->Name))
                    continue;
                auto nuclide = std::make_unique<TNuclide>(*known);
                nuclide->Activity = activity;
                nuclide->AttestationDate = attestation;
                nuclide->MeasurementDate = measurementDate;
                source->Nuclides.Add(std::move(nuclide));
            }
            sources.push_back(std::move(source));
        }
    }
    return sources;
}

QStringList ImportSources(TSourceList& list, const QString& text, const TNuclideLookup& lookup, double measurementDate,
                          const std::function<void(TEnergySpectrum&)>& lineText,
                          const std::function<void(TEnergySpectrum&)>& save)
{
    // Every source has its lines before the first is stored: a source refused on the way leaves
    // none of the file behind.
    std::vector<std::unique_ptr<TEnergySpectrum>> sources;
    for (auto& source : ReadSourceFile(text, lookup, measurementDate)) {
        // Names repeated within the file need their own check, because nothing joins the list
        // until the second loop.
        const auto sameName = [&](const auto& earlier) { return earlier->Name == source->Name; };
        if (list.ContainsName(source->Name) || std::any_of(sources.begin(), sources.end(), sameName))
            continue;
        if (lineText)
            lineText(*source);
        sources.push_back(std::move(source));
    }
    QStringList taken;
    for (auto& source : sources) {
        // Saving comes first, so a source whose save throws does not enter the list.
        if (save)
            save(*source);
        // The name is taken before the move, which leaves the pointer null.
        taken << source->Name;
        list.Add(std::move(source));
    }
    return taken;
}
