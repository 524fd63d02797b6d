#pragma once
// Where the suite keeps its files:
//  - the program folder: the executable's folder (read-only data LIB/ and the database links);
//  - settings files: beside the program when that folder is writable, otherwise in the user's
//    config folder ($XDG_CONFIG_HOME/gammasuite) under the same file name;
//  - the suite's registry: one INI file in the user's config folder whose groups and keys are the
//    original registry paths ("DataBase/Directory");
//  - the per-user runtime folder ($XDG_RUNTIME_DIR/gammasuite, mode 0700) for the sockets and
//    record files through which the programs of one user talk to each other. Where
//    $XDG_RUNTIME_DIR is unset, or is not this user's own folder closed to others, a folder of
//    random name in the temporary folder ("gammasuite-<uid>-XXXXXX", made by mkdtemp) serves:
//    found or made under a lock that only this user can hold (in the user's cache folder, else a
//    lock file of the user's own in the temporary folder, else none: a start never waits on
//    another user), so that programs starting at once share one, and chosen once per process.

#include <QString>
#include <QVariant>

#include <stdexcept>

class EPathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString ProgramDir();
// The user's config folder of the suite, created when missing.
QString UserConfigDir();
// The path of a settings file: ProgramDir()/fileName when that file can be written there (it
// exists and is writable, or it does not exist and the folder is writable), else
// UserConfigDir()/fileName. An existing user copy wins over a program folder that holds none.
QString SettingsFilePath(const QString& fileName);

// Values of the suite's registry. key: a path such as "\DataBase" (backslashes or slashes);
// name: the value's name.
QVariant ReadRegistryValue(const QString& key, const QString& name, const QVariant& defaultValue = {});
void WriteRegistryValue(const QString& key, const QString& name, const QVariant& value);
QString RegistryFile();

// The per-user runtime folder, created with mode 0700. EPathError when it exists but belongs to
// another user or is open to others and cannot be closed, or when no private folder can be made.
QString RuntimeDir();
