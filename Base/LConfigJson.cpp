// The JSON text of a configuration (one compact object) and the stream form that wraps it for the
// hand-over between programs. The object keeps the classic members in their classic order, so
// older readers read it as before, and adds after them every other persisted setting, the values
// of the parameter and plug-in lists and the nuclide ratios. A text is read into a copy of the
// settings and taken over only when every member was read: a missing classic member or a member of
// the wrong type changes nothing. The members added later may be absent (texts of older writers).

#include "LConfig.h"

#include "BinaryStream.h"
#include "LConfigNameValue.h"
#include "LNuclideRatio.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {

using json = nlohmann::ordered_json;
using TFields = TConfig::TFields;

// The JSON library holds strings as UTF-8 while the settings hold UTF-16 QStrings, so each text
// crosses here on writing and through FromUtf8 on reading. The two must stay inverse, or names and
// paths with non-ASCII letters would change on a round trip.
std::string Utf8(const QString& s)
{
    return s.toStdString();
}

QString FromUtf8(const std::string& s)
{
    return QString::fromStdString(s);
}

// Reports a member that cannot be read by throwing EConfigError, so it never returns and callers
// need no code after it. During a read the throw leaves TConfigJson::Read before the settings are
// taken over.
[[noreturn]] void MemberError(const std::string& name, const char* what)
{
    throw EConfigError("Configuration text: member \"" + name + "\" " + what);
}

// The JSON kinds a member can demand. ReadMember checks them through HasKind before a setter runs,
// which is why the setters call get without testing the type themselves.
enum class TKind
{
    String,
    Integer,
    Boolean,
    Number,
    Array,
    Object
};

bool HasKind(const json& value, TKind kind)
{
    switch (kind) {
    case TKind::String:
        return value.is_string();
    case TKind::Integer:
        // True for signed and unsigned whole numbers, but not for a number written with a
        // fraction: 3 passes, 3.0 is parsed as floating point and is refused.
        return value.is_number_integer();
    case TKind::Boolean:
        return value.is_boolean();
    case TKind::Number:
        // Wider than Integer: whole numbers pass too, so a setting of type double may stand in the
        // text as 5 as well as 5.0.
        return value.is_number();
    case TKind::Array:
        return value.is_array();
    case TKind::Object:
        return value.is_object();
    }
    // Reached only by a value outside the enumeration; every listed kind returns inside the
    // switch.
    return false;
}

// One member: its name, its JSON kind, how it is written and how it is read into the settings
// (given the member's value and the whole object).
using TSetter = std::function<void(TFields&, const json& value, const json& object)>;
// One row of the member tables. Get and Set sit side by side so that writing and reading of a
// member cannot drift apart unnoticed. Name is a bare pointer and must outlive the table; string
// literals do.
struct TMember
{
    const char* Name;
    TKind Kind;
    std::function<json(const TFields&)> Get;
    // The third argument is the whole object, for a setter whose setting is spread over two
    // members, as the name=value lists are. The other setters ignore it.
    TSetter Set;
};

// Builds the row for a text setting from a pointer to the field. The lambdas capture that pointer
// by value, so one row serves any TFields object: the settings being written or the working copy
// being read.
TMember Str(const char* name, QString TFields::*field)
{
    return {name, TKind::String, [field](const TFields& f) { return json(Utf8(f.*field)); },
            [field](TFields& f, const json& v, const json&) { f.*field = FromUtf8(v.get<std::string>()); }};
}

TMember Int(const char* name, int TFields::*field)
{
    return {name, TKind::Integer, [field](const TFields& f) { return json(f.*field); },
            [field](TFields& f, const json& v, const json&) { f.*field = v.get<int>(); }};
}

TMember Bool(const char* name, bool TFields::*field)
{
    return {name, TKind::Boolean, [field](const TFields& f) { return json(f.*field); },
            [field](TFields& f, const json& v, const json&) { f.*field = v.get<bool>(); }};
}

// Declared with kind Number rather than a floating-point kind, so a whole number in the text is
// accepted and converted to double.
TMember Num(const char* name, double TFields::*field)
{
    return {name, TKind::Number, [field](const TFields& f) { return json(f.*field); },
            [field](TFields& f, const json& v, const json&) { f.*field = v.get<double>(); }};
}

