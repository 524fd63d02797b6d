/*
 * Makes the date and time fields, owned by their Qt parent if one is given, so a caller passing
 * none must place or delete them.
 */
#include "DateTimeEdits.h"

#include "ObjectName.h"

namespace srcbook {

QDateEdit* NewDateEdit(const char* name, QWidget* parent)
{
    auto* e = Named(new QDateEdit(parent), name);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setMinimumDate(QDate(1800, 1, 1));
    return e;
}

QTimeEdit* NewTimeEdit(const char* name, QWidget* parent)
{
    auto* e = Named(new QTimeEdit(parent), name);
    e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return e;
}

} // namespace srcbook
