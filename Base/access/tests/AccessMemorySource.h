#pragma once
// Tables held in memory for the Access import tests, read as an Access file's would be.

#include "AccessFile.h"

#include <utility>
#include <vector>

// Tables held in memory, read as an Access file's would be.
class TMemorySource final : public IAccessTableSource {
public:
    struct TTable {
        std::vector<TAccessColumn> Columns;
        std::vector<std::vector<QVariant>> Rows;
    };
    std::vector<std::pair<QString, TTable>> Tables_;
    bool FailReading = false;

    QStringList Tables() const override
    {
        QStringList names;
        for (const auto& [name, table] : Tables_)
            names << name;
        return names;
    }
    std::vector<TAccessColumn> Columns(const QString& table) const override { return Find(table).Columns; }
    void ReadRows(const QString& table, const std::function<void(const std::vector<QVariant>&)>& row) const override
    {
        for (const auto& r : Find(table).Rows)
            row(r);
        if (FailReading)
            throw EAccessError("the file ends in the middle of a data page");
    }

private:
    const TTable& Find(const QString& table) const
    {
        for (const auto& [name, t] : Tables_)
            if (name == table)
                return t;
        throw EAccessError("no such table");
    }
};
