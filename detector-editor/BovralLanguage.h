#pragma once
// The detector editor's language: Russian or English, switched at run time. Every text the program
// shows is a pair kept beside the code that shows it; the language object picks one and tells the
// windows when the choice changes, so they set their texts again.

#include <QObject>
#include <QString>

namespace bovral {

enum class TLanguage
{
    Russian,
    English
};

// A text in both languages.
struct TText
{
    const char* Ru;
    const char* En;
};

class TBovralLanguage final : public QObject
{
    Q_OBJECT
public:
    explicit TBovralLanguage(TLanguage language = TLanguage::Russian, QObject* parent = nullptr)
        : QObject(parent), FLanguage(language)
    {
    }

    TLanguage Language() const { return FLanguage; }
    void SetLanguage(TLanguage language);
    bool Russian() const { return FLanguage == TLanguage::Russian; }

    QString operator()(const TText& text) const { return Pick(text.Ru, text.En); }
    QString Pick(const char* ru, const char* en) const { return QString::fromUtf8(Russian() ? ru : en); }

    // "Russian" or "English", as settings keep it.
    static QString Name(TLanguage language);
    static TLanguage FromName(const QString& name);

signals:
    void Changed();

private:
    TLanguage FLanguage;
};

// The messages of the program's commands.
namespace Msg {
inline constexpr TText CaptionError{"Bovral: Ошибка", "Bovral: Error"};
inline constexpr TText CaptionAttention{"Bovral: Внимание", "Bovral: Attention"};
inline constexpr TText CaptionConfirm{"Bovral: Подтверждение", "Bovral: Confirmation"};
inline constexpr TText CaptionPlain{"Внимание", "Attention"};
inline constexpr TText DatabaseMissing{"База данных %1.mdb не найдена", "Database %1.mdb not found"};
inline constexpr TText MaterialsEmpty{"База данных Materials.mdb пустая", "Database Materials.mdb is empty"};
inline constexpr TText Untitled{"Без названия", "Untitled"};
inline constexpr TText MaterialNotFound{"Материал \"%1\" не найден.", "Material \"%1\" not found."};
} // namespace Msg

} // namespace bovral
