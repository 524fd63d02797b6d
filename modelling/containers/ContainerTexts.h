#pragma once
// The container editor's texts in both languages, by the numbers of its string table (the English
// text of number N is the one the editor shows in place of the Russian text N).

#include "ContainerObject.h"

#include <QString>

QString ContText(int id, bool english);
// The message for a container problem (empty for None).
QString ProblemText(TContainerProblem problem, bool english);
