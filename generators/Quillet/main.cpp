// Quillet: the detector response generator. Started by the modelling program with
// "DN=<detector> DT=\"<name>\" VI=1 CALC=0" or by a user; "VI=0" (or "CALC=1") runs unattended.
// The exit status tells a waiting caller how the run ended: 0 done (and saved in an automatic
// run), 1 input missing, 2 library error, 3 terminated, 4 not saved, 5 an unexpected error.

#include "GeneratorMain.h"
#include "QuilletProgram.h"

int main(int argc, char** argv)
{
    return RunGeneratorProgram<TQuilletSession, TQuilletProgram>(argc, argv, QStringLiteral("Quillet"),
                                                              TQuilletTexts::For(BuildEdition()).ApplicationTitle);
}
