/*
 * Searches materials by composition, keeps recent conditions and loads the material list in the
 * background. ConditionElements turns typed symbols into atomic numbers, and MaterialsWithElements
 * lets the database find the materials that hold all of them. MaterialsWithSameComposition instead
 * compares materials in memory, using a list such as the one TMaterialListLoader provides. The
 * loader's worker hands its result over under FMutex and clears FLoading last, which is what List
 * relies on.
 */
#include "CompoundSearch.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

std::vector<int> ConditionElements(const QString& condition, TDbConnection& db, QStringList& known)
{
    std::vector<int> numbers;
    known.clear();
    for (const QString& word : condition.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString symbol = word.trimmed();
        if (symbol.isEmpty())
            continue;
        QSqlQuery q = db.Query(QStringLiteral("SELECT Number FROM Elements WHERE SymbolicName = ?"), {symbol});
        std::vector<int> found;
        while (q.next())
            found.push_back(q.value(0).toInt());
        // A symbol must match exactly one row. Repeats are dropped too, because
        // MaterialsWithElements compares the length of this list with a count of distinct
        // elements.
        if (found.size() != 1 || std::find(numbers.begin(), numbers.end(), found[0]) != numbers.end())
            continue;
        numbers.push_back(found[0]);
        known << symbol;
    }
    return numbers;
}

QString NormalisedCondition(const QStringList& known)
{
    return known.join(QStringLiteral(", "));
}

std::vector<int> MaterialsWithElements(TDbConnection& db, const std::vector<int>& elements)
{
    std::vector<int> result;
    if (elements.empty())
        return result;
    QVariantList params;
    QStringList marks;
    for (int z : elements) {
        params << z;
        marks << QStringLiteral("?");
    }
    // The numbers must be distinct. For 1 and 8 the count is 2, and a material of 1, 6 and 8 still
    // qualifies because IN leaves 6 out of the count.
    params << static_cast<int>(elements.size());
    QSqlQuery q = db.Query(QStringLiteral("SELECT MaterialNumber FROM Compounds WHERE ElementNumber IN (%1) "
                                          "GROUP BY MaterialNumber HAVING COUNT(DISTINCT ElementNumber) = ? "
                                          "ORDER BY MaterialNumber")
                               .arg(marks.join(QStringLiteral(", "))),
                           params);
    while (q.next())
        result.push_back(q.value(0).toInt());
    return result;
}

std::vector<int> MaterialsWithSameComposition(const TMaterialList& list, const TMaterial& source, double tolerance)
{
    std::vector<int> result;
    for (int i = 0; i < list.MaterialCount(); ++i) {
        const TMaterial* m = list.GetMaterial(i);
        if (m->Number() == source.Number())
            continue;
        if (SameComposition(&source, m, tolerance))
            result.push_back(m->Number());
    }
    return result;
}

void TRecentConditions::Add(const QString& text)
{
    const QString t = text.trimmed();
    // A condition already in the list keeps its place; it does not move to the front.
    if (t.isEmpty() || FItems.contains(t))
        return;
    if (FItems.size() > kMax - 1)
        FItems.removeLast();
    FItems.prepend(t);
}

void TRecentConditions::SetItems(const QStringList& items)
{
    FItems.clear();
    // Add puts each item in front, so going backwards restores the given order. When there are too
    // many, the items at the end of the given list drop out.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        Add(*it);
}

TMaterialListLoader::TMaterialListLoader(QObject* parent) : QObject(parent) {}

TMaterialListLoader::~TMaterialListLoader()
{
    Wait();
}

void TMaterialListLoader::Start(const TDbLink& materials)
{
    // The old thread must have ended before FThread is replaced, since destroying a running
    // QThread aborts the program.
    Wait();
    {
        std::lock_guard lock(FMutex);
        FList.reset();
        FError.clear();
    }
    // Set before the thread starts, so List gives nullptr from here until Run ends.
    FLoading = true;
    FThread.reset(QThread::create([this, materials] { Run(materials); }));
    // Connected before the start so that a quick load cannot finish unnoticed.
    connect(FThread.get(), &QThread::finished, this, &TMaterialListLoader::Finished, Qt::QueuedConnection);
    FThread->start();
}

void TMaterialListLoader::Run(TDbLink link)
{
    auto list = std::make_shared<TMaterialList>();
    QString error;
    try {
        TDbConnection db = TDbConnection::Open(link);
        list->LoadFromDB(db, nullptr, TLanguage::lnRussian, TMaterialInfo::miCompound);
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
        // A partly filled list is dropped, so a failure leaves a null list and an error text.
        list.reset();
    }
    {
        std::lock_guard lock(FMutex);
        FList = std::move(list);
        FError = error;
    }
    FLoading = false; // only now is the list complete
}

std::shared_ptr<const TMaterialList> TMaterialListLoader::List() const
{
    if (FLoading.load())
        return nullptr;
    std::lock_guard lock(FMutex);
    return FList;
}

QString TMaterialListLoader::Error() const
{
    std::lock_guard lock(FMutex);
    return FError;
}

void TMaterialListLoader::Wait()
{
    if (FThread) {
        FThread->wait();
        // The mutex the thread last held orders all it did before it let the mutex go (the list
        // built and handed over) before what this thread does next, the list's destruction
        // included. QThread::wait orders it too, but through Qt's own lock, which ThreadSanitizer
        // cannot see (Qt is not built with it).
        const std::lock_guard lock(FMutex);
        FLoading = false;
    }
}