// An enumeration written as its ordinal; an ordinal outside 0 .. last reads as fallback.
template <typename E> TMember Ordinal(const char* name, E TFields::*field, E last, E fallback)
{
    return {name, TKind::Integer, [field](const TFields& f) { return json(static_cast<int>(f.*field)); },
            [field, last, fallback](TFields& f, const json& v, const json&) {
                // Read as 64 bits so that the range test sees the number before it is narrowed to
                // the enumeration. With last = 2, the ordinals 0, 1 and 2 are cast, while -1 and 3
                // give the fallback instead of an error.
                const auto n = v.get<std::int64_t>();
                f.*field = n >= 0 && n <= static_cast<std::int64_t>(last) ? static_cast<E>(n) : fallback;
            }};
}

// An array of one-member objects {"<i>": value}: checks the shape and gives the values.
std::vector<json> IndexedValues(const json& array, const std::string& name, TKind kind)
{
    std::vector<json> values;
    for (std::size_t i = 0; i < array.size(); ++i) {
        const json& element = array[i];
        const std::string key = std::to_string(i);
        // The order of the tests matters: operator[] on a const object requires the key to exist,
        // so contains has to come before the look at the value's kind.
        if (!element.is_object() || !element.contains(key) || !HasKind(element[key], kind))
            MemberError(name, ("has an unreadable element " + key).c_str());
        values.push_back(element[key]);
    }
    return values;
}

// Inverse of IndexedValues: the values a and b become [{"0":"a"},{"1":"b"}]. The doubled braces
// make each element an object with one key and not a two-element array.
json IndexedArray(const std::vector<json>& values)
{
    json array = json::array();
    for (std::size_t i = 0; i < values.size(); ++i)
        array.push_back(json{{std::to_string(i), values[i]}});
    return array;
}

// The strings of a list (or the names or values of its name=value lines) as an indexed array.
json StringArray(const QStringList& lines, const std::function<QString(const QString&)>& part)
{
    std::vector<json> values;
    for (const QString& line : lines)
        values.emplace_back(Utf8(part(line)));
    return IndexedArray(values);
}

// The identity part for StringArray, used where the whole line is wanted and not just its name or
// value, as for MesTypes.
QString Whole(const QString& line)
{
    return line;
}

// Name=value lines rebuilt from a names member and an optional values member (written since the
// values are carried; without it the names come back alone, as older writers left them).
void ReadLines(QStringList& lines, const json& object, const char* namesMember, const char* valuesMember)
{
    // The names member is indexed without a test because ReadMember has already found it and
    // checked that it is an array. The values member has had no such check yet, so it gets its own
    // below.
    const std::vector<json> names = IndexedValues(object[namesMember], namesMember, TKind::String);
    std::vector<json> values;
    if (object.contains(valuesMember)) {
        if (!object[valuesMember].is_array())
            MemberError(valuesMember, "is not an array");
        values = IndexedValues(object[valuesMember], valuesMember, TKind::String);
        // Names and values are paired by position alone, so unequal counts would attach values to
        // the wrong names. Three names with two values are therefore an error, and no shorter list
        // is built.
        if (values.size() != names.size())
            MemberError(valuesMember, "does not hold one value per name");
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QString name = FromUtf8(names[i].get<std::string>());
        // An empty vector here means that the values member is absent, since a present one has
        // passed the count check. Testing it first keeps values[i] within range.
        const QString value = values.empty() ? QString() : FromUtf8(values[i].get<std::string>());
        // An empty value gives the bare name without an equals sign: the names Mode and Gain with
        // the values "" and "3" become the lines Mode and Gain=3.
        lines.append(value.isEmpty() ? name : name + u'=' + value);
    }
}

// The names of name=value lines; their values go to a member of their own (LinesValues).
TMember LinesNames(const char* name, QStringList TFields::*field, const char* valuesMember)
{
    // The row carries the names, yet its setter rebuilds complete lines by fetching valuesMember
    // from the object. That name must match the one given to LinesValues for the same field, or
    // the values are written but not found on reading.
    return {name, TKind::Array,
            [field](const TFields& f) { return StringArray(f.*field, &config_lines::NameOf); },
            [field, name, valuesMember](TFields& f, const json&, const json& object) {
                ReadLines(f.*field, object, name, valuesMember);
            }};
}

// The values of name=value lines, read together with the names.
TMember LinesValues(const char* name, QStringList TFields::*field)
{
    // The setter is empty on purpose: by the time this later member is visited, the LinesNames row
    // among the classic members has already joined names and values. Filling the list here too
    // would enter the values a second time.
    return {name, TKind::Array,
            [field](const TFields& f) { return StringArray(f.*field, &config_lines::ValueOf); },
            [](TFields&, const json&, const json&) {}};
}

