// Pattern files: XML written with the encoding windows-1251, indented.
//
//   <?xml version="1.0" encoding="windows-1251"?>
//   <!--header text-->
//   <patternfile count="n" type="HPGe">
//     <version>2</version>
//     <pattern energy="661.657" linetype="0">
//       <position/> <fw/> <background/> <leftbound/> <rightbound/> <smoothpoints/> <splinepower/>
//       <scaling/> <leftpoint/> <rightpoint/> <loading/> <steppower/> <stepparameters/>
//       <patterndata count="N">...</patterndata>
//     </pattern>
//   </patternfile>
//
// Version 1 keeps the shape as <p n="i">value</p> children and the step parameters as they are;
// version 2 keeps the shape as text (four significant digits, ten values a line) and the step
// parameters divided by keV per channel.

#include "LPattern.h"

#include "LCalibratedFormat.h"
#include "NumberFormat.h"
#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <pugixml.hpp>

#include <cmath>
#include <exception>
#include <sstream>

namespace {

namespace fmt = calibrated_format;

// General form: the shortest text with up to 15 significant digits.
std::string GeneralText(double x)
{
    return FloatToStr(x, fmt::PointSettings()).toStdString();
}

// child_value gives the first text child, or an empty string for a missing node or one without
// text. An empty element is therefore not an error here; it is left to the number parser of the
// caller.
QString NodeText(const pugi::xml_node& node)
{
    return QString::fromUtf8(node.child_value());
}

[[noreturn]] void CannotRead(const char* name)
{
    throw EPatternError(QStringLiteral("Can not read %1 value from pattern file")
                            .arg(QString::fromLatin1(name))
                            .toStdString());
}

// Tests presence, not content: an element that exists but is empty passes and is judged by whoever
// parses its text.
pugi::xml_node Required(const pugi::xml_node& node, const char* name)
{
    const pugi::xml_node child = node.child(name);
    if (!child)
        CannotRead(name);
    return child;
}

// A decimal element: a value that does not parse leaves the field as it was.
void ReadDecimal(const pugi::xml_node& node, const char* name, double& field)
{
    fmt::TryFloat(NodeText(Required(node, name)), field);
}

// Stricter than ReadDecimal: text that is not an integer raises EPatternError instead of keeping
// the old value. The name goes into the message only.
int ReadInteger(const QString& text, const char* name)
{
    int v = 0;
    if (!fmt::TryInt(text, v))
        CannotRead(name);
    return v;
}

int ReadIntegerElement(const pugi::xml_node& node, const char* name)
{
    return ReadInteger(NodeText(Required(node, name)), name);
}

void AddValue(pugi::xml_node& parent, const char* name, const std::string& text)
{
    parent.append_child(name).text().set(text.c_str());
}

QStringList SplitNumbers(const QString& text)
{
    // Skipping empty parts matters because version 2 shape text starts with a line break and has a
    // space before each later one. "\r\n1 2 \r\n3 " yields 1, 2, 3. pugixml's default parsing
    // reduces CR LF to LF, which the class also covers.
    static const QRegularExpression separators(QStringLiteral("[ \\r\\n\\t]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

std::string ToUtf8(const pugi::xml_document& doc)
{
    // The bytes are UTF-8 even when the document's declaration names another encoding; Save
    // re-encodes the text to match the declaration.
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sections

void TPatternSection::WriteXML(pugi::xml_node& Parent, int Version) const
{
    // The element must be appended as the last child of Parent: TPPDPatternSection::WriteXML picks
    // it up again with last_child() to add the step.
    pugi::xml_node node = Parent.append_child("pattern");
    node.append_attribute("energy").set_value(GeneralText(Energy).c_str());
    // Stored as the enumerator's number, so renumbering TLineType would change the meaning of
    // existing files.
    node.append_attribute("linetype").set_value(static_cast<int>(SectionLineType));
    AddValue(node, "position", GeneralText(Position));
    AddValue(node, "fw", GeneralText(Fw));
    AddValue(node, "background", std::to_string(Background));
    AddValue(node, "leftbound", GeneralText(LeftBound));
    AddValue(node, "rightbound", GeneralText(RightBound));
    AddValue(node, "smoothpoints", std::to_string(SmoothPoint));
    AddValue(node, "splinepower", std::to_string(SplinePower));
    AddValue(node, "scaling", std::to_string(FScaling));
    AddValue(node, "leftpoint", GeneralText(LeftPoint));
    AddValue(node, "rightpoint", GeneralText(RightPoint));
    AddValue(node, "loading", GeneralText(Loading));

    // ReadXML allocates the shape from count, so it has to equal the number of values that follow.
    pugi::xml_node data = node.append_child("patterndata");
    data.append_attribute("count").set_value(PatLength());
    if (Version == 1) {
        for (int i = 0; i < PatLength(); ++i) {
            pugi::xml_node p = data.append_child("p");
            p.append_attribute("n").set_value(i);
            p.text().set(GeneralText(FPatternData[i]).c_str());
        }
    } else if (Version == 2) {
        QString text = QStringLiteral("\r\n");
        for (int i = 0; i < PatLength(); ++i) {
            // Version 2 rounds: 0.123456 comes back from a file as 0.1235, while version 1 keeps
            // up to 15 digits. Saving and loading therefore does not reproduce the shape in memory
            // exactly.
            text += FloatToStrF(FPatternData[i], TFloatFormat::ffExponent, 4, 2, fmt::PointSettings());
            text += u' ';
            if ((i + 1) % 10 == 0)
                text += QStringLiteral("\r\n");
        }
        data.text().set(text.toStdString().c_str());
    }
}

QString TPatternSection::AsXML(int Version) const
{
    pugi::xml_document doc;
    // WriteXML needs a node to append to, and the document's root node serves as Parent. The call
    // is virtual, so a descendant's own elements are included.
    pugi::xml_node root = doc.root();
    WriteXML(root, Version);
    std::ostringstream out;
    // Without format_no_declaration pugixml would put a default XML declaration in front of the
    // fragment.
    doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

void TPatternSection::ReadXML(const pugi::xml_node& Node, int Version)
{
    // An element of another name is ignored without an error and the section keeps its values. The
    // override has to repeat the test because it cannot tell that nothing was read.
    if (std::string_view(Node.name()) != "pattern")
        return;
    fmt::TryFloat(QString::fromUtf8(Node.attribute("energy").value()), Energy);
    if (const pugi::xml_attribute lt = Node.attribute("linetype")) {
        const int v = ReadInteger(QString::fromUtf8(lt.value()), "linetype");
        // Checked before the cast so that no number beyond the last known line type gets into the
        // field. A type added after lnXEscape is rejected until this bound moves.
        if (v < 0 || v > static_cast<int>(lnXEscape))
            CannotRead("linetype");
        SectionLineType = static_cast<TLineType>(v);
    } else {
        SectionLineType = lnGamma;
    }
    ReadDecimal(Node, "position", Position);
    ReadDecimal(Node, "fw", Fw);
    Background = ReadIntegerElement(Node, "background");
    ReadDecimal(Node, "leftbound", LeftBound);
    ReadDecimal(Node, "rightbound", RightBound);
    SmoothPoint = ReadIntegerElement(Node, "smoothpoints");
    SplinePower = ReadIntegerElement(Node, "splinepower");
    // Set directly, not through SetScaling, which would resize the shape to RawDataLength *
    // Scaling. The file holds no raw data; the shape's length comes from count below.
    FScaling = ReadIntegerElement(Node, "scaling");
    ReadDecimal(Node, "leftpoint", LeftPoint);
    ReadDecimal(Node, "rightpoint", RightPoint);
    // The element is optional. Resetting first keeps a reused section from carrying over its
    // former loading.
    Loading = 0;
    if (const pugi::xml_node loading = Node.child("loading"))
        fmt::TryFloat(NodeText(loading), Loading);

    const pugi::xml_node data = Required(Node, "patterndata");
    const int count = ReadInteger(QString::fromUtf8(data.attribute("count").value()), "count");
    // The limit is tested before allocating, so a damaged count cannot ask for more than 4194304
    // values (32 MiB of doubles), and a negative one never reaches the cast to size_t.
    if (count < 0 || count > kMaxPatternLength)
        CannotRead("count");
    FPatternData.assign(static_cast<std::size_t>(count), 0.0);
    if (Version == 1) {
        double m = Max;
        int i = 0;
        for (pugi::xml_node p = data.first_child(); p && i < count; p = p.next_sibling()) {
            // Values are placed in document order; the n attribute is not consulted. Nodes that
            // are not elements use up no index.
            if (p.type() != pugi::node_element)
                continue;
            double v = 0;
            // A value that does not parse stays 0 but still takes its place, so the points after
            // it do not shift.
            fmt::TryFloat(NodeText(p), v);
            FPatternData[i++] = v;
            m = std::max(m, v);
        }
        Max = m;
    } else if (Version == 2) {
        const QStringList words = SplitNumbers(NodeText(data));
        bool any = false;
        double m = 0;
        // The shorter of the two decides: count 5 with three words leaves the last two points 0,
        // count 2 with three words ignores the third.
        for (int i = 0; i < count && i < words.size(); ++i) {
            double v = 0;
            fmt::TryFloat(words[i], v);
            FPatternData[i] = v;
            // The first word sets the maximum whatever its sign, so -3 -1 -2 gives -1 and not 0.
            // With no words at all, Max keeps its value.
            m = any ? std::max(m, v) : v;
            any = true;
        }
        if (any)
            Max = m;
    }
}

void TPatternSection::FromXML(const QString& Text, int Version)
{
    pugi::xml_document doc;
    const QByteArray utf8 = Text.toUtf8();
    // The encoding is stated because the text was converted to UTF-8 just above, whatever a
    // declaration inside it may name.
    if (!doc.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size()), pugi::parse_default,
                         pugi::encoding_utf8))
        throw EPatternError("Pattern section text is not XML");
    // Virtual: a section with a step reads its parameters too, and for version 2 needs its keV per
    // channel set before this call.
    ReadXML(doc.document_element(), Version);
}

void TPPDPatternSection::WriteXML(pugi::xml_node& Parent, int Version) const
{
    TPatternSection::WriteXML(Parent, Version);
    // Relies on the base method having just appended the section's element as the last child of
    // Parent.
    pugi::xml_node node = Parent.last_child();
    const pugi::xml_node data = node.child("patterndata");
    // Both inserts go in front of patterndata, so the bulky shape stays last. ReadXML finds
    // elements by name and does not depend on the order.
    node.insert_child_before("steppower", data).text().set(FStepPower);
    std::string params;
    for (std::size_t i = 0; i < FStepParameters.size(); ++i) {
        if (i > 0)
            params += ' ';
        if (Version == 1)
            params += GeneralText(FStepParameters[i]);
        else if (Version == 2 && FkeVChannel != 0)
            params += GeneralText(FStepParameters[i] / FkeVChannel); // stored per keV
    }
    node.insert_child_before("stepparameters", data).text().set(params.c_str());
}

void TPPDPatternSection::ReadXML(const pugi::xml_node& Node, int Version)
{
    TPatternSection::ReadXML(Node, Version);
    if (std::string_view(Node.name()) != "pattern")
        return;
    const int power = ReadIntegerElement(Node, "steppower");
    // -1 means no step and gives an empty parameter list; anything lower would make the size below
    // negative. The upper bound limits the allocation.
    if (power < -1 || power > 64)
        CannotRead("steppower");
    FStepPower = power;
    FStepParameters.assign(static_cast<std::size_t>(power + 1), 0.0);
    const QStringList words = SplitNumbers(NodeText(Required(Node, "stepparameters")));
    for (int i = 0; i <= power && i < words.size(); ++i) {
        double v = 0;
        // FkeVChannel must already hold the width of the spectrum served; LoadFromBytes sets it
        // before calling ReadXML. Missing or unreadable words leave their parameter 0.
        if (fmt::TryFloat(words[i], v))
            FStepParameters[i] = Version == 2 ? v * FkeVChannel : v;
    }
}

// ---------------------------------------------------------------------------------------------
// The pattern file

namespace {

// The text of a pattern file from its bytes: a byte-order mark decides, otherwise the encoding
// named in the XML declaration (windows-1251 when it names none or a single-byte code page).
QString DecodePatternFile(const QByteArray& bytes)
{
    int bom = 0;
    const TTextEncoding found = DetectBom(bytes, bom);
    if (bom > 0)
        return DecodeText(bytes, TTextCodec::DefaultAnsi()).Text;
    (void)found;
    static const QRegularExpression declared(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    // The encoding is not yet known, so the start of the file is read as Latin-1, which maps each
    // byte to one character and keeps the ASCII declaration legible.
    const QRegularExpressionMatch m = declared.match(QString::fromLatin1(bytes.left(256)));
    const QString encoding = m.hasMatch() ? m.captured(1).trimmed() : QString();
    if (encoding.compare(QStringLiteral("utf-8"), Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(bytes);
    if (encoding.isEmpty())
        return TTextCodec(QByteArrayLiteral("WINDOWS-1251")).Decode(bytes);
    return TTextCodec(encoding.toUpper().toLatin1()).Decode(bytes);
}

QString PatternTypeName(TConfigType type)
{
    // Used for both writing and recognising the type attribute, so a changed name would no longer
    // match files written earlier.
    return ConfigTypeName(type);
}

} // namespace

TPeakPattern::TPeakPattern(const QString& AFileName, double keVChannel)
{
    QFile file(AFileName);
    // Failure to open is reported with its own message, outside the wrapping that LoadFromBytes
    // gives to later errors.
    if (!file.open(QIODevice::ReadOnly))
        throw EPatternError(QStringLiteral("Cannot open pattern file %1: %2")
                                .arg(AFileName, file.errorString())
                                .toStdString());
    LoadFromBytes(file.readAll(), AFileName, keVChannel);
}

void TPeakPattern::LoadFromBytes(const QByteArray& Bytes, const QString& Name, double keVChannel)
{
    try {
        // Converting to UTF-8 first lets pugixml parse one known encoding; it is told so
        // explicitly because the declaration in the text still names the file's original one.
        const QByteArray utf8 = DecodePatternFile(Bytes).toUtf8();
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed =
            doc.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size()), pugi::parse_default,
                            pugi::encoding_utf8);
        if (!parsed)
            throw EPatternError(std::string("XML error: ") + parsed.description());
        const pugi::xml_node root = doc.document_element();
        if (std::string_view(root.name()) != "patternfile")
            throw EPatternError("the root element is not \"patternfile\"");

        // Everything is read into a local pattern, so an exception at any point leaves this object
        // as it was. A type name that matches none below keeps ctPPD.
        TPeakPattern loaded(ctPPD);
        const QString type = QString::fromUtf8(root.attribute("type").value());
        for (int t = static_cast<int>(ctPPD); t <= static_cast<int>(ctCZT); ++t)
            if (type == PatternTypeName(static_cast<TConfigType>(t))) {
                loaded.FPatternType = static_cast<TConfigType>(t);
                break;
            }
        loaded.FVersion = 0;
        // A separate pass, because the version decides how sections are read and must be known
        // even if its element follows them.
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
            if (std::string_view(child.name()) == "version") {
                loaded.FVersion = ReadInteger(NodeText(child), "version");
                break; // the first one counts
            }
        // The number of sections is that of the pattern elements found; the root's count attribute
        // is not checked against it.
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element || std::string_view(child.name()) != "pattern")
                continue;
            // Length 0 is enough, since ReadXML sizes the shape. Types for which no section can be
            // created fail here, so such a file loads only without pattern elements.
            std::unique_ptr<TPatternSection> section = loaded.CreatePatternSection(0);
            if (!section)
                throw EPatternError("pattern type \"" + type.toStdString() + "\" has no sections");
            if (auto* ppd = dynamic_cast<TPPDPatternSection*>(section.get()))
                ppd->SetkeVChannel(keVChannel);
            section->ReadXML(child, loaded.FVersion);
            loaded.FSections.push_back(std::move(section));
        }
        // Nothing from here on can fail, which makes the replacement all or nothing.
        FSections = std::move(loaded.FSections);
        FPatternType = loaded.FPatternType;
        FVersion = loaded.FVersion;
        FChanged = false;
    } catch (const std::exception&) {
        // The message names just the file; the cause stays attached and can be reached with
        // std::rethrow_if_nested.
        std::throw_with_nested(
            EPatternError(QStringLiteral("Error loading pattern file %1").arg(Name).toStdString()));
    }
}

QString TPeakPattern::SaveToText(int Version, double keVChannel)
{
    // Producing the text also alters the pattern: version and channel width stay set even if a
    // later write fails. Unlike TPeakPattern::SetkeVChannel, widths that are already set are
    // overwritten too. FChanged is left alone.
    FVersion = Version;
    for (const auto& s : FSections)
        if (auto* ppd = dynamic_cast<TPPDPatternSection*>(s.get()))
            ppd->SetkeVChannel(keVChannel);

    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("windows-1251");
    doc.append_child(pugi::node_comment).set_value("Peak-shape pattern file");
    pugi::xml_node root = doc.append_child("patternfile");
    root.append_attribute("count").set_value(SectionCount());
    root.append_attribute("type").set_value(PatternTypeName(FPatternType).toStdString().c_str());
    root.append_child("version").text().set(Version);
    for (const auto& s : FSections)
        s->WriteXML(root, Version);
    return QString::fromStdString(ToUtf8(doc));
}

void TPeakPattern::Save(const QString& AFileName, int Version, double keVChannel)
{
    // Encoding is finished before the file is opened.
    const QByteArray bytes =
        TTextCodec(QByteArrayLiteral("WINDOWS-1251")).Encode(SaveToText(Version, keVChannel));
    QSaveFile file(AFileName);
    // The order of the tests matters: after a short write commit() is not reached, QSaveFile drops
    // its temporary file and the old pattern file remains.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EPatternError(QStringLiteral("Cannot write pattern file %1: %2")
                                .arg(AFileName, file.errorString())
                                .toStdString());
    // Reached only after a successful commit, so a failed save leaves the pattern marked as it
    // was.
    FChanged = false;
}
