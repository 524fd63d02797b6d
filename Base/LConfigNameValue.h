#pragma once
// Name=value lines as the configuration keeps its parameter and plug-in lists: the name is the
// text before the first '=' (empty for a line without '='), the value the text after it; names
// compare without regard to case. Internal to the LConfig unit.

#include <QString>
#include <QStringList>

namespace config_lines {

inline QString NameOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

inline QString ValueOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

// The first line whose name is name; -1 when none.
inline int IndexOfName(const QStringList& lines, const QString& name)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (NameOf(lines[i]).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

inline QString ValueOfName(const QStringList& lines, const QString& name)
{
    const int i = IndexOfName(lines, name);
    return i < 0 ? QString() : ValueOf(lines[i]);
}

// Replaces the line of name by name=value, or appends it; an empty value removes the line.
inline void SetValueOfName(QStringList& lines, const QString& name, const QString& value)
{
    const int i = IndexOfName(lines, name);
    if (value.isEmpty()) {
        if (i >= 0)
            lines.removeAt(i);
        return;
    }
    const QString line = name + u'=' + value;
    if (i < 0)
        lines.append(line);
    else
        lines[i] = line;
}

} // namespace config_lines
