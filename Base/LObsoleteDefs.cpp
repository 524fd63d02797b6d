/*
 * Loads a line-oriented efficiency text and finds its sections by their key lines. LoadFromFile
 * decodes the bytes and SetText splits them into lines; the searches then work on line indexes and
 * report a miss as -1. FindKeyPos accepts -1 as a start and returns it again, so the searches for
 * several keys chain without tests in between. ListPolySections walks the text once to list its
 * sections, while ExtractPolySection looks for one kind and geometry and can be called again from
 * the position it left.
 */
#include "LObsoleteDefs.h"

#include "NumberFormat.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {
const QString EffKey = QStringLiteral("EFF:");
const QString EndKey = QStringLiteral("END.");
const QString GeometryKey = QStringLiteral("GEOMETRY=");
} // namespace

QString SectionKey(TSectionType type)
{
    switch (type) {
    case stBeta:
        return QStringLiteral("MATR_BET");
    case stGamma:
        return QStringLiteral("MATR_GAM");
    case stPoly:
        return QStringLiteral("POLINOM");
    case stDoza:
        return QStringLiteral("MATR_ENR");
    case stNoSec:
        break;
    }
    return QStringLiteral("UNKNOWN");
}

void TPolyList::LoadFromFile(const QString& fileName, const TTextCodec& ansi)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EPolyFileError("Cannot open efficiency file " + fileName.toStdString() + ": " +
                             file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll cannot report a failure through its result, so the state of the file has to be asked
    // before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        throw EPolyFileError("Cannot read efficiency file " + fileName.toStdString() + ": " +
                             file.errorString().toStdString());
    // A decoding error is turned into the same type as the other file errors. SetText runs only
    // after decoding has succeeded, so the old lines survive a failure.
    try {
        SetText(DecodeText(bytes, ansi).Text);
    } catch (const ETextCodecError& e) {
        throw EPolyFileError("Cannot read efficiency file " + fileName.toStdString() + ": " + e.what());
    }
}

void TPolyList::SetText(QStringView text)
{
    QStringList lines;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(begin, i - begin).toString();
        // CR LF is one line break; without this skip the LF would add an empty line.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        begin = i + 1;
    }
    // A last line without a line break still counts; a final line break adds no empty line.
    if (begin < text.size())
        lines << text.mid(begin).toString();
    // The old lines are replaced only at the end, so text stays valid during the split even if it
    // views one of them.
    QStringList::operator=(std::move(lines));
}

void TPolyList::CheckIndex(int idx) const
{
    if (idx < 0 || idx >= size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(idx) + ")");
}

QString TPolyList::GetStrVal(const QString& key, int bPos, int ePos) const
{
    // Each index is tested only when the scan reaches it: a match found earlier is returned even
    // if ePos lies beyond the list.
    for (int i = bPos; i <= ePos; ++i) {
        CheckIndex(i);
        const QString& line = at(i);
        if (line.contains(key))
            return line.mid(key.size());
    }
    return QString();
}

double TPolyList::GetFloatVal(const QString& key, int bPos, int ePos, const TFormatSettings& settings) const
{
    const QString text = GetStrVal(key, bPos, ePos);
    return text.isEmpty() ? 0.0 : StrToFloat(text, settings);
}

int TPolyList::GetIntVal(const QString& key, int bPos, int ePos) const
{
    return StrToIntDef(GetStrVal(key, bPos, ePos), 0);
}

int TPolyList::FindKeyPos(const QString& key, int bPos) const
{
    if (bPos < 0 || bPos >= size())
        return -1;
    for (int i = bPos; i < size(); ++i)
        if (at(i).startsWith(key))
            return i;
    return -1;
}

int TPolyList::Find2Key(const QString& key1, const QString& key2, int bPos) const
{
    // The second search starts on the line the first one found, that line included.
    return FindKeyPos(key2, FindKeyPos(key1, bPos));
}

int TPolyList::Find3Key(const QString& key1, const QString& key2, const QString& key3, int bPos) const
{
    return FindKeyPos(key3, FindKeyPos(key2, FindKeyPos(key1, bPos)));
}

int TPolyList::SectionEnd(int bPos) const
{
    // The repeated END. key does not lead to a second END. line: a search includes its starting
    // line, so the third step finds the line of the second again.
    return Find3Key(EffKey, EndKey, EndKey, bPos);
}

void TPolyList::InsertList(int aBegin, const QStringList& list)
{
    if (aBegin < 0 || aBegin > size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(aBegin) + ")");
    // Each insertion moves the following lines down by one, so the growing index keeps the order
    // of the list.
    for (int i = 0; i < list.size(); ++i)
        insert(aBegin + i, list.at(i));
}

int ListPolySections(QList<TSecRec>& sections, const TPolyList& poly)
{
    sections.clear();
    // Kinds by priority: a line holding several keys is taken for the first of this order.
    static const TSectionType kinds[] = {stPoly, stBeta, stGamma, stDoza};
    int i = 0;
    while (i < poly.size()) {
        TSectionType kind = stNoSec;
        for (TSectionType k : kinds)
            if (poly.at(i).contains(SectionKey(k))) {
                kind = k;
                break;
            }
        if (kind == stNoSec) {
            ++i;
            continue;
        }
        // A section without a closing line is taken to run to the end of the text.
        int end = poly.SectionEnd(i);
        if (end < 0)
            end = static_cast<int>(poly.size()) - 1;
        sections.append(TSecRec{kind, poly.GetStrVal(GeometryKey, i, end)});
        i = end + 2;
    }
    // One section and no section both give 0, so a caller has to look at the list itself to tell
    // them apart.
    return sections.isEmpty() ? 0 : static_cast<int>(sections.size()) - 1;
}

bool ExtractPolySection(TSectionType type, const QString& geometry, const TPolyList& source, int& position,
                        int& start, QStringList& target)
{
    const QString key = SectionKey(type);
    const QString geometryLine = GeometryKey + geometry;
    for (;;) {
        start = source.FindKeyPos(key, position);
        if (start < 0)
            return false;
        // The "END." line always lies after the opening line, so the search moves on.
        position = source.SectionEnd(start);
        // The search may run on into later sections, hence the test against position. If the
        // section has no closing line, position is -1: the test fails, the next FindKeyPos returns
        // -1 and the loop ends.
        const int geometryPos = source.FindKeyPos(geometryLine, start);
        if (geometryPos > 0 && geometryPos < position)
            break;
    }
    const int endLine = position;
    position = endLine + 1;
    // The line after "END." belongs to the section; a file that ends at "END." has none.
    const int last = std::min(position, static_cast<int>(source.size()) - 1);
    for (int i = start; i <= last; ++i)
        target.append(source.at(i));
    return true;
}
