#pragma once
// Publication records: our form of the named file mappings through which a program publishes its
// main window ("EfficiencyMap" + process id, "PeakviewMap", "<peer>Map").
//
// A record is a small file RuntimeDir()/"<name>.rec" (the per-user runtime folder, mode 0700)
// holding the publisher's process id, the start time of that process (to tell a reused process
// id apart) and the handle of its message channel (CopyDataChannel.h). It is written once,
// atomically (temporary file and rename), and removed when the TPublication that wrote it ends;
// a record that is a link or anything but a plain file is refused, never written through.
// A reader takes a record only when its process is alive: a record left behind by a process that
// ended (or whose id now belongs to another process) is ignored.
//
//   auto published = TPublication::Publish("EfficiencyMap" + QString::number(getpid()), channel.Handle());
//   if (auto record = ReadPublication("LumivaneMap")) SendCopyData(record->Handle, 6, getpid());
//
// Peer programs are found by their executable names (ListProcessesByName), as the original
// looked them up in the system's process snapshot.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class EPublicationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TPublishedRecord {
    QString Name;
    std::int64_t Pid = 0;
    std::uint32_t Handle = 0; // the publisher's message channel
};

class TPublication {
public:
    // Writes the record "name" for this process; EPublicationError when it cannot be written or
    // the name is not a plain file name. A record of the same name left by a dead process is
    // replaced; a live one too (the newest publisher wins, as a mapping's creator would).
    static std::unique_ptr<TPublication> Publish(const QString& name, std::uint32_t handle);
    ~TPublication(); // removes the record when it is still this process's
    TPublication(const TPublication&) = delete;
    TPublication& operator=(const TPublication&) = delete;

    const QString& Name() const { return FName; }

private:
    TPublication(QString name, QString path);
    QString FName;
    QString FPath;
};

// The record of that name when it exists, reads, and its process is alive; otherwise nothing.
std::optional<TPublishedRecord> ReadPublication(const QString& name);

// Removes the records of processes that have ended (killed, crashed) with the sockets they name,
// and sockets on which nothing listens any more. Publishing sweeps first, so the next start of a
// program clears what an earlier run could not.
void SweepRuntimeDir();

// The record file of a name (whether or not it exists).
QString PublicationPath(const QString& name);

// True when a process of that id runs and, when startTicks is given (not 0), started at that time
// (clock ticks since boot, /proc/<pid>/stat field 22).
bool IsProcessAlive(std::int64_t pid, std::uint64_t startTicks = 0);
// The start time of a process in clock ticks since boot; 0 when unknown.
std::uint64_t ProcessStartTicks(std::int64_t pid);

struct TProcessEntry {
    std::int64_t Pid = 0;
    QString Name; // the executable's file name, without folder
};
// The running processes of this user whose executable file name begins with prefix (compared with
// case), in the order of their process ids. The name is that of the executable, else of the
// program named in the command line, else the kernel's short name.
std::vector<TProcessEntry> ListProcessesByName(const QString& prefix);
