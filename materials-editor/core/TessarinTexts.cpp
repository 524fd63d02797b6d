/*
 * Looks up the program's run-time texts by number and returns the Russian or the English wording.
 * The pairs live in one table inside the unnamed namespace, which the static Text reads. The
 * one-argument Text adds the language that the single instance currently has and passes the
 * request on. Placeholders such as %s or %1 come back unfilled: the caller puts the values in, so
 * both wordings of an entry must carry the same placeholders.
 */
#include "TessarinTexts.h"

#include <map>

namespace {

// The two wordings of one entry, Russian first. The initialisers in the table go by this order, so
// swapping the members would swap the languages without a compiler error.
struct TPair {
    const char* ru;
    const char* en;
};

const std::map<int, TPair>& Table()
{
    // Built on the first call and constant afterwards, so the references and pointers taken from
    // it stay valid for the rest of the run.
    static const std::map<int, TPair> table{
        {10, {"Вы действительно хотите удалить %s из базы данных?", "Do you really want to delete %s from database?"}},
        {12, {"Подтвердите...", "Confirm..."}},
        {13, {"Условие поиска", "Search condition"}},
        {14, {"Материалы с заданными элементами", "Materials with the given elements"}},
        {15, {"Перейти", "Go"}},
        {16, {"Результат поиска", "Search result"}},
        {17, {"Прервать", "Stop"}},
        {18, {"Исходный материал", "Initial material"}},
        {19, {"Погрешность поиска", "Search error"}},
        {20, {"Сравнить по составу с исходным материалом", "Compare the composition of the initial material"}},
        {91, {"Очистить", "Clear"}},
        {92, {"Создать/редактировать материал", "Create/edit material"}},
        {99, {"*редактирвоать-F2", "*edit-F2"}},
        {100, {"Колличество элементов", "Element count"}},
        {101, {"Массовая доля", "Mass fraction"}},
        {102, {"Элемент", "Element"}},
        {103, {"Таблица Менделеева", "Periodic table"}},
        {104, {"Поглощение по энергии", "Absorption by energy"}},
        {105, {"Поглощение по сетке", "Absorption by list"}},
        {106, {"Поиск по составу", "Search by compound"}},
        {107, {"Поиск", "Search"}},
        {108, {"Применить", "Apply"}},
        {109, {"Копировать", "Copy"}},
        {110, {"Выход", "Exit"}},
        {112, {"Сохранить", "Save"}},
        {113, {"Удалить", "Delete"}},
        {114, {"Редактировать", "Edit"}},
        {115, {"Создать", "Create"}},
        {120, {"кэВ", "keV"}},
        {121, {"cм^2/г", "cm^2/g"}},
        {122, {"Коэффициент", "Coefficient"}},
        {123, {"Массовые коэффициенты поглощения", "The mass absorption coefficients"}},
        {124, {"Введите формулу", "Enter formula"}},
        {125, {"Задать состав материала", "Enter material compound"}},
        {126, {"Рассчитать", "Calculate"}},
        {127, {"Смешать", "Mix"}},
        {128, {"Полученный состав", "The resulting composition"}},
        {129, {"Колличество материалов", "Number of materials"}},
        {130, {"Смесь материалов", "Material mixture"}},
        {132, {"Список полей", "Field list"}},
        {133, {"анг.", "eng"}},
        {134, {"рус.", "rus"}},
        {135, {"г/см3", "g/cm3"}},
        {138, {"материала", "of material"}},
        {139, {"Материал", "Material"}},
        {140, {"Номер", "Number"}},
        {141, {"По химической формуле", "By formula"}},
        {142, {"По содержанию элементов", "By elements"}},
        {143, {"Состав", "Compound"}},
        {144, {"Цвет", "Color"}},
        {145, {"Относительная молекулярная масса", "Molecular weight"}},
        {146, {"Формула", "Chemical formula"}},
        {147, {"Плотность", "Density"}},
        {148, {"Описание", "Description"}},
        {149, {"Название", "Name"}},
        {150, {"Редактор материалов", "Material editor"}},
        {157, {"формула не должна начинаться с цифр", "formula should't begin with the digits"}},
        {158, {"допустимые символы", "allowed characters"}},
        {159, {"элемент(ы) %s не найден(ы)", "element(s) %s not found"}},
        {160, {"пример формулы", "example of the formula"}},
        {169, {"Энергия, МэВ", "Energy, MeV"}},
        {170, {"%1 больше наибольшего допустимого здесь значения, %2.", "%1 is more than the largest value allowed here, %2."}},
        {171, {"%1 меньше наименьшего допустимого здесь значения, %2.", "%1 is less than the smallest value allowed here, %2."}},
        {172, {"Материал изменён. Сохранить изменения?", "The material was changed. Save the changes?"}},
    };
    return table;
}

} // namespace

// A function-local static: the object comes into being at the first use, so code that runs early
// can ask for a text too.
TTessarinTexts& TTessarinTexts::Instance()
{
    static TTessarinTexts texts;
    return texts;
}

// The comparison is exact and case-sensitive: "Russian" gives Russian, while "russian" or an empty
// setting gives English.
TTessarinLanguage TTessarinTexts::FromSetting(const QString& value)
{
    return value == QStringLiteral("Russian") ? TTessarinLanguage::Russian : TTessarinLanguage::English;
}

// The language is asked for at each call, so a text fetched before a switch of language stays in
// the old one until its caller fetches it again.
QString TTessarinTexts::Text(int n) const
{
    return Text(n, Language());
}

QString TTessarinTexts::Text(int n, TTessarinLanguage language)
{
    // find, unlike operator[], adds nothing for a missing number; the numbering has gaps, 11 for
    // example, and those give an empty text.
    const auto it = Table().find(n);
    if (it == Table().end())
        return {};
    // The literals are read as UTF-8, so this source must be stored and compiled as UTF-8 or the
    // Russian texts come out garbled.
    return QString::fromUtf8(language == TTessarinLanguage::Russian ? it->second.ru : it->second.en);
}
