/*
 * Looks up the editor's messages by number in one constant table that holds a Russian and an
 * English text per number. ContText picks the language and converts the text to a QString.
 * ProblemText maps each container problem to a number and goes through ContText, so problem
 * messages live in the same table as the captions.
 */
#include "ContainerTexts.h"

#include <map>
#include <utility>

namespace {

using TPair = std::pair<const char*, const char*>; // Russian, English

// The local static is built on the first call, and later calls return the same map, so references
// into it stay valid between calls.
const std::map<int, TPair>& Table()
{
    static const std::map<int, TPair> table{
        {198, {"Контейнер", "Container"}},
        {197, {"Марка контейнера", "Container mark"}},
        {196, {"УКТ-РМ (Контейнер в таре)", "UKT-PM (container in package)"}},
        {195, {"ТК-ДМ (Контейнер без тары)", "TK-DM (container without package)"}},
        {194, {"Создать/редактировать контейнер", "Create/edit container"}},
        {70, {"Редактор контейнеров", "Container's editor"}},
        {193, {"Марка комплекта", "Mark of set"}},
        {180, {"Параметры контейнера", "Container parametres"}},
        {179, {"Редактировать параметры", "Edit parametres"}},
        {178, {"По умолчанию", "Default"}},
        {176, {"Выстановить значения по умолчанию", "Restore default value"}},
        {174, {"Отмена", "Cancel"}},
        {172, {"Материал", "Material"}},
        {171, {"Толщина", "     Width"}},
        {189, {"см", "cm"}},
        {170, {"Габариты", "Dimensions"}},
        {165, {"Превышены размеры полости!", "Out of cavity!"}},
        {164,
         {"Высота детектора превышает допустимое значение!",
          "The detector height is greater than maximum value!"}},
        {162, {"Параметры заданы неверно", "Ivalid parameters"}},
        {40, {"Файл Tarvick.exe не найден!", "File Tarvick.exe not found!"}},
        // Texts of this editor beyond the string table.
        {1001, {"Переписать", "Rewrite"}},
        {1002, {"Сохранить", "Save"}},
        {1003,
         {"Толщина стенки должна быть положительным числом!", "A wall width must be a positive number!"}},
        {1004,
         {"Высота контейнера, высота полости и толщины стенок не согласуются!",
          "The container height, the cavity height and the walls do not fit together!"}},
        {1005, {"У контейнера должно быть от одной до девяти стенок!", "A container has one to nine walls!"}},
        {1006, {"Не удается соединиться с базой!", "Cannot connect to the database!"}},
        {1007, {"Ошибка", "Error"}},
        {1008, {"Внимание", "Warning"}},
        {1009, {"- высота полости [см]", "- cavity height [cm]"}},
        {1010, {"- высота до дна полости [см]", "- height to cavity bottom [cm]"}},
        {1011, {"Не число", "Not a number"}},
    };
    return table;
}

} // namespace

QString ContText(int id, bool english)
{
    // Uses find because operator[] would insert an entry and cannot be called on a const map. An
    // unknown number gives an empty string, not an error.
    const auto it = Table().find(id);
    if (it == Table().end())
        return {};
    return QString::fromUtf8(english ? it->second.second : it->second.first);
}

QString ProblemText(TContainerProblem problem, bool english)
{
    switch (problem) {
    case TContainerProblem::None:
        return {};
    // This problem covers both too few and too many walls, so its text names both limits.
    case TContainerProblem::NoWalls:
        return ContText(1005, english);
    case TContainerProblem::BadWidth:
        return ContText(1003, english);
    // One text serves a bad H, HP or HD and walls too thick for the height; it does not tell which
    // of them failed.
    case TContainerProblem::BadDimensions:
        return ContText(1004, english);
    case TContainerProblem::OutOfCavity:
        return ContText(165, english);
    case TContainerProblem::DetectorTooHigh:
        return ContText(164, english);
    }
    // Reached only for a value that is none of the enumerators, since each case above returns.
    return {};
}