// The classic members, in their order; each must be present.
const std::vector<TMember>& ClassicMembers()
{
    // The text name is the contract with other programs and may differ from the field:
    // FMaxFitIterations fills MaxFitIterations and FBackgrSubType fills BackgrSubType. Renaming a
    // field is harmless, renaming the string breaks existing texts.
    static const std::vector<TMember> members = {
        Str("Name", &TFields::Name),
        {"ConfigType", TKind::String,
         [](const TFields& f) { return json(Utf8(ConfigTypeName(f.ConfigType))); },
         [](TFields& f, const json& v, const json&) {
             // The position in the list of names is cast to the enumeration, so ConfigTypeNames
             // must keep the order of TConfigType. A name that is not in the list gives -1 and
             // leaves the type as it was, without an error.
             const qsizetype i = ConfigTypeNames().indexOf(FromUtf8(v.get<std::string>()));
             if (i >= 0)
                 f.ConfigType = static_cast<TConfigType>(i);
         }},
        Str("Detector", &TFields::Detector),
        Str("Comment", &TFields::Comment),
        Str("Manufacturer", &TFields::Manufacturer),
        Str("Description", &TFields::Description),
        Int("ULD", &TFields::ULD),
        Int("LLD", &TFields::LLD),
        Int("ChannelWidth", &TFields::ChannelWidth),
        Int("BufferSize", &TFields::BufferSize),
        Int("ZeroShift", &TFields::ZeroShift),
        Bool("MCAEnabled", &TFields::MCAEnabled),
        Num("DiffNonlin", &TFields::DiffNonlin),
        Num("IntegralNonlin", &TFields::IntegralNonlin),
        Num("TimeInstability", &TFields::TimeInstability),
        Bool("HighLoadCorrection", &TFields::HighLoadCorrection),
        Num("HighLoadA", &TFields::HighLoadA),
        Num("HighLoadB", &TFields::HighLoadB),
        Bool("SummCorrection", &TFields::SummCorrection),
        Num("SummCoeffA", &TFields::SummCoeffA),
        Num("SummCoeffB", &TFields::SummCoeffB),
        Num("EffDistanceDefault", &TFields::EffDistanceDefault),
        Str("EffDistanceFile", &TFields::EffDistanceFile),
        Str("EnCalibrFile", &TFields::EnCalibrFile),
        Str("FwCalibrFile", &TFields::FwCalibrFile),
        Str("FWLibraryFile", &TFields::FWLibraryFile),
        Int("SpectrumLeft", &TFields::SpectrumLeft),
        Int("SpectrumRight", &TFields::SpectrumRight),
        Num("PeakLeftEdge", &TFields::PeakLeftEdge),
        Num("PeakRightEdge", &TFields::PeakRightEdge),
        Num("SearchSens", &TFields::SearchSens),
        Str("BackgrSpectrumFile", &TFields::BackgrSpectrumFile),
        Str("MarkupMethod", &TFields::MarkupMethod),
        Int("MaxZoneLength", &TFields::MaxZoneLength),
        Num("IdWindow", &TFields::IdWindow),
        Str("IdentLibraryFile", &TFields::IdentLibraryFile),
        Bool("TcCorrection", &TFields::TcCorrection),
        Str("TcFile", &TFields::TcFile),
        Num("MinActivity", &TFields::MinActivity),
        Num("MinActError", &TFields::MinActError),
        Num("SysEffErr", &TFields::SysEffErr),
        Num("ErrorUpperLevel", &TFields::ErrorUpperLevel),
        Int("Sigma", &TFields::Sigma),
        Bool("UseChiSquare", &TFields::UseChiSquare),
        Bool("ConsiderMeasTime", &TFields::ConsiderMeasTime),
        Str("EffFile", &TFields::EffFile),
        Str("EtalonSpectraLib", &TFields::EtalonSpectraLib),
        Str("DozeMatrixFile", &TFields::DozeMatrixFile),
        Str("Nuclides", &TFields::Nuclides),
        Str("FilterNuclides", &TFields::FilterNuclides),
        {"Minimize", TKind::String, [](const TFields& f) { return json(Utf8(MinimizeToText(f.Minimize))); },
         [](TFields& f, const json& v, const json&) {
             f.Minimize = MinimizeFromText(FromUtf8(v.get<std::string>()));
             // An alpha configuration must include moLinear. If the text lacks it, the option is
             // added and the configuration is marked as changed and unsaved, because the settings
             // now differ from the text they came from. This relies on ConfigType having been set
             // already.
             if (f.ConfigType == ctAlpha && !f.Minimize.Contains(moLinear)) {
                 f.Minimize.Include(moLinear);
                 f.Changes.Changes.Include(ccMinimize);
                 f.Changes.Saved = false;
             }
         }},
        Int("StepDegree", &TFields::StepDegree),
        Bool("StepFromPattern", &TFields::StepFromPattern),
        Int("Backgr", &TFields::Backgr),
        Bool("GroupByNucl", &TFields::GroupByNucl),
        Num("ApplZone", &TFields::ApplZone),
        Bool("UseIntRatio", &TFields::UseIntRatio),
        Str("PatternFile", &TFields::PatternFile),
        Bool("AutoBackgr", &TFields::AutoBackgr),
        Int("FMaxFitIterations", &TFields::MaxFitIterations),
        Str("SpectrumDir", &TFields::SpectrumDir),
        Str("EtalonsFile", &TFields::EtalonsFile),
        Str("DataDir", &TFields::DataDir),
        Str("ReportsFile", &TFields::ReportsFile),
        Str("ScenarioDir", &TFields::ScenarioDir),
        Ordinal("PeakSearchMethod", &TFields::PeakSearchMethod, psmBreak, psmGeometry3),
        Ordinal("FWHMSearchMethod", &TFields::FWHMSearchMethod, fwsmMoments, fwsmGeometry),
        Bool("RepUseFile", &TFields::RepUseFile),
        Str("RepFileName", &TFields::RepFileName),
        {"MesTypes", TKind::Array, [](const TFields& f) { return StringArray(f.MesTypes, &Whole); },
         [](TFields& f, const json& v, const json&) {
             for (const json& type : IndexedValues(v, "MesTypes", TKind::String))
                 f.MesTypes.append(FromUtf8(type.get<std::string>()));
         }},
        LinesNames("Parameters", &TFields::Parameters, "ParameterValues"),
        LinesNames("CalcPluginsName", &TFields::CalcPluginsName, "CalcPluginsValues"),
        Int("PeakSplainN", &TFields::PeakSplainN),
        Int("PeakSplainPower", &TFields::PeakSplainPower),
        Int("ConSplainN", &TFields::ConSplainN),
        Int("ConSplainPower", &TFields::ConSplainPower),
        Int("AlphaBegin", &TFields::AlphaBegin),
        Int("AlphaEnd", &TFields::AlphaEnd),
        Int("BetaBegin", &TFields::BetaBegin),
        Int("BetaEnd", &TFields::BetaEnd),
        Num("AlphaCoeff", &TFields::AlphaCoeff),
        Num("BetaCoeff", &TFields::BetaCoeff),
        Num("AlphaBackground", &TFields::AlphaBackground),
        Num("BetaBackground", &TFields::BetaBackground),
        Num("DetectorArea", &TFields::DetectorArea),
        Ordinal("FBackgrSubType", &TFields::BackgrSubType, bstCounts, bstNone),
        {"Inadequacy", TKind::Array,
         [](const TFields& f) {
             std::vector<json> points;
             // Each point is an object of its own inside the indexed element, so a table with the
             // single point (1.5, 2) is written as [{"0":{"X":1.5,"Y":2.0}}].
             for (const T2Point& p : f.Inadequacy)
                 points.push_back(json{{"X", p.X}, {"Y", p.Y}});
             return IndexedArray(points);
         },
         [](TFields& f, const json& v, const json&) {
             // IndexedValues vouches only that every element holds an object under its index; the
             // coordinates inside are checked point by point below.
             const std::vector<json> points = IndexedValues(v, "Inadequacy", TKind::Object);
             // The points are gathered in a local array, and the field is assigned only after the
             // last one has passed its check.
             T2PointArr read;
             for (std::size_t i = 0; i < points.size(); ++i) {
                 const json& p = points[i];
                 if (!p.contains("X") || !p["X"].is_number() || !p.contains("Y") || !p["Y"].is_number())
                     MemberError("Inadequacy",
                                 ("element " + std::to_string(i) + " holds no numbers X and Y").c_str());
                 read.push_back({p["X"].get<double>(), p["Y"].get<double>()});
             }
             f.Inadequacy = std::move(read);
         }},
    };
    return members;
}

