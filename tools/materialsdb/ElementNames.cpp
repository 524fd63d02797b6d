/*
 * Holds a constant table of element names in English and Russian and looks them up by atomic
 * number. The table is ordered by atomic number and starts with hydrogen, so the position of an
 * entry is its only key. The lookup checks the range first and then returns a reference into the
 * table.
 */
#include "ElementNames.h"

#include <array>
#include <stdexcept>
#include <string>

namespace {

// Entry i belongs to Z = i + 1, so an entry must never be moved, dropped or inserted in the
// middle. Too many entries do not compile, but too few would leave empty names at the end without
// an error. The views point at string literals, which live as long as the program; the Russian
// ones must be compiled as UTF-8, since MaterialsDbWriter.cpp decodes them so.
constexpr std::array<TElementNames, ElementCount> Names = {{
    {"Hydrogen", "Водород"},       {"Helium", "Гелий"},           {"Lithium", "Литий"},
    {"Beryllium", "Бериллий"},     {"Boron", "Бор"},              {"Carbon", "Углерод"},
    {"Nitrogen", "Азот"},          {"Oxygen", "Кислород"},        {"Fluorine", "Фтор"},
    {"Neon", "Неон"},              {"Sodium", "Натрий"},          {"Magnesium", "Магний"},
    {"Aluminium", "Алюминий"},     {"Silicon", "Кремний"},        {"Phosphorus", "Фосфор"},
    {"Sulfur", "Сера"},            {"Chlorine", "Хлор"},          {"Argon", "Аргон"},
    {"Potassium", "Калий"},        {"Calcium", "Кальций"},        {"Scandium", "Скандий"},
    {"Titanium", "Титан"},         {"Vanadium", "Ванадий"},       {"Chromium", "Хром"},
    {"Manganese", "Марганец"},     {"Iron", "Железо"},            {"Cobalt", "Кобальт"},
    {"Nickel", "Никель"},          {"Copper", "Медь"},            {"Zinc", "Цинк"},
    {"Gallium", "Галлий"},         {"Germanium", "Германий"},     {"Arsenic", "Мышьяк"},
    {"Selenium", "Селен"},         {"Bromine", "Бром"},           {"Krypton", "Криптон"},
    {"Rubidium", "Рубидий"},       {"Strontium", "Стронций"},     {"Yttrium", "Иттрий"},
    {"Zirconium", "Цирконий"},     {"Niobium", "Ниобий"},         {"Molybdenum", "Молибден"},
    {"Technetium", "Технеций"},    {"Ruthenium", "Рутений"},      {"Rhodium", "Родий"},
    {"Palladium", "Палладий"},     {"Silver", "Серебро"},         {"Cadmium", "Кадмий"},
    {"Indium", "Индий"},           {"Tin", "Олово"},              {"Antimony", "Сурьма"},
    {"Tellurium", "Теллур"},       {"Iodine", "Йод"},             {"Xenon", "Ксенон"},
    {"Caesium", "Цезий"},          {"Barium", "Барий"},           {"Lanthanum", "Лантан"},
    {"Cerium", "Церий"},           {"Praseodymium", "Празеодим"}, {"Neodymium", "Неодим"},
    {"Promethium", "Прометий"},    {"Samarium", "Самарий"},       {"Europium", "Европий"},
    {"Gadolinium", "Гадолиний"},   {"Terbium", "Тербий"},         {"Dysprosium", "Диспрозий"},
    {"Holmium", "Гольмий"},        {"Erbium", "Эрбий"},           {"Thulium", "Тулий"},
    {"Ytterbium", "Иттербий"},     {"Lutetium", "Лютеций"},       {"Hafnium", "Гафний"},
    {"Tantalum", "Тантал"},        {"Tungsten", "Вольфрам"},      {"Rhenium", "Рений"},
    {"Osmium", "Осмий"},           {"Iridium", "Иридий"},         {"Platinum", "Платина"},
    {"Gold", "Золото"},            {"Mercury", "Ртуть"},          {"Thallium", "Таллий"},
    {"Lead", "Свинец"},            {"Bismuth", "Висмут"},         {"Polonium", "Полоний"},
    {"Astatine", "Астат"},         {"Radon", "Радон"},            {"Francium", "Франций"},
    {"Radium", "Радий"},           {"Actinium", "Актиний"},       {"Thorium", "Торий"},
    {"Protactinium", "Протактиний"}, {"Uranium", "Уран"},         {"Neptunium", "Нептуний"},
    {"Plutonium", "Плутоний"},     {"Americium", "Америций"},     {"Curium", "Кюрий"},
    {"Berkelium", "Берклий"},      {"Californium", "Калифорний"}, {"Einsteinium", "Эйнштейний"},
    {"Fermium", "Фермий"},
}};

} // namespace

// Subtracts one from z to get the index: 82 reads Names[81], which is Lead. The reference stays
// valid for the whole run, so callers may keep it.
const TElementNames& ElementNames(int z)
{
    // Must come before the cast below, which would turn z = 0 into a huge unsigned index.
    if (z < 1 || z > ElementCount)
        throw std::out_of_range("No element with atomic number " + std::to_string(z));
    return Names[static_cast<std::size_t>(z - 1)];
}
