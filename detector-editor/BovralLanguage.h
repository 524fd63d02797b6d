#pragma once
// The detector editor's language: Russian or English, switched at run time. Every text the program
// shows is a pair kept beside the code that shows it; the language switch picks one and tells the
// windows when the choice changes, so they set their texts again.

#include "LanguageSwitch.h"

namespace bovral {

using TLanguage = TFormLanguage;

// A text in both languages.
struct TText
{
    const char* Ru;
    const char* En;
};

// Russian unless told otherwise; a settings word other than "English" or "Russian" reads as Russian.
class TBovralLanguage final : public TLanguageSwitch
{
public:
    explicit TBovralLanguage(TLanguage language = TLanguage::Russian, QObject* parent = nullptr)
        : TLanguageSwitch(language, parent)
    {
    }

    static TLanguage FromName(const QString& name)
    {
        return TLanguageSwitch::FromName(name).value_or(TLanguage::Russian);
    }
};

// The messages of the program's commands.
namespace Msg {
inline constexpr TText CaptionError{"Bovral: Ошибка", "Bovral: Error"};
inline constexpr TText CaptionAttention{"Bovral: Внимание", "Bovral: Attention"};
inline constexpr TText CaptionConfirm{"Bovral: Подтверждение", "Bovral: Confirmation"};
inline constexpr TText CaptionPlain{"Внимание", "Attention"};
inline constexpr TText DatabaseMissing{"База данных %1.mdb не найдена", "Database %1.mdb not found"};
inline constexpr TText NoLink{"В папке программы %1 нет ссылки %2.udl на эту базу. Ничего не создано.",
                               "There is no link %2.udl to it in the program folder %1. Nothing was created."};
inline constexpr TText NoDatabaseFile{"Ссылка %1 указывает на файл %2, которого нет. Ничего не создано.",
                                      "The link %1 names the file %2, which is not there. Nothing was created."};
inline constexpr TText MaterialsEmpty{"База данных Materials.mdb пустая", "Database Materials.mdb is empty"};
inline constexpr TText Untitled{"Без названия", "Untitled"};
inline constexpr TText MaterialNotFound{"Материал \"%1\" не найден.", "Material \"%1\" not found."};
inline constexpr TText MoreMaterialsNotFound{"Не найдено ещё компонентов: %1.", "%1 more components not found."};
} // namespace Msg

} // namespace bovral