// Members written after the classic ones: the rest of the persisted settings and the values of
// the name=value lists. A text of an older writer lacks them; the settings then stay.
const std::vector<TMember>& LaterMembers()
{
    static const std::vector<TMember> members = {
        LinesValues("ParameterValues", &TFields::Parameters),
        LinesValues("CalcPluginsValues", &TFields::CalcPluginsName),
        Num("HighLoadError", &TFields::HighLoadError),
        Num("SummError", &TFields::SummError),
        Num("dEffDistanceDefault", &TFields::dEffDistanceDefault),
        Str("DetectorInFile", &TFields::DetectorInFile),
        Bool("UseInadequacy", &TFields::UseInadequacy),
        Str("DetectorGeneralEfficiencyFile", &TFields::DetectorGeneralEfficiencyFile),
        Str("DetectorGeneralCalibrSpectrum", &TFields::DetectorGeneralCalibrSpectrum),
        Bool("XEscCorrection", &TFields::XEscCorrection),
        Num("XEscCoeffA", &TFields::XEscCoeffA),
        Num("XEscCoeffB", &TFields::XEscCoeffB),
        Str("ComptonPeakFile", &TFields::ComptonPeakFile),
        Bool("UseSingleEscape", &TFields::UseSingleEscape),
        Bool("UseDoubleEscape", &TFields::UseDoubleEscape),
        Bool("UseTrueSummation", &TFields::UseTrueSummation),
        Num("EscapeProbability", &TFields::EscapeProbability),
        Bool("DeleteWeakLines", &TFields::DeleteWeakLines),
        Bool("JoinNearestLines", &TFields::JoinNearestLines),
        Bool("ConsiderUncompletness", &TFields::ConsiderUncompletness),
        Ordinal("ResultFormat", &TFields::ResultFormat, rfScientific, rfMetrologic),
        Num("SecondKindErrorProbability", &TFields::SecondKindErrorProbability),
        Bool("CalcBackgroundMDA", &TFields::CalcBackgroundMDA),
        Num("PatternError", &TFields::PatternError),
        Num("NeutronFluxCoeff", &TFields::NeutronFluxCoeff),
        Num("DMu", &TFields::DMu),
        Bool("EnableJointProcessing", &TFields::EnableJointProcessing),
        Bool("UseUndefined", &TFields::UseUndefined),
        Str("LinkedConf", &TFields::LinkedConf),
    };
    return members;
}

