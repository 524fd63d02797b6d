/*
 * Converts measurement points to and from JSON text and a binary stream, finds a point in the
 * header text of a spectrum, and keeps a list of points with checked indexes and linear lookups.
 * Spectrum text passes from ReadFromSpectrum through ReadFromSpectrumText to LoadFromString. Both
 * loaders read everything into local variables and assign the members last, so a failure halfway
 * leaves the point as it was.
 */
#include "LMeasurementPoint.h"

#include "BinaryStream.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

constexpr char16_t PointKey[] = u"POINTOFMEASUREMENT=";
// Same order as FPosition: index i names the axis of coordinate i when writing and when reading.
constexpr const char* AxisNames[3] = {"X", "Y", "Z"};

std::string toUtf8(const QString& s)
{
    return s.toStdString();
}

// dump() would leave the quotes around a string, hence the two branches. A number 5 becomes "5"
// and a null becomes "null".
QString fromJsonText(const json& value)
{
    // A name or side written as another JSON type is taken by its text.
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    return QString::fromStdString(text);
}

} // namespace

void TMeasurementPoint::Assign(const TMeasurementPoint* other)
{
    if (other && other != this)
        *this = *other;
}

json TMeasurementPoint::ToJson() const
{
    json position = json::array();
    // Each pass adds an object with one key, so 1, 2, 3 becomes [{"X":1.0},{"Y":2.0},{"Z":3.0}].
    for (int i = 0; i < 3; ++i)
        position.push_back(json{{AxisNames[i], FPosition[i]}});
    json object = json::object();
    object["Name"] = toUtf8(FName);
    object["Position"] = std::move(position);
    object["Side"] = toUtf8(FSide);
    return object;
}

QString TMeasurementPoint::SaveToString() const
{
    return QString::fromStdString(ToJson().dump());
}

void TMeasurementPoint::LoadFromString(const QString& text)
{
    // With exceptions off, broken text yields a discarded value, which is not an object and leaves
    // by the same return as other unusable text.
    const json object = json::parse(toUtf8(text), nullptr, /*allow_exceptions=*/false);
    if (!object.is_object() || !object.contains("Name"))
        return;

    const QString name = fromJsonText(object["Name"]);
    // Starts from the present side, so an object without "Side" keeps it.
    QString side = FSide;
    if (object.contains("Side"))
        side = fromJsonText(object["Side"]);

    double position[3] = {0, 0, 0};
    const auto positionIt = object.find("Position");
    if (positionIt == object.end() || !positionIt->is_array() || positionIt->size() < 3)
        throw EMeasurementPointError("Point of measurement \"" + toUtf8(name) +
                                     "\": \"Position\" is not an array of X, Y and Z");
    // Each element must hold its own axis: for X, Z, Y the loop throws at i = 1, where "Y" is
    // expected. Elements after the third are ignored. contains() comes first because operator[] on
    // a constant object needs an existing key.
    for (std::size_t i = 0; i < 3; ++i) {
        const json& element = (*positionIt)[i];
        const char* axis = AxisNames[i];
        if (!element.is_object() || !element.contains(axis) || !element[axis].is_number())
            throw EMeasurementPointError("Point of measurement \"" + toUtf8(name) + "\": element " +
                                         std::to_string(i) + " of \"Position\" holds no number \"" + axis +
                                         "\"");
        position[i] = element[axis].get<double>();
    }

    FName = name;
    FSide = side;
    for (int i = 0; i < 3; ++i)
        FPosition[i] = position[i];
}

// LoadFromStream must read in exactly this order: nothing in the stream marks the fields, so a
// change here has to be made there too.
void TMeasurementPoint::SaveToStream(TStream& stream) const
{
    stream.WriteString(FName.toStdU16String());
    for (double v : FPosition)
        stream.WriteDouble(v);
}

void TMeasurementPoint::LoadFromStream(TStream& stream)
{
    const QString name = QString::fromStdU16String(stream.ReadString());
    double position[3];
    for (double& v : position)
        v = stream.ReadDouble();
    FName = name;
    for (int i = 0; i < 3; ++i)
        FPosition[i] = position[i];
}

