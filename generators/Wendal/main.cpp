// Wendal: the instrument spectrum generator. Started by the modelling program with
// "CN=<configuration> AN=<analyzer> CALC=<1|2>" (hidden; it loads, calculates, saves and ends) or by
// a user. The exit status tells a waiting caller how the run ended: 0 done (and saved in an
// automatic run), 1 input missing, 3 terminated, 4 not saved, 5 an unexpected error, 6 a step of
// the calculation failed.

#include "GeneratorMain.h"
#include "WendalProgram.h"

int main(int argc, char** argv)
{
    return RunGeneratorProgram<TWendalSession, TWendalProgram>(argc, argv, QStringLiteral("Wendal"),
                                                              TWendalTexts::For(BuildEdition()).ApplicationTitle);
}