// The ratios live in an object of their own beside TFields, so they cannot be a row in the member
// tables. TConfigJson writes and reads them separately under this name.
constexpr const char* RatiosMember = "NuclideRatios";

// Unlike the lists in the tables, this array holds plain objects without index keys, so position
// alone gives the order. RatiosFromJson expects exactly these four keys.
json RatiosToJson(const TNuclideRatios& ratios)
{
    json array = json::array();
    for (int i = 0; i < ratios.Count(); ++i) {
        const TNuclideRatio* r = ratios.GetRatioByIdx(i);
        array.push_back(json{{"First", Utf8(r->FirstNuclide)},
                             {"Second", Utf8(r->SecondNuclide)},
                             {"Ratio", r->Ratio},
                             {"dRatio", r->dRatio}});
    }
    return array;
}

// Builds a fresh list and hands its ownership to the caller, leaving the current ratios alone. A
// bad element throws, and the partly filled list is released with the unique_ptr.
std::unique_ptr<TNuclideRatios> RatiosFromJson(const json& array)
{
    if (!array.is_array())
        MemberError(RatiosMember, "is not an array");
    auto ratios = std::make_unique<TNuclideRatios>();
    for (std::size_t i = 0; i < array.size(); ++i) {
        const json& r = array[i];
        // Each contains stands before the access to the same key, and the chain stops at the first
        // failure, so no absent key is indexed. Extra keys in an element are ignored.
        const bool ok = r.is_object() && r.contains("First") && r["First"].is_string() &&
                        r.contains("Second") && r["Second"].is_string() && r.contains("Ratio") &&
                        r["Ratio"].is_number() && r.contains("dRatio") && r["dRatio"].is_number();
        if (!ok)
            MemberError(RatiosMember, ("has an unreadable element " + std::to_string(i)).c_str());
        ratios->AddRatio(std::make_unique<TNuclideRatio>(
            FromUtf8(r["First"].get<std::string>()), FromUtf8(r["Second"].get<std::string>()),
            r["Ratio"].get<double>(), r["dRatio"].get<double>()));
    }
    return ratios;
}

