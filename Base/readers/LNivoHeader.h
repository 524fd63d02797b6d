#pragma once
// The header of a native spectrum (".spe", ".spex" and each record of ".spm", ".spmx"): lines
// "KEY=value" ended by CR LF, written by the spectrum model, followed in the file by the marker
// "SPECTR=" and the counts. Both native readers answer the header keys through this class.
//
// A key is found only as a whole key at the start of a line: "DATE=" is never taken from a line
// "OTDATE=...", nor "TYPE=" from "SETTYPE=". The first such line counts; its value runs to the
// line break (CR LF; a lone LF also ends a line). Older files' keys are read as fallbacks:
// "R_I_D=", "VOLUME=", "WEIGHT=" (sample, raw and probe mass separated by blanks or commas),
// "DOSE=", "DATE=" with "TIME=", "OTDATE=" with "OTTIME=".
//
// Dates are day-month-year separated by "-" (two-digit years within 50 years before the current
// one), times "hh:mm:ss.z" with the milliseconds as a whole number after ".", as the writer
// writes them ("dd-MM-yy hh:mm:ss.z").

#include "DateTimeFormat.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

class TClEnergy;
class TClFw;
class TMeasurementPoint;

class TNivoHeader
{
public:
    TNivoHeader() = default;
    explicit TNivoHeader(QString text);

    // The whole header text (without the marker).
    const QString& Text() const { return FText; }
    // The value of the first line that begins with key ("=" included in key); none when no
    // line does.
    std::optional<QStringView> Value(QStringView key) const;

    // The key answers. name and filename are the reader's own; "shifer" falls back to
    // shifrFallback when "SHIFR=" is absent or empty. A key found with a value that does not
    // parse answers true and leaves the value as it was, except "number", which answers 0.
    bool GetString(const QString& key, QString& value, const QString& shifrFallback) const;
    bool GetInteger(const QString& key, int& value) const;
    bool GetFloat(const QString& key, double& value) const;
    bool GetDateTime(const QString& key, TDateTime& value) const;
    // Why the live or real time cannot be read: its key holds a text that is no number (an
    // empty value, as older files have, is a time not given); empty when both can.
    QString TimeTextFault() const;
    // "additional" ("ADD_" lines), "customcalc" ("CALC_" lines), "peaks" (the lines after
    // "PEAKS=", as many as its value says); only appends.
    void GetStrings(const QString& key, QStringList& list) const;

    // The calibration lines and the point of measurement, read by their own classes. What those
    // refuse becomes ESpectraReaderError naming fileName (a stream when empty).
    void ReadEnergyCalibration(TClEnergy& calibration, const QString& fileName) const;
    void ReadFWHMCalibration(TClFw& calibration, const QString& fileName) const;
    void GetMeasurementPoint(TMeasurementPoint& point, const QString& fileName) const;

private:
    struct TLine
    {
        qsizetype Start = 0;
        qsizetype Length = 0;
    };
    QStringView Line(std::size_t i) const
    {
        return QStringView(FText).mid(FLines[i].Start, FLines[i].Length);
    }
    // Index of the first line that begins with key, or -1.
    std::ptrdiff_t LineOf(QStringView key) const;
    QString Comment(QStringView first, std::size_t index) const;

    QString FText;
    // Every line; the last entry is the text after the final line break (often empty).
    std::vector<TLine> FLines;
};

// The native date and time forms (see above). Values are left unchanged on failure.
bool TryReadNivoDate(QStringView text, TDateTime& value);
bool TryReadNivoTime(QStringView text, TDateTime& value);
// A date, optionally followed by blanks and a time.
bool TryReadNivoDateTime(QStringView text, TDateTime& value);
