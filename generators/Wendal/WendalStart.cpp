#include "WendalStart.h"

namespace {

// A folder after its key: quoted ("EFFDIR="/data/eff"") or up to the next blank.
QString FolderKey(const QString& line, const QString& key)
{
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return {};
    qsizetype start = at + key.size();
    if (start < line.size() && line[start] == u'"') {
        const qsizetype end = line.indexOf(u'"', start + 1);
        return end < 0 ? QString() : line.mid(start + 1, end - start - 1);
    }
    qsizetype end = start;
    while (end < line.size() && !line[end].isSpace())
        ++end;
    return line.mid(start, end - start);
}

} // namespace

TWendalStart ReadWendalStart(const TCommandLineKeys& keys)
{
    TWendalStart s;
    if (const auto vi = keys.Integer(QStringLiteral("VI=")))
        s.VisibleKey = *vi != 0;
    if (const auto cn = keys.Integer(QStringLiteral("CN="))) {
        s.Configuration = *cn;
        s.KeysGiven = true;
    }
    if (const auto an = keys.Integer(QStringLiteral("AN="))) {
        s.Analyzer = *an;
        s.KeysGiven = true;
    }
    if (const auto ct = keys.QuotedName(QStringLiteral("CT="))) {
        s.ConfigurationName = *ct;
        s.KeysGiven = true;
    }
    if (const auto at = keys.QuotedName(QStringLiteral("AT="))) {
        s.AnalyzerName = *at;
        s.KeysGiven = true;
    }
    if (const auto calc = keys.Integer(QStringLiteral("CALC="))) {
        s.Calc = *calc;
        s.KeysGiven = true;
    }
    s.EffFolder = FolderKey(keys.CommandLine(), QStringLiteral("EFFDIR="));
    s.Visible = s.VisibleKey && s.Calc == 0;
    return s;
}
