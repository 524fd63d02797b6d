#pragma once
// A program folder of the detector editor for tests: copies of the example databases with the links
// the editor opens, the databases opened and the material library read. Given a server database,
// the editor's databases are copied into its schemas and the links name them there (the files of
// those databases are removed, so nothing is read from them).

#include "BovralStore.h"
#include "DbLink.h"
#include "MatLibrary.h"
#include "ProgramTestFolder.h"
#include "SuiteCopy.h"
#include "SuiteLinks.h"

#include <QFile>

#include <memory>
#include <optional>
#include <stdexcept>

struct TBovralTestFolder
{
    explicit TBovralTestFolder(const std::optional<TDbLink>& server = std::nullopt)
        : Folder({bovral::TBovralDatabases::Order.begin(), bovral::TBovralDatabases::Order.end()})
    {
        if (server)
            MoveToServer(*server);
        Databases = std::make_unique<bovral::TBovralDatabases>(bovral::TBovralDatabases::Open(Folder.Path()));
        Library = std::make_unique<bovral::MatLibrary>(Databases->Of(SuiteSchema::TSuiteBase::Materials));
    }
    TDbConnection& Db(SuiteSchema::TSuiteBase base) { return Databases->Of(base); }

    TProgramTestFolder Folder;
    std::unique_ptr<bovral::TBovralDatabases> Databases;
    std::unique_ptr<bovral::MatLibrary> Library;

private:
    void MoveToServer(const TDbLink& server)
    {
        const QString link = Folder.File(QStringLiteral("lab.udl"));
        WriteLinkFile(link, server);
        const std::vector<SuiteSchema::TSuiteBase> bases(bovral::TBovralDatabases::Order.begin(),
                                                         bovral::TBovralDatabases::Order.end());
        for (const SuiteSchema::TSuiteBase base : bases) {
            {
                TDbConnection from = Folder.Open(base);
                TDbConnection to = TDbConnection::Open(SuiteCopy::ServerLink(link, base));
                SuiteCopy::CopyBase(from, to, base, {});
            }
            if (!QFile::remove(Folder.DatabaseFile(base)))
                throw std::runtime_error("Cannot remove " + Folder.DatabaseFile(base).toStdString());
        }
        SuiteLinks::WriteLinks(Folder.Path(), link, bases);
    }
};
