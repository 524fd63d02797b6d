#pragma once
// Finding materials by composition: those that contain every element of a condition, and those
// whose composition equals a source material's within a tolerance. The full material list the
// second search reads is loaded once per run on a worker thread (TMaterialListLoader); it is only
// handed out once the loading has ended, so no search ever reads a list that is still filling.

#include "DbConnection.h"
#include "LMaterials.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The condition's words (split at ',', runs count as one, trimmed) as atomic numbers of the
// database's symbols; words that are no symbol are dropped. known: the symbols kept, in order.
std::vector<int> ConditionElements(const QString& condition, TDbConnection& db, QStringList& known);
// The condition rewritten as its known symbols joined by ", ".
QString NormalisedCondition(const QStringList& known);
// Numbers of the materials that contain every one of the elements (ascending); none for no element.
std::vector<int> MaterialsWithElements(TDbConnection& db, const std::vector<int>& elements);
// Numbers of the materials of the list, other than the source itself, with the same elements and
// every fraction within tolerance (relative to the source's fraction) of the source's.
std::vector<int> MaterialsWithSameComposition(const TMaterialList& list, const TMaterial& source, double tolerance);

// Recent search conditions: at most ten, newest first, no repeats.
class TRecentConditions {
public:
    static constexpr int kMax = 10;
    void Add(const QString& text);
    const QStringList& Items() const { return FItems; }
    void SetItems(const QStringList& items);

private:
    QStringList FItems;
};

// Loads every material with its composition, ordered by its Russian short name, on its own thread
// with its own connection to the materials database (a connection belongs to one thread).
class TMaterialListLoader : public QObject {
    Q_OBJECT
public:
    explicit TMaterialListLoader(QObject* parent = nullptr);
    ~TMaterialListLoader() override; // waits for the thread

    // Starts loading from a database of that link; the previous list is dropped.
    void Start(const TDbLink& materials);
    bool IsLoading() const { return FLoading.load(); }
    // The loaded list once the loading has ended (nullptr while it runs or when it failed).
    std::shared_ptr<const TMaterialList> List() const;
    QString Error() const;
    // Waits for the thread (the loading itself cannot be broken off; it reads one table).
    void Wait();

signals:
    void Finished(); // in the thread that owns the loader

private:
    void Run(TDbLink link);

    std::unique_ptr<QThread> FThread;
    std::atomic<bool> FLoading{false};
    mutable std::mutex FMutex;
    std::shared_ptr<const TMaterialList> FList;
    QString FError;
};