// Finds one member, checks it and lets its row store it in work. An absent optional member returns
// early, so work keeps the value it was copied with.
void ReadMember(const TMember& m, const json& object, TFields& work, bool required)
{
    const auto it = object.find(m.Name);
    if (it == object.end()) {
        if (required)
            MemberError(m.Name, "is missing");
        return;
    }
    // JSON null matches none of the kinds, so a member given as null counts as wrong and not as
    // absent, even when it is optional.
    if (!HasKind(*it, m.Kind))
        MemberError(m.Name, "has the wrong type");
    m.Set(work, *it, object);
}

} // namespace

// Joins the member tables with the two parts of a configuration that are persisted, the fields F
// and the list FNuclideRatios.
struct TConfigJson
{
    static json Write(const TConfig& config)
    {
        // The ordered object keeps keys in the order of insertion, so the sequence of these loops
        // is the sequence in the text: classic members, later members, then the ratios.
        // FNuclideRatios is dereferenced and must not be null.
        json object = json::object();
        for (const TMember& m : ClassicMembers())
            object[m.Name] = m.Get(config.F);
        for (const TMember& m : LaterMembers())
            object[m.Name] = m.Get(config.F);
        object[RatiosMember] = RatiosToJson(*config.FNuclideRatios);
        return object;
    }

    static void Read(TConfig& config, const json& object)
    {
        // The work starts as a copy of the current settings, not from defaults, so whatever the
        // text does not mention survives the load.
        TFields work = config.F;
        for (const TMember& m : ClassicMembers())
            ReadMember(m, object, work, true);
        for (const TMember& m : LaterMembers())
            ReadMember(m, object, work, false);
        // Stays null when the text has no ratios, and the current list is then kept. An empty
        // array is different: it yields an empty list, which replaces the current one.
        std::unique_ptr<TNuclideRatios> ratios;
        if (object.contains(RatiosMember))
            ratios = RatiosFromJson(object[RatiosMember]);
        // Everything that can reject the text has run by now, ratios included. Moving this
        // assignment above the parsing of the ratios would leave new settings beside old ratios
        // when a ratio is unreadable.
        config.F = std::move(work);
        if (ratios)
            config.FNuclideRatios = std::move(ratios);
    }
};

QString TConfig::SaveToString() const
{
    // Without an indent argument dump writes a single line with no added white space.
    return QString::fromStdString(TConfigJson::Write(*this).dump());
}

// Failure comes in two ways: text that is not a JSON object returns false, while an object with a
// missing or unreadable member throws EConfigError. The configuration keeps its settings in both
// cases.
bool TConfig::LoadFromString(const QString& AConfString)
{
    // With exceptions off, a syntax error gives a discarded value, which is not an object, so the
    // single test below covers broken text as well as valid JSON of another kind, such as an array
    // or a number.
    const json object = json::parse(AConfString.toStdString(), nullptr, /*allow_exceptions=*/false);
    if (!object.is_object())
        return false;
    TConfigJson::Read(*this, object);
    return true;
}

void TConfig::SaveToStream(TStream& AStream) const
{
    // The view passed to WriteString points into this string's buffer, so the string needs a name
    // and must live until the call ends. Its length is in 16-bit units, not bytes or UTF-8
    // characters.
    const QString text = SaveToString();
    AStream.WriteString(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                            static_cast<std::size_t>(text.size())));
}

void TConfig::LoadFromStream(TStream& AStream)
{
    // The count is in 16-bit units. Zero or a negative count reads no characters and leaves the
    // text empty, which is not a JSON object, so the settings stay as they are.
    const std::int32_t count = AStream.ReadInt32();
    QString text;
    if (count > 0) {
        // The count comes from the stream, so it is checked against the data before the string is
        // resized to it. Done the other way round, a damaged count could demand a huge allocation
        // first.
        AStream.RequireAvailable(count, sizeof(char16_t), "configuration text characters");
        text.resize(count);
        // ReadExact takes bytes, hence the factor: a count of 10 means 20 bytes. The string must
        // already have its full size, since the characters go straight into its buffer.
        AStream.ReadExact(text.data(), static_cast<std::size_t>(count) * sizeof(char16_t));
    }
    LoadFromString(text);
}
