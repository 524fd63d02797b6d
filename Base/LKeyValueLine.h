#pragma once
// Key=value lines of the efficiency files: the key is the text before the first '=' (the whole
// line when it has none), the value the text after it (empty when none), both without the blanks
// around them.

#include <QString>

namespace key_value_line {

inline QString KeyOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return (eq < 0 ? line : line.left(eq)).trimmed();
}

inline QString ValueOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1).trimmed();
}

} // namespace key_value_line
