#pragma once
// The value axes of the generator programs' charts: ticks at round values (1, 2 or 5 times a power
// of ten, from 0), labels with as many digits as the step needs, and a title that names the
// quantity and its unit.

#include <QString>

class QValueAxis;

// The round step that cuts 0..top into at most ticks parts (and at least about half as many).
double RoundTickStep(double top, int ticks);
// The label format of values that are whole multiples of step from 0 to top, each label apart from
// its neighbours.
QString RoundTickFormat(double step, double top = 0);
// The axis from 0 to top rounded up to a whole step, with its ticks at every step.
void SetRoundAxis(QValueAxis* axis, double top, int ticks);