void TMeasurementPoint::ReadFromSpectrum(QStringView text, TSpType spType)
{
    if (spType == stSPEX || spType == stSpe)
        ReadFromSpectrumText(text);
}

void TMeasurementPoint::ReadFromSpectrumText(QStringView text)
{
    // Cut before the search, so a key lying after the zero character is not found.
    const qsizetype end = text.indexOf(QChar(u'\0'));
    if (end >= 0)
        text = text.left(end);
    // The view stops before the array's closing zero, so its size is 19 and the value starts right
    // after the equals sign.
    const QStringView key(PointKey);
    const qsizetype keyPos = text.indexOf(key);
    if (keyPos < 0)
        return;
    QStringView value = text.mid(keyPos + key.size());
    // A lone line feed does not end the value; between JSON tokens it is mere whitespace.
    const qsizetype lineEnd = value.indexOf(u"\r\n");
    if (lineEnd >= 0)
        value = value.left(lineEnd);
    // An EMeasurementPointError for an incomplete "Position" passes on to the caller.
    if (!value.isEmpty())
        LoadFromString(value.toString());
}

// The negative test comes before callers cast idx to an unsigned type.
void TMeasurementPointList::CheckIndex(int idx) const
{
    if (idx < 0 || idx >= Count())
        throw EMeasurementPointError("Index out of bounds");
}

void TMeasurementPointList::Delete(int idx)
{
    CheckIndex(idx);
    FList.erase(FList.begin() + idx);
}

// The reference points into the vector, like the pointers from POMByName: adding or deleting
// points can invalidate it.
TMeasurementPoint& TMeasurementPointList::GetMeasPoint(int idx)
{
    CheckIndex(idx);
    return FList[static_cast<std::size_t>(idx)];
}

const TMeasurementPoint& TMeasurementPointList::GetMeasPoint(int idx) const
{
    CheckIndex(idx);
    return FList[static_cast<std::size_t>(idx)];
}

void TMeasurementPointList::SetMeasPoint(int idx, const TMeasurementPoint& point)
{
    // Checks idx before anything is written.
    TMeasurementPoint& target = GetMeasPoint(idx);
    target.SetName(point.Name());
    target.SetX(point.X());
    target.SetY(point.Y());
    target.SetZ(point.Z());
}

void TMeasurementPointList::FillNames(QStringList& names) const
{
    names.clear();
    for (const TMeasurementPoint& p : FList)
        names << p.Name();
}

void TMeasurementPointList::FillSides(QStringList& sides) const
{
    sides.clear();
    for (const TMeasurementPoint& p : FList)
        sides << p.Side();
}

// Add does not refuse duplicates, so the first match in list order wins.
int TMeasurementPointList::IndexByName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (FList[static_cast<std::size_t>(i)].Name() == name)
            return i;
    return -1;
}

// With points ("A", "left") and ("A", "right"), asking for "A" and "right" gives 1, while the name
// alone gives 0.
int TMeasurementPointList::IndexByName(const QString& name, const QString& side) const
{
    for (int i = 0; i < Count(); ++i) {
        const TMeasurementPoint& p = FList[static_cast<std::size_t>(i)];
        if (p.Name() == name && p.Side() == side)
            return i;
    }
    return -1;
}

TMeasurementPoint* TMeasurementPointList::POMByName(const QString& name)
{
    const int i = IndexByName(name);
    return i < 0 ? nullptr : &FList[static_cast<std::size_t>(i)];
}

TMeasurementPoint* TMeasurementPointList::POMByName(const QString& name, const QString& side)
{
    const int i = IndexByName(name, side);
    return i < 0 ? nullptr : &FList[static_cast<std::size_t>(i)];
}

nlohmann::ordered_json TMeasurementPointList::ToJson() const
{
    // Made an array explicitly so that an empty list gives [] and not null.
    json array = json::array();
    for (const TMeasurementPoint& p : FList)
        array.push_back(p.ToJson());
    return array;
}
