#pragma once
// The date and time fields of Srcbook's windows: dates as dd.MM.yyyy with a calendar (from 1800 on,
// so old certificates can be entered), times as HH:mm:ss.

#include <QDateEdit>
#include <QTimeEdit>

namespace srcbook {

QDateEdit* NewDateEdit(const char* name, QWidget* parent = nullptr);
QTimeEdit* NewTimeEdit(const char* name, QWidget* parent = nullptr);

} // namespace srcbook
