/*
 * Gives derived readers the names, the counts and default answers: they call SetNames and fill
 * FCounts while loading, and the queries here read those. FreeData drops the counts but keeps the
 * names.
 */
#include "LVendorSpectraReader.h"

#include "LVendorFile.h"

void TVendorSpectraReader::SetNames(const QString& fileName)
{
    FFileName = fileName;
    FName = VendorBareName(fileName);
    FShifr = FName;
}

void TVendorSpectraReader::FreeData()
{
    FCounts.clear();
    // clear() alone keeps the capacity; this asks for the memory to be given back too.
    FCounts.shrink_to_fit();
}

bool TVendorSpectraReader::GetString(const QString& key, QString& value) const
{
    if (SameKey(key, u"name"))
        value = FName;
    else if (SameKey(key, u"filename"))
        value = FFileName;
    else if (SameKey(key, u"shifer"))
        value = FShifr;
    else
        return false;
    return true;
}

bool TVendorSpectraReader::GetInteger(const QString&, int&) const
{
    return false;
}

int TVendorSpectraReader::GetData(std::span<std::uint32_t> buffer) const
{
    return CopyCounts(FCounts, buffer);
}

void TVendorSpectraReader::ReadFWHMCalibration(TClFw&) const {}
void TVendorSpectraReader::GetStrings(const QString&, QStringList&) const {}
void TVendorSpectraReader::GetMeasurementPoint(TMeasurementPoint&) const {}
